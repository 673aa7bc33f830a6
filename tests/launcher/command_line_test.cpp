#include "launcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char kTemp[] = "D:\\Temp\\sxe1A2.tmp";
const char kMyFiles[] = "D:\\My Files\\sxe1A2.tmp";

struct CommandLineCase {
    const char* launcherLine;
    const char* payloadPath;
    const char* tail;
    const char* payloadLine;
};

const CommandLineCase kCases[] = {
    // program name only, quoted or not, or nothing at all
    {"D:\\Temp\\launch.exe", kTemp, "", "\"D:\\Temp\\sxe1A2.tmp\" "},
    {"\"D:\\Temp\\launch.exe\"", kTemp, "", "\"D:\\Temp\\sxe1A2.tmp\" "},
    {"", kTemp, "", "\"D:\\Temp\\sxe1A2.tmp\" "},
    // one argument: two spaces, one from the line and one from the tail
    {"D:\\Temp\\launch.exe /s", kTemp, " /s", "\"D:\\Temp\\sxe1A2.tmp\"  /s"},
    {"\"D:\\Temp\\launch.exe\" /s", kTemp, " /s", "\"D:\\Temp\\sxe1A2.tmp\"  /s"},
    // spaces in the folder
    {"\"D:\\My Files\\launch.exe\" /s /v", kMyFiles, " /s /v",
     "\"D:\\My Files\\sxe1A2.tmp\"  /s /v"},
    {"D:\\My Files\\launch.exe /s", kMyFiles, " Files\\launch.exe /s",
     "\"D:\\My Files\\sxe1A2.tmp\"  Files\\launch.exe /s"},
    // a quote ends an unquoted name just past it
    {"D:\\Temp\\la\"unch.exe /s", kTemp, "unch.exe /s", "\"D:\\Temp\\sxe1A2.tmp\" unch.exe /s"},
    {"\"D:\\Temp\\launch.exe\"/s", kTemp, "/s", "\"D:\\Temp\\sxe1A2.tmp\" /s"},
    // no closing quote: the whole line is the name
    {"\"D:\\Temp\\launch.exe /s", kTemp, "", "\"D:\\Temp\\sxe1A2.tmp\" "},
    // a tab is no separator, but stays in a tail
    {"D:\\Temp\\launch.exe\t/s", kTemp, "", "\"D:\\Temp\\sxe1A2.tmp\" "},
    {"\"D:\\Temp\\launch.exe\"\t/s", kTemp, "\t/s", "\"D:\\Temp\\sxe1A2.tmp\" \t/s"},
    {"D:\\Temp\\launch.exe   /s", kTemp, "   /s", "\"D:\\Temp\\sxe1A2.tmp\"    /s"},
    // a leading space: empty name, the whole line is the tail
    {" D:\\Temp\\launch.exe /s", kTemp, " D:\\Temp\\launch.exe /s",
     "\"D:\\Temp\\sxe1A2.tmp\"  D:\\Temp\\launch.exe /s"},
    {"\"D:\\Temp\\launch.exe\" /d \"D:\\My Files\" /s", kTemp, " /d \"D:\\My Files\" /s",
     "\"D:\\Temp\\sxe1A2.tmp\"  /d \"D:\\My Files\" /s"},
};

TEST(PayloadCommandLine, EveryExample)
{
    for (const CommandLineCase& c : kCases) {
        SCOPED_TRACE(c.launcherLine);
        const char* tail = FindArgumentTail(c.launcherLine);
        // The tail is a position inside the launcher's line, not a copy.
        EXPECT_EQ(tail, c.launcherLine + strlen(c.launcherLine) - strlen(c.tail));
        EXPECT_STREQ(tail, c.tail);

        char line[MAX_PATH];
        memset(line, 0xA5, sizeof line);
        ASSERT_TRUE(BuildPayloadCommandLine(c.payloadPath, tail, line));
        EXPECT_STREQ(line, c.payloadLine);
    }
}

// The buffer lies inside a larger one so that a byte written past its 260
// bytes shows.
struct GuardedLine {
    char bytes[MAX_PATH + 64];
    GuardedLine() { memset(bytes, 0xA5, sizeof bytes); }
    bool guardIntact() const
    {
        for (size_t i = MAX_PATH; i < sizeof bytes; ++i) {
            if ((unsigned char)bytes[i] != 0xA5) return false;
        }
        return true;
    }
};

TEST(PayloadCommandLine, PathAndTailOf256BytesFillTheBufferExactly)
{
    std::string path = "C:\\" + std::string(200, 'p');
    std::string tail = " " + std::string(256 - path.size() - 1, 't');
    GuardedLine line;
    ASSERT_TRUE(BuildPayloadCommandLine(path.c_str(), tail.c_str(), line.bytes));
    EXPECT_EQ(strlen(line.bytes), 259u);
    EXPECT_EQ(std::string(line.bytes), "\"" + path + "\" " + tail);
    EXPECT_TRUE(line.guardIntact());
}

TEST(PayloadCommandLine, OneByteMoreDoesNotFitAndNothingIsWrittenPastTheBuffer)
{
    struct Overlong {
        std::string path, tail;
    } cases[] = {
        {"C:\\" + std::string(200, 'p'), std::string(54, 't')},   // 257 together
        {"C:\\" + std::string(254, 'p'), ""},                     // path of 257, no tail
        {"C:\\" + std::string(256, 'p'), ""},                     // path of 259
        {"C:\\short.tmp", " " + std::string(5000, 't')},          // a long tail
    };
    for (const Overlong& c : cases) {
        SCOPED_TRACE(c.path.size() + c.tail.size());
        GuardedLine line;
        EXPECT_FALSE(BuildPayloadCommandLine(c.path.c_str(), c.tail.c_str(), line.bytes));
        EXPECT_STREQ(line.bytes, "");
        EXPECT_TRUE(line.guardIntact());
    }
}

}  // namespace
