// The self-extracting launcher: its resources, its temporary files, the
// payload's command line, its expanders and its one working operation.
#pragma once

#include <windows.h>

#include "package_resources.h"

// Both expanders, the built-in one and the inflater library's export, have
// this type, so that one pointer calls either. Expands `count` bytes at
// `input` into the existing file `outputPath`, replacing its content; a
// scratch file, if one is needed, goes into `workingFolder`. Returns 1 when
// the output file holds the whole expanded data and is closed, 0 otherwise.
typedef int (*ExpandFunction)(const BYTE* input, DWORD count,
                              const char* workingFolder, const char* outputPath);

// Looks up the type-99 entry `id` in the launcher's own image. Returns its
// read-only bytes, valid for the life of the process, and stores its size in
// *sizeOut; returns null and leaves *sizeOut alone when there is no such
// entry. A load that fails after the entry was found gives null with the
// size already stored.
const BYTE* FindPayloadResource(WORD id, DWORD* sizeOut);

// Reserves a new, empty file named "sxe<number>.tmp" in `folder` (with or
// without its trailing backslash) and writes its full path into the
// MAX_PATH buffer `nameBuffer`. Returns the number in the name, or 0 when no
// file was made; the buffer is then not to be used.
UINT MakeTempFileName(const char* folder, char* nameBuffer);

// Replaces the content of the file `path` with `count` bytes at `data`, in
// one write. True only when every byte was written. The file is closed
// before returning, whatever the result, and never deleted: after a failed
// or short write it stays, truncated, for the caller to remove.
bool WriteBufferToFile(const BYTE* data, DWORD count, const char* path);

// Returns the position in `commandLine` just past the program name: the
// first byte of the argument tail, or the terminating zero when there is
// none. The tail is taken byte for byte, leading space included.
const char* FindArgumentTail(const char* commandLine);

// Writes `"payloadPath" tail` into the MAX_PATH buffer `commandLine`.
// Returns false, leaving an empty string, when the line would not fit:
// then the payload must be treated as a program that cannot be started.
bool BuildPayloadCommandLine(const char* payloadPath, const char* tail,
                             char* commandLine);

// The built-in expander, of type ExpandFunction: the platform's LZ service
// copies the input into `outputPath`, expanded when it is in the LZ
// compressed-file format ("SZDD") and unchanged otherwise. Its intermediate
// file in `workingFolder` is gone afterwards (unless the platform refuses
// its deletion). On failure the output file is left to the caller.
int ExpandLzBufferToFile(const BYTE* input, DWORD count, const char* workingFolder,
                         const char* outputPath);

// Extracts the payload program (with the inflater library, when the
// package carries one) into temporary files of `workingFolder`, runs it with
// the launcher's arguments and waits for it. Returns true when the payload
// was started: it has then ended, its exit code is in *exitCode and its
// file has been dealt with. Returns false, having removed what it made and
// left *exitCode alone, when a step before the start failed.
bool ExtractAndRunPayload(const char* workingFolder, DWORD* exitCode);

// The launcher's whole top level: tries its own folder, then the Windows
// folder, and returns the payload's exit code, or -1 after the error box.
// The image's entry point ends the process with that value.
extern "C" DWORD WINAPI LauncherEntry(void);
