// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/boxes.h"

#include "platform/console/console.h"
#include "platform/console/video.h"

#include <algorithm>

uint16_t videoSegment = ColourSegment;

namespace {

constexpr uint8_t Blank = 0x20;
constexpr uint8_t ForegroundBits = 0x0F;
constexpr uint8_t BackgroundBits = 0x70;
constexpr int SavedRectCells = 513;

struct LineSet {
    uint8_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};

// Indexed by (double horizontal) + 2 * (double vertical).
constexpr LineSet boxLines[4] = {
    {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9},
    {0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE},
    {0xC4, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD},
    {0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC},
};

// The rectangle operations look at the mode on every call, so that they keep
// working on the right screen even if the mode changed after start-up.
uint16_t* RectCells()
{
    return VideoMemory(BiosVideoMode() == ColourTextMode ? ColourSegment : MonoSegment);
}

// Cell index of (x from 0, y from 1); deliberately unclipped, so column 80
// is the first cell of the next row.
int CellIndex(int x, int y) { return (y - 1) * ScreenColumns + x; }

bool OnScreen(int index) { return index >= 0 && index < ScreenCells; }

// Visits the cells of a box row by row, ending as soon as the next row would
// start at or beyond the box's last cell; cells off the screen are skipped.
template <typename Visit>
void WalkBox(int x1, int y1, int x2, int y2, Visit visit)
{
    const int last = CellIndex(x2, y2);
    int rowStart = CellIndex(x1, y1);
    do {
        const int first = std::max(rowStart, 0);
        const int end = std::min(rowStart + (x2 - x1), ScreenCells - 1);
        for (int i = first; i <= end; ++i) visit(i);
        rowStart += ScreenColumns;
    } while (rowStart < last);
}

// Visits the cells of a rectangle in SavedRect order with their buffer index,
// never past the buffer's end.
template <typename Visit>
void WalkSaved(int x1, int y1, int x2, int y2, Visit visit)
{
    int element = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            if (element == SavedRectCells) return;
            visit(CellIndex(x, y), element++);
        }
}

uint16_t MakeCell(uint8_t ch, uint8_t attribute) { return static_cast<uint16_t>(attribute << 8 | ch); }

void PutBoxCell(int x, int y, uint8_t ch, uint8_t attribute)
{
    const int index = CellIndex(x - 1, y);
    if (OnScreen(index)) VideoMemory(videoSegment)[index] = MakeCell(ch, attribute);
}

void WriteAt(int x, int y, uint8_t ch)
{
    GotoXY(x, y);
    WriteChar(ch);
}

void WriteRun(uint8_t ch, int count)
{
    for (int i = 0; i < count; ++i) WriteChar(ch);
}

void WriteColumn(int x, int y1, int y2, uint8_t ch)
{
    for (int y = y1; y <= y2; ++y) WriteAt(x, y, ch);
}

bool IsDouble(char style) { return style == 'D' || style == 'd'; }

}  // namespace

void DetectVideo()
{
    const uint8_t mode = BiosVideoMode();
    if (mode == ColourTextMode) videoSegment = ColourSegment;
    if (mode == MonoTextMode) videoSegment = MonoSegment;
}

void FillBox(int x1, int y1, int x2, int y2, int background)
{
    const uint8_t attribute = static_cast<uint8_t>(background * 16 + (textAttr & ForegroundBits));
    uint16_t* cells = RectCells();
    WalkBox(x1, y1, x2, y2, [&](int i) { cells[i] = MakeCell(Blank, attribute); });
}

void ShadeBox(int x1, int y1, int x2, int y2, int background)
{
    const uint8_t newBackground = static_cast<uint8_t>((background * 16) & BackgroundBits);
    uint16_t* cells = RectCells();
    WalkBox(x1, y1, x2, y2, [&](int i) {
        const uint8_t attribute = static_cast<uint8_t>(((cells[i] >> 8) & ForegroundBits) | newBackground);
        cells[i] = MakeCell(static_cast<uint8_t>(cells[i]), attribute);
    });
}

void SaveRect(int x1, int y1, int x2, int y2, SavedRect& buffer)
{
    const uint16_t* cells = RectCells();
    WalkSaved(x1, y1, x2, y2, [&](int i, int element) { buffer[element] = OnScreen(i) ? cells[i] : 0; });
}

void RestoreRect(int x1, int y1, int x2, int y2, const SavedRect& buffer)
{
    uint16_t* cells = RectCells();
    WalkSaved(x1, y1, x2, y2, [&](int i, int element) {
        if (OnScreen(i)) cells[i] = buffer[element];
    });
}

void DrawFrame(int x1, int y1, int x2, int y2)
{
    constexpr LineSet single = boxLines[0];
    WriteAt(x1, y1, single.topLeft);
    WriteRun(single.horizontal, x2 - x1 - 1);
    WriteAt(x1, y2, single.bottomLeft);
    WriteRun(single.horizontal, x2 - x1 - 1);
    WriteColumn(x1, y1 + 1, y2 - 1, single.vertical);
    WriteAt(x2, y1, single.topRight);
    WriteColumn(x2, y1 + 1, y2 - 1, single.vertical);
    WriteAt(x2, y2, single.bottomRight);
}

void DrawBox(char horizontalStyle, char verticalStyle, uint8_t x, uint8_t y, uint8_t width, uint8_t height,
             uint8_t attribute)
{
    // Unsigned byte arithmetic on purpose: 0 for x, y or width wraps to 255
    // and is refused along with everything too large.
    if (uint8_t(y - 1) > 24 || uint8_t(x - 1) > 79 || uint8_t(width - 2) > 78) return;
    const LineSet& lines = boxLines[IsDouble(horizontalStyle) + 2 * IsDouble(verticalStyle)];
    const int right = x + width - 1;
    const int bottom = y + height - 1;
    PutBoxCell(x, y, lines.topLeft, attribute);
    PutBoxCell(right, y, lines.topRight, attribute);
    if (uint8_t(height - 2) > 23) return;
    for (int row = y + 1; row < bottom; ++row) {
        PutBoxCell(x, row, lines.vertical, attribute);
        PutBoxCell(right, row, lines.vertical, attribute);
    }
    PutBoxCell(x, bottom, lines.bottomLeft, attribute);
    PutBoxCell(right, bottom, lines.bottomRight, attribute);
    for (int column = x + 1; column < right; ++column) {
        PutBoxCell(column, y, lines.horizontal, attribute);
        PutBoxCell(column, bottom, lines.horizontal, attribute);
    }
}

void ShowCursor() { SetCursorShape(6, 7); }

// A start line below the end line is how the BIOS is told to show no cursor.
void HideCursor() { SetCursorShape(1, 0); }



void SaveScreen(ScreenImage& image)
{
    const uint16_t* cells = RectCells();
    std::copy(cells, cells + ScreenCells, image);
}

void RestoreScreen(const ScreenImage& image)
{
    std::copy(image, image + ScreenCells, RectCells());
}
