// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the screen the way the user sees it: cells of video memory, either
// live or as a snapshot taken at a key wait. Columns and rows count from 1.
#pragma once
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/video.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testkit {

inline int CellIndex(int x, int y) { return (y - 1) * ScreenColumns + (x - 1); }

inline std::string TextOf(const uint16_t* cells, int y, int x1, int x2)
{
    std::string text;
    for (int x = x1; x <= x2; ++x) text.push_back(static_cast<char>(cells[CellIndex(x, y)] & 0xFF));
    return text;
}

// Live video memory of the given segment (colour unless told).
inline uint16_t& Cell(int x, int y, uint16_t segment = ColourSegment)
{
    return VideoMemory(segment)[CellIndex(x, y)];
}
inline char Char(int x, int y) { return static_cast<char>(Cell(x, y) & 0xFF); }
inline uint8_t Attr(int x, int y) { return static_cast<uint8_t>(Cell(x, y) >> 8); }
// Characters of row y, columns x1 to x2.
inline std::string Text(int y, int x1 = 1, int x2 = ScreenColumns)
{
    return TextOf(VideoMemory(ColourSegment), y, x1, x2);
}
// The same without the blanks at its end: what a row "says".
inline std::string Row(int y, int x1 = 1, int x2 = ScreenColumns)
{
    std::string text = Text(y, x1, x2);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}
// Cells of rows firstRow to lastRow.
inline std::vector<uint16_t> Screen(int firstRow = 1, int lastRow = ScreenRows, uint16_t segment = ColourSegment)
{
    const uint16_t* cells = VideoMemory(segment);
    return {cells + CellIndex(1, firstRow), cells + CellIndex(1, lastRow + 1)};
}
inline void Show(const std::vector<uint16_t>& cells, uint16_t segment = ColourSegment)
{
    std::copy(cells.begin(), cells.end(), VideoMemory(segment));
}
// Every cell different, so that a misplaced copy shows.
inline void FillWithPattern(uint16_t segment = ColourSegment)
{
    uint16_t* cells = VideoMemory(segment);
    for (int i = 0; i < ScreenCells; ++i) cells[i] = static_cast<uint16_t>((i * 7 + 0x1234) & 0xFFFF);
}

// "" when the screens are the same, else the first cell that differs.
inline std::string ScreenDiff(const std::vector<uint16_t>& got, const std::vector<uint16_t>& expected)
{
    for (size_t i = 0; i < got.size() && i < expected.size(); ++i)
        if (got[i] != expected[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "column %zu row %zu: %04X, expected %04X", i % ScreenColumns + 1,
                          i / ScreenColumns + 1, got[i], expected[i]);
            return text;
        }
    return "";
}

// The screen as a key wait found it.
struct Shot {
    std::vector<uint16_t> cells;
    int bells = 0;
    int cursorX = 0;
    int cursorY = 0;

    uint16_t Cell(int x, int y) const { return cells[static_cast<size_t>(CellIndex(x, y))]; }
    char Char(int x, int y) const { return static_cast<char>(Cell(x, y) & 0xFF); }
    uint8_t Attr(int x, int y) const { return static_cast<uint8_t>(Cell(x, y) >> 8); }
    std::string Text(int y, int x1 = 1, int x2 = ScreenColumns) const { return TextOf(cells.data(), y, x1, x2); }
};

// Takes the bells sounded since the last look.
inline Shot TakeShot()
{
    Shot shot;
    shot.cells = Screen();
    shot.bells = HeadlessBellsTaken();
    shot.cursorX = WindowLeft() + WhereX() - 1;
    shot.cursorY = WindowTop() + WhereY() - 1;
    return shot;
}

}  // namespace testkit
