// The resource section of a package: a PE/COFF resource directory with
// numeric types and identifiers only and one language-neutral entry each.
#pragma once

#include "bytes.h"

#include <cstdint>
#include <vector>

struct Resource {
    std::uint16_t type;
    std::uint16_t id;
    Bytes data;
};

// Lays out `resources` (no two with the same type and identifier) as the
// content of a resource section that will be loaded at `sectionRva`.
Bytes BuildResourceSection(const std::vector<Resource>& resources, std::uint32_t sectionRva);
