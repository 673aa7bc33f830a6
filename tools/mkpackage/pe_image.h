// Adding a resource section to a built 32-bit PE image.
#pragma once

#include "bytes.h"
#include "resource_section.h"

#include <string>
#include <vector>

// Returns a copy of the image `image` (read from `name`) with a new last
// section, ".rsrc", that holds `resources`, and with its headers and
// checksum brought up to date. Throws `Failure` when `image` is not a
// 32-bit x86 PE image, already has resources, or has no room for another
// section header.
Bytes AddResourceSection(const Bytes& image, const std::string& name,
                         const std::vector<Resource>& resources);
