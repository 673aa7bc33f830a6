/*
 * Looks up the test program's own resources through FindPayloadResource and compares pointer, size
 * and bytes with a table, including that a failed lookup leaves the caller's size alone.
 */
#include "launcher.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// The test program's own resources (package_resources_test.rc).
struct LookupCase {
    WORD id;
    const char* expected;  // null: not found
    // Leaves out the literal's closing NUL but counts the one inside: 7 + 1 + 5 + 2 = 15 for the
    // payload entry.
    size_t size;
};

const LookupCase kCases[] = {
    {INFLATER_RESOURCE_ID, "inflater-entry", 14},
    {PAYLOAD_RESOURCE_ID, "payload\0entry\x5A\xA5", 15},
    {3, nullptr, 0},   // only under another type
    {4, nullptr, 0},   // nowhere
    {0x7FFF, nullptr, 0},
};

TEST(FindPayloadResource, FindsOnlyNumberedType99Entries)
{
    for (const LookupCase& c : kCases) {
        // A marker value, so that a write to size during a failed lookup shows.
        DWORD size = 0xA5A5A5A5;
        const BYTE* data = FindPayloadResource(c.id, &size);
        if (c.expected == nullptr) {
            EXPECT_EQ(data, nullptr) << "id " << c.id;
            EXPECT_EQ(size, 0xA5A5A5A5u) << "id " << c.id << ": size out was touched";
        } else {
            // Must stop the test here, because the comparison below reads through data.
            ASSERT_NE(data, nullptr) << "id " << c.id;
            ASSERT_EQ(size, c.size) << "id " << c.id;
            EXPECT_EQ(Bytes(data, data + size), Bytes(c.expected, c.expected + c.size))
                << "id " << c.id;
        }
    }
}

TEST(FindPayloadResource, SizeOfTheLastEntryFoundSurvivesAnAbsentOne)
{
    DWORD size = 0;
    ASSERT_NE(FindPayloadResource(PAYLOAD_RESOURCE_ID, &size), nullptr);
    EXPECT_EQ(FindPayloadResource(3, &size), nullptr);
    // Still the payload entry's size, as the failed lookup for 3 wrote nothing.
    EXPECT_EQ(size, 15u);
}

TEST(FindPayloadResource, DataStaysValidAndIsTheSameOnEveryLookup)
{
    DWORD first = 0, second = 0;
    const BYTE* a = FindPayloadResource(INFLATER_RESOURCE_ID, &first);
    const BYTE* b = FindPayloadResource(INFLATER_RESOURCE_ID, &second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(first, second);
}

}  // namespace
