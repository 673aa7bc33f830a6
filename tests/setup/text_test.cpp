// The setup's fixed path buffers: what fits is appended with its terminating
// zero; what does not leaves the buffer, and every byte after it, alone.
#include "setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(AppendText, FillsABufferUpToItsLastByteAndNeverBeyond)
{
    const DWORD capacity = 8;
    struct Case {
        const char* start;
        const char* added;
        bool fits;
    };
    const Case cases[] = {
        {"", "", true},
        {"", "abcdefg", true},  // seven characters and the zero fill it
        {"abc", "defg", true},
        {"abcdefg", "", true},
        {"", "abcdefgh", false},  // no room left for the zero
        {"abcdefg", "h", false},
        {"abc", "a path far too long", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.added);
        char buffer[capacity + 4];
        memset(buffer, '#', sizeof buffer);
        strcpy(buffer, c.start);
        EXPECT_EQ(AppendText(buffer, capacity, c.added), c.fits);
        EXPECT_EQ(std::string(buffer), c.fits ? std::string(c.start) + c.added : c.start);
        EXPECT_EQ(std::string(buffer + capacity, 4), "####");
    }
}
