#include "launcher.h"
#include "platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

const char kFox[] =
    "The quick brown fox jumps over the lazy dog. The quick brown fox jumps over the lazy dog "
    "again and again.\n";

// kFox compressed by Debian's mscompress 0.4 (SZDD, mode "A").
const BYTE kFoxSzdd[] = {
    0x53, 0x5a, 0x44, 0x44, 0x88, 0xf0, 0x27, 0x33, 0x41, 0x00, 0x6a, 0x00, 0x00, 0x00, 0xff,
    0x54, 0x68, 0x65, 0x20, 0x71, 0x75, 0x69, 0x63, 0xff, 0x6b, 0x20, 0x62, 0x72, 0x6f, 0x77,
    0x6e, 0x20, 0xff, 0x66, 0x6f, 0x78, 0x20, 0x6a, 0x75, 0x6d, 0x70, 0xff, 0x73, 0x20, 0x6f,
    0x76, 0x65, 0x72, 0x20, 0x74, 0xfe, 0xf1, 0xf0, 0x6c, 0x61, 0x7a, 0x79, 0x20, 0x64, 0x6f,
    0xc7, 0x67, 0x2e, 0x20, 0xf0, 0xfd, 0x00, 0x0d, 0x10, 0x08, 0x20, 0x61, 0xff, 0x67, 0x61,
    0x69, 0x6e, 0x20, 0x61, 0x6e, 0x64, 0x06, 0x48, 0x03, 0x2e, 0x0a};

Bytes FoxBytes()
{
    // sizeof counts the closing NUL, which the expanded output does not hold.
    return BytesOf(std::string(kFox, sizeof kFox - 1));
}

// Repeatable data that starts with 0, so it cannot pass for an SZDD signature. The i / 251 term
// keeps it from repeating every 256 bytes: index 0 holds 0, but index 256 holds 1792 + 1 cut to a
// byte, which is 1.
Bytes Plain(size_t size)
{
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) {
        data[i] = (BYTE)(i * 7 + i / 251);
    }
    return data;
}

// The platform's own verdict on a file: what LZCopy makes of it, and its result.
struct Copy {
    // Negative for an LZ error, otherwise a count of bytes.
    LONG result;
    Bytes output;
};

Copy CopyThroughLz(const ScratchFolder& folder, const Bytes& input)
{
    std::string source = folder.file("oracle-in"), destination = folder.file("oracle-out");
    WriteFileBytes(source, input);
    OFSTRUCT record;
    INT in = LZOpenFileA(const_cast<char*>(source.c_str()), &record, OF_READ);
    INT out = LZOpenFileA(const_cast<char*>(destination.c_str()), &record, OF_CREATE | OF_READWRITE);
    Copy copy = {LZCopy(in, out), {}};
    // Both files are closed before the output is read back and the two are deleted, so no open
    // handle stands in the way.
    LZClose(in);
    LZClose(out);
    copy.output = ReadFileBytes(destination);
    DeleteFileA(source.c_str());
    DeleteFileA(destination.c_str());
    return copy;
}

// A working folder and an output file that exists, empty, as the launcher
// leaves it; the working folder must hold nothing else afterwards.
class ExpandLz : public testing::Test {
protected:
    std::string Output(const std::string& name = "output.tmp")
    {
        std::string path = outputs_.file(name);
        WriteFileBytes(path, {});
        return path;
    }
    int Expand(const Bytes& input, const std::string& output)
    {
        return ExpandLzBufferToFile(input.data(), (DWORD)input.size(), work_.path().c_str(),
                                    output.c_str());
    }
    // Runs while both scratch folders still exist, since members are destroyed only after it. It
    // also covers the tests that expect 0.
    void TearDown() override
    {
        EXPECT_TRUE(ListFolder(work_.path()).empty()) << "an intermediate file was left";
    }
    ScratchFolder work_, outputs_;
};

