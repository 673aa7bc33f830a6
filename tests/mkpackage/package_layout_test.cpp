// Packages made by mkpackage at build time, read back through the
// platform's resource services and expanded with the launcher's own
// expanders: the layout that the launcher and the shell rely on, and
// contents that give back mkpackage's inputs.
#include "launcher.h"
#include "test_support.h"

#include <imagehlp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>

namespace {

// How an entry holds its source file.
enum class Form { Plain, Szdd, Zlib };

struct Entry {
    WORD type;
    WORD id;
    Form form;
    const char* source;
};

struct Package {
    const char* name;
    std::vector<Entry> entries;  // beside the icon
};

const Package kPackages[] = {
    {"inflated", {{99, 1, Form::Szdd, SXE_INFLATER}, {99, 2, Form::Zlib, SXE_PAYLOAD}}},
    {"szdd", {{99, 2, Form::Szdd, SXE_PAYLOAD}}},
    {"stored", {{99, 2, Form::Plain, SXE_PAYLOAD}}},
    {"entries",
     {{99, 1, Form::Plain, SXE_TEXT},
      {99, 65535, Form::Plain, SXE_EMPTY},
      {65535, 1, Form::Plain, SXE_TEXT}}},
    {"other-images",
     {{99, 1, Form::Szdd, SXE_OTHER_INFLATER}, {99, 2, Form::Zlib, SXE_PAYLOAD}}},
};

const WORD kIconType = 3;        // RT_ICON
const WORD kIconGroupType = 14;  // RT_GROUP_ICON
const WORD kIconGroupId = 143;
const DWORD kColourIconSize = 744;
const DWORD kMonochromeIconSize = 304;
const DWORD kIconGroupSize = 34;

std::string PackagePath(const Package& package)
{
    return std::string(SXE_PACKAGES) + package.name + ".exe";
}

using Key = std::pair<WORD, WORD>;  // type, identifier

// The icon's entries and the package's own, as the layout must hold them.
std::map<Key, const Entry*> ExpectedEntries(const Package& package)
{
    static const Entry icon[] = {{kIconType, 1, Form::Plain, nullptr},
                                 {kIconType, 2, Form::Plain, nullptr},
                                 {kIconGroupType, kIconGroupId, Form::Plain, nullptr}};
    std::map<Key, const Entry*> expected;
    for (const Entry& entry : icon) {
        expected[{entry.type, entry.id}] = &entry;
    }
    for (const Entry& entry : package.entries) {
        expected[{entry.type, entry.id}] = &entry;
    }
    return expected;
}

// What the platform enumerates: every type, name and language, with names
// that are strings recorded as failures.
struct Enumeration {
    std::map<Key, std::vector<WORD>> languages;
};

BOOL CALLBACK OnLanguage(HMODULE, LPCSTR type, LPCSTR name, WORD language, LONG_PTR found)
{
    auto* enumeration = reinterpret_cast<Enumeration*>(found);
    enumeration->languages[{LOWORD(type), LOWORD(name)}].push_back(language);
    return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR found)
{
    EXPECT_TRUE(IS_INTRESOURCE(name)) << "a name: " << name;
    if (IS_INTRESOURCE(name)) {
        EnumResourceLanguagesA(module, type, name, OnLanguage, found);
    }
    return TRUE;
}

BOOL CALLBACK OnType(HMODULE module, LPSTR type, LONG_PTR found)
{
    EXPECT_TRUE(IS_INTRESOURCE(type)) << "a type name: " << type;
    if (IS_INTRESOURCE(type)) {
        EnumResourceNamesA(module, type, OnName, found);
    }
    return TRUE;
}

// One entry as the platform finds it: its bytes and the code page of its
// data entry.
struct Found {
    Bytes data;
    DWORD codePage = 0;
};

// The adler-32 check value of RFC 1950.
DWORD Adler32(const Bytes& data)
{
    DWORD a = 1, b = 0;
    for (BYTE byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

DWORD BigEndian32(const BYTE* bytes)
{
    return (DWORD)bytes[0] << 24 | (DWORD)bytes[1] << 16 | (DWORD)bytes[2] << 8 | bytes[3];
}

DWORD LittleEndian32(const BYTE* bytes)
{
    return (DWORD)bytes[3] << 24 | (DWORD)bytes[2] << 16 | (DWORD)bytes[1] << 8 | bytes[0];
}

class PackageLayout : public testing::TestWithParam<Package> {
protected:
    static void SetUpTestSuite()
    {
        inflater_ = LoadLibraryA(SXE_INFLATER);
        ASSERT_NE(inflater_, nullptr) << SXE_INFLATER << ": " << GetLastError();
        inflate_ = (ExpandFunction)GetProcAddress(inflater_, "DllInflate");
        ASSERT_NE(inflate_, nullptr);
    }
    static void TearDownTestSuite() { FreeLibrary(inflater_); }

    void SetUp() override
    {
        // Mapped as an image, so that every RVA is read as the loader reads it.
        module_ = LoadLibraryExA(PackagePath(GetParam()).c_str(), NULL,
                                 LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << PackagePath(GetParam()) << ": " << GetLastError();
    }
    void TearDown() override { FreeLibrary(module_); }

    Found Find(WORD type, WORD id)
    {
        Found found;
        HRSRC resource = FindResourceA(module_, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
        EXPECT_NE(resource, nullptr) << type << "/" << id;
        if (resource == nullptr) {
            return found;
        }
        const BYTE* data = (const BYTE*)LockResource(LoadResource(module_, resource));
        const DWORD size = SizeofResource(module_, resource);
        EXPECT_NE(data, nullptr);
        found.data.assign(data, data + size);
        // The platform's resource handle is the image's data entry: its
        // offset must lead to the bytes just read. (Whether its size is
        // the data's length, the contents tell.)
        const auto* entry = (const IMAGE_RESOURCE_DATA_ENTRY*)resource;
        const BYTE* base = (const BYTE*)((ULONG_PTR)module_ & ~(ULONG_PTR)3);
        EXPECT_EQ(base + entry->OffsetToData, data) << type << "/" << id;
        found.codePage = entry->CodePage;
        return found;
    }

    Bytes Expand(ExpandFunction expand, const Bytes& input)
    {
        ScratchFolder folder;
        const std::string output = folder.file("output");
        WriteFileBytes(output, {});
        EXPECT_EQ(expand(input.data(), (DWORD)input.size(), folder.path().c_str(), output.c_str()), 1);
        return ReadFileBytes(output);
    }

    void CheckSzddHeader(const Bytes& data, const Bytes& source)
    {
        ASSERT_GE(data.size(), 14u);
        EXPECT_EQ(memcmp(data.data(), "SZDD\x88\xf0\x27\x33", 8), 0);
        EXPECT_EQ(data[8], 'A');
        EXPECT_EQ(data[9], 0);  // no name character: the launcher names its files
        EXPECT_EQ(LittleEndian32(&data[10]), source.size());
    }

    // The stream fills its entry exactly: the last four bytes are the
    // trailer of the source.
    void CheckZlibFrame(const Bytes& data, const Bytes& source)
    {
        ASSERT_GE(data.size(), 6u);
        EXPECT_EQ(data[0], 0x78);
        EXPECT_EQ(data[1], 0xda);
        EXPECT_EQ(BigEndian32(&data[data.size() - 4]), Adler32(source));
    }

    static HMODULE inflater_;
    static ExpandFunction inflate_;
    HMODULE module_ = NULL;
};

HMODULE PackageLayout::inflater_ = NULL;
ExpandFunction PackageLayout::inflate_ = nullptr;

TEST_P(PackageLayout, HoldsExactlyItsEntriesEachOnceNumberedAndNeutral)
{
    Enumeration enumeration;
    EXPECT_TRUE(EnumResourceTypesA(module_, OnType, (LONG_PTR)&enumeration));

    std::map<Key, std::vector<WORD>> expected;
    for (const auto& [key, entry] : ExpectedEntries(GetParam())) {
        expected[key] = {MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)};
    }
    EXPECT_EQ(enumeration.languages, expected);

    for (const auto& [key, entry] : ExpectedEntries(GetParam())) {
        EXPECT_EQ(Find(key.first, key.second).codePage, 1252u) << key.first << "/" << key.second;
    }
}

TEST_P(PackageLayout, EntriesGiveBackTheirSourcesThroughTheLaunchersExpanders)
{
    for (const Entry& entry : GetParam().entries) {
        SCOPED_TRACE(testing::Message() << entry.type << "/" << entry.id << " from " << entry.source);
        const Bytes source = ReadFileBytes(entry.source);
        const Bytes data = Find(entry.type, entry.id).data;
        switch (entry.form) {
        case Form::Plain:
            EXPECT_EQ(data, source);
            break;
        case Form::Szdd:
            CheckSzddHeader(data, source);
            EXPECT_EQ(Expand(ExpandLzBufferToFile, data), source);
            break;
        case Form::Zlib:
            CheckZlibFrame(data, source);
            EXPECT_EQ(Expand(inflate_, data), source);
            break;
        }
    }
}

// Group 143 lists images 1 (16 colours) and 2 (black and white), which the
// platform accepts as 32 x 32 icons.
TEST_P(PackageLayout, CarriesTheLaunchersIcon)
{
    const Bytes group = Find(kIconGroupType, kIconGroupId).data;
    ASSERT_EQ(group.size(), kIconGroupSize);
    const Bytes header = {0, 0, 1, 0, 2, 0};  // reserved, icons, two images
    EXPECT_EQ(Bytes(group.begin(), group.begin() + 6), header);

    struct Image {
        BYTE colours;
        WORD bitsPerPixel;
        DWORD size;
        WORD id;
    };
    const Image images[] = {{16, 4, kColourIconSize, 1}, {2, 1, kMonochromeIconSize, 2}};
    for (int i = 0; i < 2; ++i) {
        const Image& image = images[i];
        const BYTE* listed = &group[6 + 14 * i];  // GRPICONDIRENTRY
        EXPECT_EQ(listed[0], 32);
        EXPECT_EQ(listed[1], 32);
        EXPECT_EQ(listed[2], image.colours);
        EXPECT_EQ(listed[4] | listed[5] << 8, 1);
        EXPECT_EQ(listed[6] | listed[7] << 8, image.bitsPerPixel);
        EXPECT_EQ(LittleEndian32(&listed[8]), image.size);
        EXPECT_EQ(listed[12] | listed[13] << 8, image.id);

        Bytes bits = Find(kIconType, image.id).data;
        ASSERT_EQ(bits.size(), image.size);
        EXPECT_EQ(LittleEndian32(&bits[0]), 40u);  // BITMAPINFOHEADER
        EXPECT_EQ(LittleEndian32(&bits[4]), 32u);
        EXPECT_EQ(LittleEndian32(&bits[8]), 64u);  // the colours and the mask
        EXPECT_EQ(bits[14] | bits[15] << 8, image.bitsPerPixel);
        HICON icon = CreateIconFromResourceEx(bits.data(), (DWORD)bits.size(), TRUE, 0x00030000,
                                              32, 32, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr) << "image " << image.id;
        DestroyIcon(icon);
    }
    // The palettes: the standard 16 colours, and black and white.
    const Bytes colour = Find(kIconType, 1).data;
    const DWORD standard[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                0x008080, 0xc0c0c0, 0x808080, 0xff0000, 0x00ff00, 0xffff00,
                                0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(LittleEndian32(&colour[40 + 4 * i]), standard[i]) << "colour " << i;
    }
    const Bytes monochrome = Find(kIconType, 2).data;
    EXPECT_EQ(LittleEndian32(&monochrome[40]), 0x000000u);
    EXPECT_EQ(LittleEndian32(&monochrome[44]), 0xffffffu);
}

TEST_P(PackageLayout, HasTheChecksumThatThePlatformComputes)
{
    DWORD recorded = 0, computed = 0;
    ASSERT_EQ(MapFileAndCheckSumA(PackagePath(GetParam()).c_str(), &recorded, &computed),
              (DWORD)CHECKSUM_SUCCESS);
    EXPECT_EQ(recorded, computed);
}

INSTANTIATE_TEST_SUITE_P(Packages, PackageLayout, testing::ValuesIn(kPackages),
                         [](const testing::TestParamInfo<Package>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

// The resource section added to an image of another layout (many sections,
// a symbol table after the last one) leaves it a program that starts.
TEST(PackageOfOtherImages, StillRunsAsTheProgramItWas)
{
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process;
    std::string path = std::string(SXE_PACKAGES) + "other-images.exe";
    ASSERT_TRUE(CreateProcessA(path.c_str(), NULL, NULL, NULL, FALSE, 0, NULL, NULL, &startup,
                               &process))
        << GetLastError();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(exitCode, 7u);
}

}  // namespace
