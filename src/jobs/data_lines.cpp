// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/data_lines.h"

#include <bit>

namespace {

// Turns wrong bits into data line names, for a single byte or for a whole compare. NoteWrongLines
// folds each difference into a WrongLines, and CommonWrongLine draws the conclusion once all are
// in.
constexpr int DataLines = 8;

// "D0", "D0 and D5", "D0, D2 and D5".
std::string LineList(uint8_t bits)
{
    std::string list;
    int left = std::popcount(bits);
    for (int line = 0; line < DataLines; ++line) {
        if ((bits >> line & 1) == 0) continue;
        // left counts the names still to come: for 25h it is 3, 2, 1, which gives "D0, D2 and D5".
        if (!list.empty()) list += left == 1 ? " and " : ", ";
        list += "D" + std::to_string(line);
        --left;
    }
    return list;
}

}  // namespace

std::string WrongLinesWords(uint8_t meant, uint8_t read)
{
    // Meant 12h, read 34h: 24h is read high and 02h low, so "D2 and D5 read as 1, D1 read as 0".
    const auto readHigh = static_cast<uint8_t>(read & ~meant);
    const auto readLow = static_cast<uint8_t>(meant & ~read);
    std::string words;
    if (readHigh != 0) words = LineList(readHigh) + " read as 1";
    if (readLow != 0) words += (words.empty() ? "" : ", ") + LineList(readLow) + " read as 0";
    return words;
}

void NoteWrongLines(WrongLines& lines, uint8_t meant, uint8_t read)
{
    const auto wrong = static_cast<uint8_t>(meant ^ read);
    if (lines.differences++ == 0)
        lines.wrong = wrong;
    else if (wrong != lines.wrong)
        lines.sameBits = false;
    lines.readAnd &= read;
    lines.readOr |= read;
}

int CommonWrongLine(const WrongLines& lines, int& readAs)
{
    if (lines.differences < 2 || !lines.sameBits || std::popcount(lines.wrong) != 1) return -1;
    // Read as 1 in every difference, or as 0 in every one.
    const bool high = (lines.readAnd & lines.wrong) != 0;
    // Reads of 08h and 00h with D3 wrong leave readAnd 0 but readOr 08h: the level changed, so no
    // line is named.
    if (!high && (lines.readOr & lines.wrong) != 0) return -1;
    readAs = high ? 1 : 0;
    return std::countr_zero(lines.wrong);
}