TEST_F(ExpandLz, ExpandsSzddAndCopiesAnythingElse)
{
    Bytes szdd(kFoxSzdd, kFoxSzdd + sizeof kFoxSzdd);
    Bytes almostSzdd = szdd;
    almostSzdd[7] ^= 1;  // the signature's last byte
    struct {
        const char* name;
        Bytes input, expected;
    } cases[] = {
        {"szdd", szdd, FoxBytes()},
        {"plain text", FoxBytes(), FoxBytes()},
        {"plain binary", Plain(70001), Plain(70001)},
        {"signature not quite", almostSzdd, almostSzdd},
        {"one byte", {0x53}, {0x53}},
        {"count 0", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the same file again for each case, so bytes of the previous case cannot satisfy
        // the comparison.
        std::string output = Output();
        EXPECT_EQ(Expand(c.input, output), 1);
        EXPECT_EQ(ReadFileBytes(output), c.expected);
    }
}

TEST_F(ExpandLz, CutShortSzddFollowsTheCopysResult)
{
    // The whole stream is 86 bytes, so these are 85, 43, 15 and 14 bytes: 14 is the SZDD header
    // alone, 15 adds one byte of data.
    for (size_t keep : {sizeof kFoxSzdd - 1, sizeof kFoxSzdd / 2, (size_t)15, (size_t)14}) {
        SCOPED_TRACE(keep);
        Bytes cut(kFoxSzdd, kFoxSzdd + keep);
        ScratchFolder oracleFolder;
        Copy copy = CopyThroughLz(oracleFolder, cut);
        std::string output = Output();
        // The bytes are compared even when LZCopy fails, so whatever it wrote before the error is
        // expected in the output too.
        EXPECT_EQ(Expand(cut, output), copy.result >= 0 ? 1 : 0) << "LZCopy gave " << copy.result;
        EXPECT_EQ(ReadFileBytes(output), copy.output);
    }
}

TEST_F(ExpandLz, ReplacesAnOutputThatHeldData)
{
    std::string output = outputs_.file("full.tmp");
    // Longer than the expanded text, so a file that was overwritten but not truncated would show a
    // leftover tail.
    WriteFileBytes(output, Plain(5000));
    EXPECT_EQ(Expand(Bytes(kFoxSzdd, kFoxSzdd + sizeof kFoxSzdd), output), 1);
    EXPECT_EQ(ReadFileBytes(output), FoxBytes());
}

// The intermediate file's write fails or falls short: 0, and the fixture
// checks that the intermediate file is gone.
int g_writeFailure;  // 1: the write fails, 2: it writes one byte less

BOOL WINAPI FaultyWrite(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED)
{
    if (g_writeFailure == 1) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return WriteFile(file, data, count - 1, written, NULL);
}

TEST_F(ExpandLz, AFailedOrShortWriteGivesZeroAndLeavesNoIntermediateFile)
{
    for (int failure : {1, 2}) {
        SCOPED_TRACE(failure == 1 ? "failed write" : "short write");
        g_writeFailure = failure;
        g_platform.WriteFile = FaultyWrite;
        std::string output = Output();
        int result = Expand(FoxBytes(), output);
        g_platform.WriteFile = ::WriteFile;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadFileBytes(output), Bytes());
    }
}

TEST_F(ExpandLz, OutputThatCannotBeOpenedGivesZeroAndIsLeftAsItWas)
{
    std::string missing = outputs_.file("missing\\output.tmp");
    EXPECT_EQ(Expand(FoxBytes(), missing), 0);
    // The call must not create the missing folder to make room for its output.
    EXPECT_FALSE(FolderExists(outputs_.file("missing")));
}

