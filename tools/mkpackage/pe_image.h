// Checking built 32-bit PE images, and adding a resource section to one.
#pragma once

#include "bytes.h"
#include "resource_section.h"

#include <string>
#include <vector>

// Both check `image` (read from `name`) and throw `Failure` when it is not
// a whole, well-formed 32-bit x86 PE image: headers and every section's data
// inside the file, sections in ascending order of address, each on the
// section alignment.
//
// CheckLauncherImage also throws when the image already has resources or
// has no room for another section header, that is whenever
// AddResourceSection would refuse it.
void CheckLauncherImage(const Bytes& image, const std::string& name);
// CheckLibraryImage also throws when the image is not a DLL or has no
// export directory inside its sections' data.
void CheckLibraryImage(const Bytes& image, const std::string& name);

// Returns a copy of the launcher image `image` (read from `name`) with a new
// last section, ".rsrc", that holds `resources`, and with its headers and
// checksum brought up to date. Throws `Failure` as CheckLauncherImage does.
Bytes AddResourceSection(const Bytes& image, const std::string& name,
                         const std::vector<Resource>& resources);
