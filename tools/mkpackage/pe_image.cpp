#include "pe_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Offsets of the fields used here, as the PE/COFF format places them.
const std::size_t kDosNewHeaderOffset = 0x3c;     // e_lfanew
const std::size_t kCoffHeaderSize = 20;
const std::size_t kCoffMachine = 0;
const std::size_t kCoffNumberOfSections = 2;
const std::size_t kCoffSizeOfOptionalHeader = 16;
const std::size_t kCoffCharacteristics = 18;
const std::size_t kOptMagic = 0;
const std::size_t kOptSizeOfInitializedData = 8;
const std::size_t kOptSectionAlignment = 32;
const std::size_t kOptFileAlignment = 36;
const std::uint64_t kPageSize = 4096;
const std::size_t kOptSizeOfImage = 56;
const std::size_t kOptSizeOfHeaders = 60;
const std::size_t kOptCheckSum = 64;
const std::size_t kOptNumberOfRvaAndSizes = 92;
const std::size_t kOptDataDirectories = 96;
const std::size_t kDataDirectorySize = 8;
const std::size_t kDataDirectorySlots = 16;  // IMAGE_NUMBEROF_DIRECTORY_ENTRIES
const std::size_t kExportDirectoryIndex = 0;
const std::size_t kResourceDirectoryIndex = 2;
const std::size_t kSectionHeaderSize = 40;
const std::size_t kSecVirtualSize = 8;
const std::size_t kSecVirtualAddress = 12;
const std::size_t kSecSizeOfRawData = 16;
const std::size_t kSecPointerToRawData = 20;
const std::size_t kSecCharacteristics = 36;

const std::uint16_t kMachineI386 = 0x14c;
const std::uint16_t kMagicPe32 = 0x10b;
const std::uint16_t kFileDll = 0x2000;  // IMAGE_FILE_DLL
const std::uint32_t kResourceSectionCharacteristics =
    0x00000040 |  // IMAGE_SCN_CNT_INITIALIZED_DATA
    0x40000000;   // IMAGE_SCN_MEM_READ
const char kResourceSectionName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};

struct Section {
    std::string name;
    std::uint32_t virtualSize;
    std::uint32_t virtualAddress;
    std::uint32_t sizeOfRawData;
    std::uint32_t pointerToRawData;
};

struct Directory {
    std::uint32_t rva;
    std::uint32_t size;
};

// Where the headers are, and the fields that the checks and the new
// section depend on.
struct Headers {
    std::size_t coff;
    std::size_t optional;
    std::size_t sectionTable;
    std::uint16_t characteristics;
    std::uint16_t sectionCount;
    std::uint32_t sectionAlignment;
    std::uint32_t fileAlignment;
    std::uint32_t sizeOfHeaders;
    std::size_t resourceDirectory;      // offset of its data-directory slot
    std::size_t directoryCount;         // the slots that the headers hold
    std::array<Directory, kDataDirectorySlots> directories;  // zero beyond them
    std::vector<Section> sections;
    std::uint64_t endOfSections;        // the first address after every section's pages
};