TEST_F(ExpandLz, WorkingFolderWithoutRoomForATemporaryFileGivesZero)
{
    std::string output = outputs_.file("untouched.tmp");
    WriteFileBytes(output, BytesOf("as it was"));
    std::string missing = work_.file("missing\\");
    // Called directly because Expand passes the existing work_ folder. The output must keep its
    // text, so it may not be truncated before the intermediate file is secured.
    EXPECT_EQ(ExpandLzBufferToFile(kFoxSzdd, sizeof kFoxSzdd, missing.c_str(), output.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(output), BytesOf("as it was"));
    EXPECT_FALSE(FolderExists(missing));
}

// Paths longer than an OFSTRUCT holds, for the intermediate file and the
// output alike: the result is the same as for short ones.
TEST(ExpandLzDeep, WorkingFolderOf200Characters)
{
    ScratchFolder base;
    std::string deep = base.path();
    // Adds one character at a time, with a backslash at lengths 60, 120 and 180, so that no added
    // folder name grows too long. From a shorter base this stops at 200, and the closing backslash
    // makes 201.
    while (deep.size() < 200) {
        deep += deep.size() % 60 == 0 ? "\\" : "d";
    }
    deep += "\\";
    MakeFolders(deep);
    ASSERT_TRUE(FolderExists(deep));
    struct {
        const char* name;
        Bytes input, expected;
    } cases[] = {
        {"szdd", Bytes(kFoxSzdd, kFoxSzdd + sizeof kFoxSzdd), FoxBytes()},
        {"plain", Plain(40000), Plain(40000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 31-character name brings the path to 232: over the 128 characters of an OFSTRUCT's
        // path, yet under MAX_PATH.
        std::string output = deep + "sxe-output-of-a-deep-folder.tmp";
        WriteFileBytes(output, BytesOf("stale content that must go away"));
        EXPECT_EQ(ExpandLzBufferToFile(c.input.data(), (DWORD)c.input.size(), deep.c_str(),
                                       output.c_str()),
                  1);
        EXPECT_EQ(ReadFileBytes(output), c.expected);
        EXPECT_TRUE(DeleteFileA(output.c_str()));
        // Working folder and output folder are the same here, so the output has to be deleted
        // before an empty listing can prove that the intermediate file is gone.
        EXPECT_TRUE(ListFolder(deep).empty());
    }
}

// A header that LZInit refuses (a compression mode other than "A"): the
// platform's open hands on the plain file and its copy decides. Paths too
// long for LZOpenFileA must come to the same verdict and output.
TEST(ExpandLzDeep, AnUnknownCompressionModeIsDecidedAsOnShortPaths)
{
    Bytes unknownMode(kFoxSzdd, kFoxSzdd + sizeof kFoxSzdd);
    unknownMode[8] = 'B';
    ScratchFolder oracleFolder;
    Copy copy = CopyThroughLz(oracleFolder, unknownMode);
    ScratchFolder base;
    std::string deep = base.path() + std::string(150, 'd') + "\\";
    MakeFolders(deep);
    for (const std::string& folder : {base.path(), deep}) {
        SCOPED_TRACE(folder.size());
        std::string output = folder + "output.tmp";
        WriteFileBytes(output, {});
        EXPECT_EQ(ExpandLzBufferToFile(unknownMode.data(), (DWORD)unknownMode.size(),
                                       folder.c_str(), output.c_str()),
                  copy.result >= 0 ? 1 : 0)
            << "LZCopy gave " << copy.result;
        EXPECT_EQ(ReadFileBytes(output), copy.output);
        EXPECT_TRUE(DeleteFileA(output.c_str()));
    }
    EXPECT_EQ(ListFolder(base.path()), std::vector<std::string>{std::string(150, 'd')});
    EXPECT_TRUE(ListFolder(deep).empty());
}

TEST_F(Unprivileged, ExpandLzInAFolderClosedToWritingGivesZero)
{
    ScratchFolder outputs;
    std::string output = outputs.file("untouched.tmp");
    WriteFileBytes(output, BytesOf("as it was"));
    // The output's folder is writable, which leaves the locked working folder as the cause of the
    // 0.
    EXPECT_EQ(ExpandLzBufferToFile(kFoxSzdd, sizeof kFoxSzdd, locked_.c_str(), output.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(output), BytesOf("as it was"));
    EXPECT_TRUE(ListFolder(locked_).empty());
}

TEST_F(Unprivileged, ExpandLzToAnOutputInAFolderClosedToWritingGivesZero)
{
    ScratchFolder work;
    std::string output = locked_ + "\\output.tmp";
    EXPECT_EQ(ExpandLzBufferToFile(kFoxSzdd, sizeof kFoxSzdd, work.path().c_str(), output.c_str()), 0);
    EXPECT_TRUE(ListFolder(locked_).empty());
    // Here the intermediate file can be made and only the output fails, so cleanup on the failure
    // path is what this checks.
    EXPECT_TRUE(ListFolder(work.path()).empty()) << "an intermediate file was left";
}

}  // namespace
