// Whole-file reads and writes; each failure is a `Failure` naming the file.
#pragma once

#include "bytes.h"

#include <string>

Bytes ReadWholeFile(const std::string& path);

// Creates or replaces `path` in place.
void WriteWholeFile(const std::string& path, const Bytes& data);

// Writes a temporary file beside `path` and renames it to `path` once it is
// complete, so that `path` is either the whole new file or untouched; after
// a failure no temporary file is left.
void WriteFileAtomically(const std::string& path, const Bytes& data);
