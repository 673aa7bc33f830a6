/*
 * Checks how temporary names are made and how a buffer is written out, on real files in scratch
 * folders. The naming tests hand MakeTempFileName a marked buffer and then look at the result
 * code, the name and the folder's listing; the writing tests call WriteBufferToFile and read the
 * target back. Success must leave exactly the expected file, and a failed open or naming must
 * leave the folder empty. Write faults are injected by swapping the WriteFile pointer in the
 * shared g_platform table, which the fixture sets before the test and puts back afterwards.
 */
#include "launcher.h"
#include "platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A name buffer pre-filled with a marker, so that an untouched byte shows.
struct NameBuffer {
    char text[MAX_PATH];
    // The marker is not zero, so the buffer holds no terminator until one is written; the strnlen
    // check further down depends on that.
    NameBuffer() { memset(text, 0xA5, sizeof text); }
};

bool IsTempNameIn(const std::string& folder, const std::string& path)
{
    // FolderOf has to keep the trailing backslash: the rest is then the bare name, and the result
    // can equal ScratchFolder's path, which ends in one.
    std::string name = path.substr(FolderOf(path).size());
    return FolderOf(path) == folder && name.rfind("sxe", 0) == 0 &&
           name.find('.') != std::string::npos;
}

TEST(MakeTempFileName, TwoNamesInARowDifferAndBothFilesExistEmpty)
{
    ScratchFolder folder;
    NameBuffer first, second;
    ASSERT_NE(MakeTempFileName(folder.path().c_str(), first.text), 0u) << GetLastError();
    ASSERT_NE(MakeTempFileName(folder.path().c_str(), second.text), 0u) << GetLastError();
    EXPECT_STRNE(first.text, second.text);
    for (const char* name : {first.text, second.text}) {
        EXPECT_TRUE(IsTempNameIn(folder.path(), name)) << name;
        EXPECT_TRUE(FileExists(name)) << name;
        EXPECT_TRUE(ReadFileBytes(name).empty()) << name;
    }
    EXPECT_EQ(ListFolder(folder.path()).size(), 2u);
}

TEST(MakeTempFileName, FolderWithAndWithoutTrailingBackslash)
{
    ScratchFolder folder;
    std::string bare = folder.path().substr(0, folder.path().size() - 1);
    for (const std::string& given : {folder.path(), bare}) {
        NameBuffer name;
        ASSERT_NE(MakeTempFileName(given.c_str(), name.text), 0u) << given;
        EXPECT_TRUE(IsTempNameIn(folder.path(), name.text)) << given << " gave " << name.text;
        EXPECT_TRUE(FileExists(name.text));
    }
}

TEST(MakeTempFileName, MissingFolderGivesZeroAndCreatesNothing)
{
    ScratchFolder parent;
    std::string missing = parent.file("missing\\");
    NameBuffer name;
    EXPECT_EQ(MakeTempFileName(missing.c_str(), name.text), 0u);
    EXPECT_FALSE(FolderExists(missing));
    EXPECT_TRUE(ListFolder(parent.path()).empty());
}

// A folder so deep that no temporary name fits in MAX_PATH after it.
TEST(MakeTempFileName, FolderTooLongForANameGivesZeroAndCreatesNothing)
{
    ScratchFolder parent;
    for (size_t extra : {0, 1}) {
        std::string deep = parent.path();
        // MAX_PATH is 260, so the two passes build folders of 246 and 247 characters, one on
        // either side of the limit. A backslash added at the indexes divisible by 50 splits the
        // path into short components.
        while (deep.size() < MAX_PATH - 14 + extra) {
            deep += deep.size() % 50 == 0 ? '\\' : 'd';
        }
        if (deep.back() == '\\') {
            deep.back() = 'e';
        }
        MakeFolders(deep);
        ASSERT_TRUE(FolderExists(deep)) << deep;
        NameBuffer name;
        UINT result = MakeTempFileName(deep.c_str(), name.text);
        if (extra == 0) {
            // The longest folder that still fits: the name ends within the buffer.
            ASSERT_NE(result, 0u) << deep.size();
            EXPECT_LT(strnlen(name.text, MAX_PATH), (size_t)MAX_PATH);
            // Deleting by the returned name also shows that the file exists under exactly that
            // name.
            EXPECT_TRUE(DeleteFileA(name.text));
        } else {
            EXPECT_EQ(result, 0u) << deep.size();
            EXPECT_TRUE(ListFolder(deep).empty());
        }
    }
}