bool IsPowerOfTwo(std::uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

std::string ReadSectionName(const Bytes& image, std::size_t header)
{
    const char* first = reinterpret_cast<const char*>(image.data() + header);
    return std::string(first, strnlen(first, 8));
}

std::string SectionText(const std::string& name, std::size_t index, const Section& s)
{
    return name + "'s section " + std::to_string(index + 1) +
           (s.name.empty() ? "" : " (" + s.name + ")");
}

// Throws `std::out_of_range` for a field beyond the end of `image`.
Headers ReadHeaders(const Bytes& image, const std::string& name)
{
    const Failure notPe(name + " is not a 32-bit x86 PE image");
    if (image.size() < 2 || image[0] != 'M' || image[1] != 'Z') {
        throw notPe;
    }
    Headers h{};
    const std::size_t pe = Read32(image, kDosNewHeaderOffset);
    if (Read32(image, pe) != 0x00004550) {  // "PE\0\0"
        throw notPe;
    }
    h.coff = pe + 4;
    h.optional = h.coff + kCoffHeaderSize;
    if (Read16(image, h.coff + kCoffMachine) != kMachineI386 ||
        Read16(image, h.optional + kOptMagic) != kMagicPe32) {
        throw notPe;
    }
    h.characteristics = Read16(image, h.coff + kCoffCharacteristics);
    const std::uint16_t optionalSize = Read16(image, h.coff + kCoffSizeOfOptionalHeader);
    const std::size_t slots = optionalSize > kOptDataDirectories
                                  ? (optionalSize - kOptDataDirectories) / kDataDirectorySize
                                  : 0;
    h.directoryCount = std::min<std::size_t>(
        {slots, Read32(image, h.optional + kOptNumberOfRvaAndSizes), kDataDirectorySlots});
    for (std::size_t i = 0; i < h.directoryCount; ++i) {
        const std::size_t slot = h.optional + kOptDataDirectories + i * kDataDirectorySize;
        h.directories[i] = {Read32(image, slot), Read32(image, slot + 4)};
    }
    h.resourceDirectory = h.optional + kOptDataDirectories +
                          kResourceDirectoryIndex * kDataDirectorySize;
    h.sectionTable = h.optional + optionalSize;
    h.sectionCount = Read16(image, h.coff + kCoffNumberOfSections);
    h.sectionAlignment = Read32(image, h.optional + kOptSectionAlignment);
    h.fileAlignment = Read32(image, h.optional + kOptFileAlignment);
    h.sizeOfHeaders = Read32(image, h.optional + kOptSizeOfHeaders);
    if (!IsPowerOfTwo(h.sectionAlignment) || !IsPowerOfTwo(h.fileAlignment)) {
        throw notPe;
    }
    if (h.sectionTable + h.sectionCount * kSectionHeaderSize > h.sizeOfHeaders) {
        throw Failure(name + " has more section headers than its headers hold");
    }

    // Each section's data must be in the file, since the loader maps it from
    // there; the new section's data and address then come after all of it.
    h.endOfSections = AlignUp(h.sizeOfHeaders, h.sectionAlignment);
    for (std::size_t i = 0; i < h.sectionCount; ++i) {
        const std::size_t header = h.sectionTable + i * kSectionHeaderSize;
        Read32(image, header + kSecCharacteristics);  // the whole header is there
        const Section s{ReadSectionName(image, header),
                        Read32(image, header + kSecVirtualSize),
                        Read32(image, header + kSecVirtualAddress),
                        Read32(image, header + kSecSizeOfRawData),
                        Read32(image, header + kSecPointerToRawData)};
        if (s.sizeOfRawData != 0 && s.pointerToRawData < h.sizeOfHeaders) {
            throw Failure(SectionText(name, i, s) + " has its data inside the headers");
        }
        if (s.sizeOfRawData != 0 &&
            std::uint64_t{s.pointerToRawData} + s.sizeOfRawData > image.size()) {
            throw Failure(SectionText(name, i, s) +
                          " has data beyond the end of the file (the image is cut short)");
        }
        if (s.virtualAddress % h.sectionAlignment != 0 || s.virtualAddress < h.endOfSections) {
            throw Failure(SectionText(name, i, s) +
                          " lies over the headers or an earlier section in memory");
        }
        const std::uint64_t size = std::max(s.virtualSize, s.sizeOfRawData);
        h.endOfSections = AlignUp(std::uint64_t{s.virtualAddress} + size, h.sectionAlignment);
        h.sections.push_back(s);
    }
    return h;
}

Headers ReadImage(const Bytes& image, const std::string& name)
{
    try {
        return ReadHeaders(image, name);
    } catch (const std::out_of_range&) {
        throw Failure(name + " is not a 32-bit x86 PE image (its headers are cut short)");
    }
}

// The package's resources must be the only ones: a second resource
// directory cannot be added to an image that has one.
void CheckHasNoResources(const Headers& h, const std::string& name)
{
    const Directory& directory = h.directories[kResourceDirectoryIndex];
    const bool hasDirectory = directory.rva != 0 || directory.size != 0;
    const bool hasSection = std::any_of(h.sections.begin(), h.sections.end(),
                                        [](const Section& s) { return s.name == ".rsrc"; });
    if (hasDirectory || hasSection) {
        throw Failure(name + " already has resources; the launcher image must have none");
    }
}

// The new header goes right after the last one, in the unused, zeroed
// space that the headers are padded with.
std::size_t NewSectionHeader(const Bytes& image, const Headers& h, const std::string& name)
{
    const std::size_t header = h.sectionTable + h.sectionCount * kSectionHeaderSize;
    const std::size_t end = header + kSectionHeaderSize;
    if (end > h.sizeOfHeaders || end > image.size() ||
        std::any_of(image.begin() + header, image.begin() + end, [](std::uint8_t b) { return b; })) {
        throw Failure(name + " has no room for another section header");
    }
    return header;
}

// The launcher's headers, checked, and the offset of the new section header.
std::pair<Headers, std::size_t> ReadLauncherImage(const Bytes& image, const std::string& name)
{
    Headers h = ReadImage(image, name);
    if (h.directoryCount <= kResourceDirectoryIndex) {
        throw Failure(name + " has no slot for a resource directory in its headers");
    }
    CheckHasNoResources(h, name);
    const std::size_t header = NewSectionHeader(image, h, name);
    return {std::move(h), header};
}

// The PE checksum of `image`, whose checksum field must be zero: the sum of
// its 16-bit words with the carries folded back in, plus the file's length.
std::uint32_t PeChecksum(const Bytes& image)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < image.size(); i += 2) {
        sum += image[i] | (i + 1 < image.size() ? image[i + 1] << 8 : 0);
        sum = (sum & 0xffff) + (sum >> 16);
    }
    sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + image.size());
}

}  // namespace

