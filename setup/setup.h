// The desktop setup: its own resources, its two dialogs and the installation
// beside the CE Application Manager.
#pragma once

#include <windows.h>

#include "setup_resources.h"

// --- Resources of the setup's own image ---

// Returns the read-only bytes of the entry `type`/`id` and stores their count
// in *size; null when there is no such entry or it cannot be loaded.
const BYTE* FindSetupResource(WORD type, WORD id, DWORD* size);

// Copies the text entry `type`/`id` (its bytes up to the first zero byte, or
// all of them) into `buffer`, zero-terminated. False when the entry is
// missing or does not fit in `capacity` bytes with its terminating zero.
bool CopyResourceText(WORD type, WORD id, char* buffer, DWORD capacity);

// The same for a text that an edit control shows: every line feed that is
// not already preceded by a carriage return gets one.
bool CopyDisplayText(WORD type, WORD id, char* buffer, DWORD capacity);

// --- Text in fixed buffers ---

// Appends `text` to the zero-terminated `buffer` of `capacity` bytes. False,
// leaving the buffer as it was, when the result would not fit.
bool AppendText(char* buffer, DWORD capacity, const char* text);

// True when `text` ends in `suffix`, compared without regard to case.
bool EndsWithIgnoringCase(const char* text, const char* suffix);

// --- Dialogs ---

enum DialogAnswer {
    DIALOG_ACCEPTED,  // OK: go on
    DIALOG_LEFT,      // Cancel, Escape or the close button
    DIALOG_FAILED,    // the dialog or its text is missing or unusable
};

// Shows the modal dialog `dialogId` with the text entry SETUP_TEXT_TYPE/`textId`.
DialogAnswer ShowTextDialog(WORD dialogId, WORD textId);

// Shows the error box with string `messageId` and returns IDOK, its one
// button's result, also when the box could not be shown.
int ReportFailure(UINT messageId);

// --- Installation ---

// Reads the CE Application Manager's full path from its App Paths entry into
// the MAX_PATH buffer `managerPath`. False when it is not registered, not a
// string, empty, without a folder, or too long for a path buffer.
bool ReadManagerPath(char* managerPath);

// Makes the installation folder beside the manager and writes every
// installation file there; puts the installation INI's full path into the
// MAX_PATH buffer `iniPath`. Returns 0, or the string number of the failure
// after removing what it wrote.
UINT InstallFiles(const char* managerPath, char* iniPath);

// Starts the manager with the INI's path and returns WinExec's result.
UINT StartManager(const char* managerPath, const char* iniPath);

// --- Top level ---

// Shows the two dialogs, installs and starts the manager. Returns 0 when
// the user left, 1 after an error box, or WinExec's result.
extern "C" DWORD WINAPI SetupEntry(void);
