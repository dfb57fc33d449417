// SPDX-License-Identifier: GPL-2.0-or-later
// The data lines a difference names, and the one line all differences of a
// compare share.
#include "jobs/data_lines.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Feeds pairs of the byte meant and the byte read to the functions that find wrong data lines,
// where bit n stands for line Dn. The first test checks the words for a single pair. The second
// gathers pairs in a WrongLines with NoteWrongLines and then asks CommonWrongLine for the line
// they share.
TEST(DataLinesTest, WordsNameEachWrongLineByTheLevelItReadAs)
{
    // A line is wrong where the two bytes differ: 08h read as 25h differs in 2Dh, so D0, D2 and D5
    // came back 1 and D3 came back 0. Lines read as 1 are named first.
    const struct {
        uint8_t meant, read;
        const char* words;
    } cases[] = {
        {0x22, 0x23, "D0 read as 1"},
        {0x08, 0x00, "D3 read as 0"},
        {0x00, 0x21, "D0 and D5 read as 1"},
        {0x08, 0x25, "D0, D2 and D5 read as 1, D3 read as 0"},
        {0x5A, 0x5A, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WrongLinesWords(c.meant, c.read), c.words) << int(c.meant);
}

TEST(DataLinesTest, OneLineIsCommonOnlyWhenEveryDifferenceHasItAloneWrongTheSameWay)
{
    using Pairs = std::vector<std::pair<uint8_t, uint8_t>>;  // meant, read
    const struct {
        const char* name;
        Pairs differences;
        // -1 when no line is common; readAs is then not compared.
        int line;
        int readAs;
    } cases[] = {
        {"D3 stuck at 1", {{0x00, 0x08}, {0x41, 0x49}, {0xF0, 0xF8}}, 3, 1},
        {"D7 stuck at 0", {{0x80, 0x00}, {0xFF, 0x7F}}, 7, 0},
        {"one difference tells nothing", {{0x00, 0x08}}, -1, 0},
        {"other bits wrong too", {{0x00, 0x08}, {0x00, 0x0C}}, -1, 0},
        {"two lines", {{0x00, 0x08}, {0x00, 0x04}}, -1, 0},
        {"the same line both ways", {{0x00, 0x08}, {0x08, 0x00}}, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WrongLines lines;
        for (const auto& [meant, read] : c.differences) NoteWrongLines(lines, meant, read);
        int readAs = -1;
        EXPECT_EQ(CommonWrongLine(lines, readAs), c.line);
        if (c.line >= 0) {
            EXPECT_EQ(readAs, c.readAs);
        }
    }
}

}  // namespace