void CheckLauncherImage(const Bytes& image, const std::string& name)
{
    ReadLauncherImage(image, name);
}

// The launcher calls the inflater's export by name, so an image without an
// export directory could never serve.
void CheckLibraryImage(const Bytes& image, const std::string& name)
{
    const Headers h = ReadImage(image, name);
    if ((h.characteristics & kFileDll) == 0) {
        throw Failure(name + " is not a library (its headers do not mark it as a DLL)");
    }
    const Directory& exports = h.directories[kExportDirectoryIndex];
    if (exports.size == 0) {
        throw Failure(name + " is a library that exports nothing");
    }
    const bool inside = std::any_of(h.sections.begin(), h.sections.end(), [&](const Section& s) {
        return exports.rva >= s.virtualAddress &&
               std::uint64_t{exports.rva} + exports.size <=
                   std::uint64_t{s.virtualAddress} + s.sizeOfRawData;
    });
    if (!inside) {
        throw Failure(name + "'s export directory lies outside its sections' data");
    }
}

Bytes AddResourceSection(const Bytes& image, const std::string& name,
                         const std::vector<Resource>& resources)
{
    const auto [h, header] = ReadLauncherImage(image, name);

    const std::uint64_t rva = h.endOfSections;
    // The section's data starts on a page of the file, so that the loader can
    // map it from the file; Wine copies a section at any other offset into
    // fresh memory, the whole payload with it.
    const std::uint64_t fileOffset =
        AlignUp(image.size(), std::max<std::uint64_t>(h.fileAlignment, kPageSize));
    const Bytes section = BuildResourceSection(resources, static_cast<std::uint32_t>(rva));
    const std::uint64_t rawSize = AlignUp(section.size(), h.fileAlignment);
    const std::uint64_t imageSize = AlignUp(rva + section.size(), h.sectionAlignment);
    const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    if (imageSize > limit || fileOffset + rawSize > limit) {
        throw Failure("the package would be too large for a PE image");
    }

    Bytes out = image;
    out.resize(fileOffset, 0);
    out.insert(out.end(), section.begin(), section.end());
    out.resize(fileOffset + rawSize, 0);

    std::memcpy(out.data() + header, kResourceSectionName, sizeof kResourceSectionName);
    Write32(out, header + kSecVirtualSize, static_cast<std::uint32_t>(section.size()));
    Write32(out, header + kSecVirtualAddress, static_cast<std::uint32_t>(rva));
    Write32(out, header + kSecSizeOfRawData, static_cast<std::uint32_t>(rawSize));
    Write32(out, header + kSecPointerToRawData, static_cast<std::uint32_t>(fileOffset));
    Write32(out, header + kSecCharacteristics, kResourceSectionCharacteristics);

    Write16(out, h.coff + kCoffNumberOfSections, static_cast<std::uint16_t>(h.sectionCount + 1));
    Write32(out, h.optional + kOptSizeOfInitializedData,
            Read32(out, h.optional + kOptSizeOfInitializedData) +
                static_cast<std::uint32_t>(rawSize));
    Write32(out, h.optional + kOptSizeOfImage, static_cast<std::uint32_t>(imageSize));
    Write32(out, h.resourceDirectory, static_cast<std::uint32_t>(rva));
    Write32(out, h.resourceDirectory + 4, static_cast<std::uint32_t>(section.size()));

    // Last, since it sums everything else.
    Write32(out, h.optional + kOptCheckSum, 0);
    Write32(out, h.optional + kOptCheckSum, PeChecksum(out));
    return out;
}
