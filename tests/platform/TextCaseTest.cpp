/*
 * Checks TextCase. lower and upper change only the ASCII letters, and equalFolded and foldedHash
 * must agree with comparing the lower-cased texts.
 */
#include <string>
#include <gtest/gtest.h>

#include "platform/TextCase.h"

using namespace tagwell;

TEST(TextCase, FoldsOnlyAsciiLettersAndKeepsOtherBytes)
{
    EXPECT_EQ(TextCase::lower("SimulatePLC.PHASED.Ramp1"), "simulateplc.phased.ramp1");
    EXPECT_EQ(TextCase::upper("{2c6f3b8e-51a4}"), "{2C6F3B8E-51A4}");
    // The bytes of a multi-byte character stay as they are.
    EXPECT_EQ(TextCase::lower("\xC3\x84RGER_Z"), "\xC3\x84rger_z");
    EXPECT_EQ(TextCase::upper("\xC3\xA4rger"), "\xC3\xA4RGER");
}

TEST(TextCase, FoldedComparisonAndHashAgreeWithLower)
{
    using namespace std::string_literals;
    struct Case { std::string a; std::string b; bool same; };
    // Zero bytes count as characters, so a\0b differs from a by length rather than ending at the
    // zero.
    const Case cases[] = {
        {"Group1", "GROUP1", true},
        {"Plant.Area1.Tag7", "plant.area1.tag7", true},
        {"", "", true},
        {"Group1", "Group12", false},
        {"Group1", "Group2", false},
        {"\xC3\x84rger", "\xC3\xA4rger", false},  // only A-Z fold
        {"a\0b"s, "A\0B"s, true},
        {"a\0b"s, "a"s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextCase::equalFolded(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(TextCase::equalFolded(c.a, c.b), TextCase::lower(c.a) == TextCase::lower(c.b)) << c.a;
        // The hash is checked only for matching pairs, since different texts may share a hash.
        if (c.same) {
            EXPECT_EQ(TextCase::foldedHash(c.a), TextCase::foldedHash(c.b)) << c.a;
        }
    }
}
