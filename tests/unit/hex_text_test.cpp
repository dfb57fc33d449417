// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/hex_text.h"

#include <gtest/gtest.h>

namespace {

struct ReaderCase {
    const char* text;
    uint32_t longValue;
    uint16_t wordValue;
};

// The two readers side by side: HexToLong counts every character, HexToWord
// skips the foreign ones.
const ReaderCase readerCases[] = {
    {"", 0, 0},
    {"fff", 0xFFF, 0xFFF},
    {"abc", 0xABC, 0xABC},
    {"G", 0x10, 0},
    {"1G", 0x20, 1},
    {"z", 0x23, 0},
    {" 10", 0xE910, 0x10},
    {"10 ", 0x1E9, 0x10},
    {"-1", 0xF61, 1},
    {"12345", 0x12345, 0x2345},
    {"FFFFFF", 0xFFFFFF, 0xFFFF},
    {"aBcDeF", 0xABCDEF, 0xCDEF},
};

TEST(HexText, ReadersAgreeWithTheirRules)
{
    for (const ReaderCase& c : readerCases) {
        int32_t value = -7;
        HexToLong(c.text, value);
        EXPECT_EQ(static_cast<uint32_t>(value), c.longValue) << "HexToLong \"" << c.text << '"';
        EXPECT_EQ(HexToWord(c.text), c.wordValue) << "HexToWord \"" << c.text << '"';
    }
}

TEST(HexText, HexToLongKeepsCallersTextAndWraps)
{
    std::string text = "abc";
    int32_t value = 0;
    HexToLong(text, value);
    EXPECT_EQ(text, "abc");
    // Six digit values of 255 stay below 2^31; nine wrap modulo 2^32.
    std::string worst(6, '\xFF');
    HexToLong(worst, value);
    EXPECT_GT(value, 0);
    HexToLong("123456789", value);
    EXPECT_EQ(static_cast<uint32_t>(value), 0x23456789u);
}

TEST(HexText, FixedWidthOutput)
{
    EXPECT_EQ(ByteToHex(0), "00");
    EXPECT_EQ(ByteToHex(171), "AB");
    EXPECT_EQ(ByteToHex(0x0F), "0F");
    EXPECT_EQ(WordToHex(255), "00FF");
    EXPECT_EQ(WordToHex(0xBEEF), "BEEF");
    EXPECT_EQ(HexNumberText(0x3FFFF, 5), "3FFFFh");
    EXPECT_EQ(HexNumberText(0x1234, 5), "01234h");
    EXPECT_EQ(HexNumberText(0xAB, 2), "ABh");

    const std::pair<int32_t, const char*> addresses[] = {
        {0, " 0000"},      {0xABC, " 0ABC"},   {0xFFFF, " FFFF"}, {0x10000, "10000"},
        {0x12345, "12345"}, {0x1FFFF, "1FFFF"}, {0x23456, "13456"}, {-1, " FFFF"},
    };
    for (const auto& [value, expected] : addresses) {
        std::string text = "junk";
        AddressText(value, text);
        EXPECT_EQ(text, expected) << std::hex << value;
    }
}

TEST(HexText, UpperCaseTouchesOnlyAsciiLetters)
{
    std::string text = "az09-{}`@ \x80\xE1\xFF" "Zq";
    UpperCaseText(text);
    EXPECT_EQ(text, "AZ09-{}`@ \x80\xE1\xFF" "ZQ");
    std::string empty;
    UpperCaseText(empty);
    EXPECT_TRUE(empty.empty());
}

}  // namespace