TEST(WriteBufferToFile, ReplacesTheContentOfTheFile)
{
    ScratchFolder folder;
    std::string path = folder.file("target.bin");
    // 1000 old bytes against 8 new ones: if the file were overwritten without being truncated, 992
    // of them would remain and the comparison would fail.
    WriteFileBytes(path, Bytes(1000, 'x'));
    const BYTE data[] = {0, 1, 2, 0xFF, 'S', 'Z', 'D', 'D'};
    ASSERT_TRUE(WriteBufferToFile(data, sizeof data, path.c_str()));
    EXPECT_EQ(ReadFileBytes(path), Bytes(data, data + sizeof data));
}

TEST(WriteBufferToFile, CountZeroLeavesAnEmptyFile)
{
    ScratchFolder folder;
    std::string path = folder.file("empty.bin");
    WriteFileBytes(path, BytesOf("old content"));
    const BYTE data[] = {'x'};
    ASSERT_TRUE(WriteBufferToFile(data, 0, path.c_str()));
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(ReadFileBytes(path).empty());
}

TEST(WriteBufferToFile, PathOf259CharactersIsHandedOnUnchanged)
{
    ScratchFolder parent;
    // Pads the folder to 200 characters plus a backslash, so the file name gets 259 - 201 = 58.
    // With the terminating zero the path fills MAX_PATH exactly. The scratch path must not be
    // longer than 200 characters, or the subtraction would wrap.
    std::string folder = parent.path() + std::string(200 - parent.path().size(), 'f') + "\\";
    MakeFolders(folder);
    std::string path = folder + std::string(MAX_PATH - 1 - folder.size(), 'n');
    ASSERT_EQ(path.size(), 259u);
    const BYTE data[] = {'l', 'o', 'n', 'g'};
    ASSERT_TRUE(WriteBufferToFile(data, sizeof data, path.c_str())) << GetLastError();
    EXPECT_EQ(ReadFileBytes(path), BytesOf("long"));
}

TEST(WriteBufferToFile, OpenFailureGivesFalseAndCreatesNothing)
{
    ScratchFolder parent;
    std::string path = parent.file("missing\\target.bin");
    const BYTE data[] = {1, 2, 3};
    EXPECT_FALSE(WriteBufferToFile(data, sizeof data, path.c_str()));
    EXPECT_TRUE(ListFolder(parent.path()).empty());
}

// Faults that Wine cannot produce on demand: a write that reports success
// but is short, and one that fails outright.
BOOL WINAPI ShortWrite(HANDLE file, LPCVOID data, DWORD count, LPDWORD written,
                       LPOVERLAPPED overlapped)
{
    // For the 6 bytes of the fault test this writes 3 and returns TRUE, so only a comparison of
    // the written count with the requested one can tell that data is missing.
    return WriteFile(file, data, count / 2, written, overlapped);
}

BOOL WINAPI FailedWrite(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)
{
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

class WriteBufferToFileFault : public testing::TestWithParam<decltype(&::WriteFile)> {
protected:
    void SetUp() override { g_platform.WriteFile = GetParam(); }
    // g_platform outlives the test, so a fault left in it would reach later tests that write
    // through the table.
    void TearDown() override { g_platform.WriteFile = ::WriteFile; }
};

TEST_P(WriteBufferToFileFault, GivesFalseAndLeavesTheFileClosed)
{
    ScratchFolder folder;
    std::string path = folder.file("target.bin");
    WriteFileBytes(path, BytesOf("previous content"));
    const BYTE data[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_FALSE(WriteBufferToFile(data, sizeof data, path.c_str()));

    // Closed: an open that shares nothing succeeds.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(file);
    // The file stays, truncated, with what was written of the data.
    Bytes expected = GetParam() == ShortWrite ? BytesOf("abc") : Bytes();
    EXPECT_EQ(ReadFileBytes(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteBufferToFileFault, testing::Values(ShortWrite, FailedWrite),
                         [](const auto& info) {
                             return info.param == ShortWrite ? "ShortWrite" : "FailedWrite";
                         });

TEST_F(Unprivileged, MakeTempFileNameInAFolderClosedToWritingGivesZero)
{
    NameBuffer name;
    EXPECT_EQ(MakeTempFileName(locked_.c_str(), name.text), 0u);
    EXPECT_TRUE(ListFolder(locked_).empty());
}

TEST_F(Unprivileged, WriteBufferToFileInAFolderClosedToWritingGivesFalse)
{
    std::string path = locked_ + "\\target.bin";
    const BYTE data[] = {1, 2, 3};
    EXPECT_FALSE(WriteBufferToFile(data, sizeof data, path.c_str()));
    EXPECT_TRUE(ListFolder(locked_).empty());
}

}  // namespace
