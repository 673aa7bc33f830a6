// The two compressed forms that a package carries.
#pragma once

#include "bytes.h"

#include <string>

// `data` in the LZ compressed-file format ("SZDD") that the platform's LZ
// expansion service reads, made by mscompress; `what` names the data in
// messages.
Bytes SzddCompress(const Bytes& data, const std::string& what);

// `data` deflated into one zlib stream at maximum compression.
Bytes ZlibCompress(const Bytes& data, const std::string& what);
