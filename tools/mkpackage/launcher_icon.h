// The launcher's icon: the icon group and its two images, as resources.
#pragma once

#include "resource_section.h"

#include <cstdint>
#include <vector>

const std::uint16_t kIconType = 3;         // RT_ICON
const std::uint16_t kIconGroupType = 14;   // RT_GROUP_ICON
const std::uint16_t kIconGroupId = 143;
const std::uint16_t kColourIconId = 1;     // 32 x 32, 16 colours
const std::uint16_t kMonochromeIconId = 2; // 32 x 32, black and white

// RT_ICON 1 and 2 and the group RT_GROUP_ICON 143 that lists them.
std::vector<Resource> LauncherIconResources();
