#include "launcher_icon.h"

#include <string>

namespace {

#include "launcher_icon.inc"

const int kSize = 32;

// The standard 16-colour palette, as 0xRRGGBB.
const std::vector<std::uint32_t> kStandardPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xc0c0c0,
    0x808080, 0xff0000, 0x00ff00, 0xffff00, 0x0000ff, 0xff00ff, 0x00ffff, 0xffffff,
};
const std::vector<std::uint32_t> kBlackAndWhite = {0x000000, 0xffffff};

struct Image {
    const char (*rows)[33];
    int bitsPerPixel;
    const std::vector<std::uint32_t>* palette;
};

// The palette index of one pixel of the art; transparent pixels are 0
// (black), which the mask then leaves out.
int PaletteIndex(char pixel, const Image& image)
{
    if (pixel == '.') {
        return 0;
    }
    const std::string digits = image.bitsPerPixel == 4 ? "0123456789ABCDEF" : "0F";
    const std::size_t index = digits.find(pixel);
    if (index == std::string::npos) {
        throw std::logic_error(std::string("bad pixel in the icon's art: ") + pixel);
    }
    return static_cast<int>(index);
}

// One bitmap row: `bits` bits per pixel, most significant first, padded to
// a multiple of four bytes.
Bytes PackRow(const std::vector<int>& values, int bits)
{
    Bytes row(AlignUp(kSize * bits / 8, 4), 0);
    for (int x = 0; x < kSize; ++x) {
        const int bit = x * bits;
        row[bit / 8] |= static_cast<std::uint8_t>(values[x] << (8 - bits - bit % 8));
    }
    return row;
}

// An icon image as RT_ICON holds it: a BITMAPINFOHEADER whose height counts
// the colour bitmap and the mask, the palette, the colour bitmap, then the
// transparency mask (1 = transparent), both bottom row first.
Bytes IconImage(const Image& image)
{
    const std::size_t colourSize = kSize * AlignUp(kSize * image.bitsPerPixel / 8, 4);
    const std::size_t maskSize = kSize * AlignUp(kSize / 8, 4);

    Bytes out;
    Append32(out, 40);  // biSize
    Append32(out, kSize);
    Append32(out, 2 * kSize);
    Append16(out, 1);  // biPlanes
    Append16(out, static_cast<std::uint16_t>(image.bitsPerPixel));
    Append32(out, 0);  // BI_RGB
    Append32(out, static_cast<std::uint32_t>(colourSize + maskSize));
    for (int unused = 0; unused < 4; ++unused) {  // resolution, colours used and important
        Append32(out, 0);
    }
    for (std::uint32_t rgb : *image.palette) {
        Append32(out, rgb);  // RGBQUAD: blue, green, red, 0
    }

    Bytes mask;
    for (int y = kSize - 1; y >= 0; --y) {
        std::vector<int> colours(kSize), transparent(kSize);
        for (int x = 0; x < kSize; ++x) {
            colours[x] = PaletteIndex(image.rows[y][x], image);
            transparent[x] = image.rows[y][x] == '.';
        }
        const Bytes row = PackRow(colours, image.bitsPerPixel);
        out.insert(out.end(), row.begin(), row.end());
        const Bytes maskRow = PackRow(transparent, 1);
        mask.insert(mask.end(), maskRow.begin(), maskRow.end());
    }
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

// The group's directory: GRPICONDIR and one GRPICONDIRENTRY per image, in
// the order of the images.
Bytes IconGroup(const std::vector<Image>& images, const std::vector<Resource>& icons)
{
    Bytes out;
    Append16(out, 0);  // reserved
    Append16(out, 1);  // icons, not cursors
    Append16(out, static_cast<std::uint16_t>(icons.size()));
    for (std::size_t i = 0; i < icons.size(); ++i) {
        out.push_back(kSize);
        out.push_back(kSize);
        out.push_back(static_cast<std::uint8_t>(images[i].palette->size()));
        out.push_back(0);  // reserved
        Append16(out, 1);  // planes
        Append16(out, static_cast<std::uint16_t>(images[i].bitsPerPixel));
        Append32(out, static_cast<std::uint32_t>(icons[i].data.size()));
        Append16(out, icons[i].id);
    }
    return out;
}

}  // namespace

std::vector<Resource> LauncherIconResources()
{
    const std::vector<Image> images = {
        {kColourIconRows, 4, &kStandardPalette},
        {kMonochromeIconRows, 1, &kBlackAndWhite},
    };
    std::vector<Resource> resources = {
        {kIconType, kColourIconId, IconImage(images[0])},
        {kIconType, kMonochromeIconId, IconImage(images[1])},
    };
    resources.push_back({kIconGroupType, kIconGroupId, IconGroup(images, resources)});
    return resources;
}
