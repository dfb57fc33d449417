// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/boxes.h"

#include "program_state.h"
#include "screen_reader.h"

using namespace testkit;

namespace {

class KitBoxes : public HeadlessTest {};

// Direct-cell coordinates: column from 0, row from 1; screen column = x + 1.
TEST_F(KitBoxes, FillBoxKeepsForegroundAndCoversExactlyTheRectangle)
{
    // The low half of the attribute, Eh, has to survive: with background 7 a filled cell becomes a
    // space in 7Eh, that is 7E20h.
    textAttr = 0x1E;
    FillBox(2, 3, 5, 4, 7);
    // The loops go one cell beyond the rectangle on each side, so a fill that is too wide or too
    // high is caught.
    for (int y = 2; y <= 5; ++y)
        for (int x = 2; x <= 7; ++x) {
            const bool inside = y >= 3 && y <= 4 && x >= 3 && x <= 6;
            EXPECT_EQ(Cell(x, y), inside ? 0x7E20 : 0x0720) << x << "," << y;
        }
    EXPECT_EQ(textAttr, 0x1E);
}

TEST_F(KitBoxes, ColumnEightyReachesTheFirstCellOfTheNextRow)
{
    textAttr = 0x1E;
    // Column 80 counted from 0 is the cell after the last one of its row. Row 3 therefore ends in
    // the first cell of row 4, and row 4 in the first cell of row 5.
    FillBox(70, 3, 80, 4, 7);
    EXPECT_EQ(Attr(1, 3), 0x07);
    EXPECT_EQ(Attr(71, 3), 0x7E);
    EXPECT_EQ(Attr(80, 3), 0x7E);
    EXPECT_EQ(Attr(1, 4), 0x7E);
    EXPECT_EQ(Attr(1, 5), 0x7E);
    EXPECT_EQ(Attr(2, 5), 0x07);

    ShadeBox(1, 4, 80, 23, 1);
    EXPECT_EQ(Attr(1, 4), 0x7E) << "row 4 column 0 lies before the rectangle";
    // Only the background bits are compared, because row 5 still has the foreground of the earlier
    // fill and the rows below have the default one.
    for (int y = 5; y <= 24; ++y) EXPECT_EQ(Attr(1, y) & 0x70, 0x10) << y;
    EXPECT_EQ(Attr(1, 25), 0x07);
}

TEST_F(KitBoxes, ShadeBoxKeepsCharacterAndForegroundAndClearsBlink)
{
    // In 8F41h the top bit is blink and the next three are the background. Shading with 1 replaces
    // all four, which gives 1F41h.
    Cell(5, 2) = 0x8F41;   // blinking white on black 'A'
    Cell(6, 2) = 0x7E42;
    ShadeBox(4, 2, 5, 2, 1);
    EXPECT_EQ(Cell(5, 2), 0x1F41);
    EXPECT_EQ(Cell(6, 2), 0x1E42);

    Cell(5, 2) = 0x8F41;
    // Of 9, binary 1001, only the low three bits count as a background; the fourth would be blink.
    ShadeBox(4, 2, 5, 2, 9);
    EXPECT_EQ(Cell(5, 2), 0x1F41) << "background 9 is background 1";
}

TEST_F(KitBoxes, SaveAndRestoreGiveBackTheScreenExactly)
{
    FillWithPattern();
    const auto before = Screen();
    SavedRect saved{};
    SaveRect(10, 3, 60, 8, saved);   // 51 x 6, the largest the program saves
    EXPECT_EQ(saved[0], Cell(11, 3));
    EXPECT_EQ(saved[51], Cell(11, 4)) << "rows follow each other in the buffer";
    // The last cell has index 5 * 51 + 50 = 305.
    EXPECT_EQ(saved[305], Cell(61, 8));

    textAttr = 0x4F;
    // The whole screen is overwritten, so the restore has to bring back each cell of the
    // rectangle, and the cells beside it must keep 4Fh.
    FillBox(0, 1, 79, 25, 4);
    RestoreRect(10, 3, 60, 8, saved);
    for (int y = 3; y <= 8; ++y)
        for (int x = 11; x <= 61; ++x) EXPECT_EQ(Cell(x, y), before[(y - 1) * 80 + x - 1]) << x << "," << y;
    EXPECT_EQ(Attr(10, 3), 0x4F);
    EXPECT_EQ(Attr(62, 8), 0x4F);
}

TEST_F(KitBoxes, SaveRectNeverWritesPastItsBuffer)
{
    // The guard words lie behind the buffer and start as zero, so a save that runs over leaves
    // traces in them.
    struct Guarded {
        SavedRect saved;
        uint16_t after[64];
    } buffer{};
    FillWithPattern();
    // The full screen is 2000 cells, more than the buffer takes. Index 512 is still filled: 512 =
    // 6 * 80 + 32, which is row 7, column 33.
    SaveRect(0, 1, 79, 25, buffer.saved);
    EXPECT_EQ(buffer.saved[512], Cell(33, 7));
    for (uint16_t cell : buffer.after) EXPECT_EQ(cell, 0);
}

TEST_F(KitBoxes, RectanglesUseTheSegmentOfTheCurrentMode)
{
    SetBiosVideoMode(7);
    textAttr = 0x07;
    // This fill must reach mono memory although DetectVideo has not yet been called for mode 7.
    // DrawBox is tried only after that call.
    FillBox(0, 1, 1, 1, 7);
    EXPECT_EQ(Cell(1, 1, MonoSegment), 0x7720);
    EXPECT_EQ(Cell(1, 1, ColourSegment), 0x0720);
    ShadeBox(0, 1, 1, 1, 0);
    EXPECT_EQ(Cell(1, 1, MonoSegment), 0x0720);

    DetectVideo();
    EXPECT_EQ(videoSegment, MonoSegment);
    DrawBox('s', 's', 1, 1, 2, 2, 0x0F);
    EXPECT_EQ(Cell(1, 1, MonoSegment), 0x0FDA);
    EXPECT_EQ(Cell(1, 1, ColourSegment), 0x0720);

    // The order matters: mono has to be in force before this mode is set, or a segment that stays
    // could not be told from one that is chosen.
    SetBiosVideoMode(2);   // neither colour nor mono text: the segment stays
    DetectVideo();
    EXPECT_EQ(videoSegment, MonoSegment);
    SetBiosVideoMode(3);
    DetectVideo();
    EXPECT_EQ(videoSegment, ColourSegment);
}

struct BoxStyleCase {
    char horizontal, vertical;
    uint8_t line, side, topLeft, topRight, bottomLeft, bottomRight;
};

// The style letters work in either case, and 'x', which is neither style, gives the single side
// B3h. Each corner depends on both letters, so all four mixtures are tried.
TEST_F(KitBoxes, DrawBoxPicksLinesAndCornersFromBothStyles)
{
    const BoxStyleCase cases[] = {
        {'s', 'x', 0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9},
        {'D', 'x', 0xCD, 0xB3, 0xD5, 0xB8, 0xD4, 0xBE},
        {'S', 'd', 0xC4, 0xBA, 0xD6, 0xB7, 0xD3, 0xBD},
        {'d', 'D', 0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC},
    };
    DetectVideo();
    for (const auto& c : cases) {
        ResetConsole();
        // Width and height count the border: from column 10 and row 5, a box of 5 by 4 ends at
        // column 14 and row 8.
        DrawBox(c.horizontal, c.vertical, 10, 5, 5, 4, 0x1F);
        const std::string where = std::string{c.horizontal, '/', c.vertical};
        EXPECT_EQ(Cell(10, 5), 0x1F00 | c.topLeft) << where;
        EXPECT_EQ(Cell(14, 5), 0x1F00 | c.topRight) << where;
        EXPECT_EQ(Cell(10, 8), 0x1F00 | c.bottomLeft) << where;
        EXPECT_EQ(Cell(14, 8), 0x1F00 | c.bottomRight) << where;
        EXPECT_EQ(Text(5, 11, 13), std::string(3, static_cast<char>(c.line))) << where;
        EXPECT_EQ(Text(8, 11, 13), std::string(3, static_cast<char>(c.line))) << where;
        for (int y = 6; y <= 7; ++y) {
            EXPECT_EQ(Cell(10, y), 0x1F00 | c.side) << where;
            EXPECT_EQ(Cell(14, y), 0x1F00 | c.side) << where;
            EXPECT_EQ(Text(y, 11, 13), "   ") << "the inside is not touched";
        }
        EXPECT_EQ(Cell(15, 5), 0x0720);
        EXPECT_EQ(Cell(10, 9), 0x0720);
    }
}

TEST_F(KitBoxes, DrawBoxRefusesBadPlacementsAndStopsAtABadHeight)
{
    struct Refused {
        uint8_t x, y, width;
    };
    // Column 0 or 81, row 0 or 26, and a width below 2 or above 80 each leave the screen
    // untouched.
    const Refused refused[] = {{0, 5, 5}, {81, 5, 5}, {10, 0, 5}, {10, 26, 5}, {10, 5, 1}, {10, 5, 0}, {10, 5, 81}};
    DetectVideo();
    const auto blank = Screen();
    for (const auto& r : refused) {
        DrawBox('d', 'd', r.x, r.y, r.width, 4, 0x0F);
        EXPECT_EQ(Screen(), blank) << int(r.x) << "," << int(r.y) << " width " << int(r.width);
    }

    for (uint8_t height : {uint8_t{1}, uint8_t{0}, uint8_t{26}}) {
        ResetConsole();
        DrawBox('d', 'd', 10, 5, 5, height, 0x0F);
        auto expected = blank;
        // Row 5, column 10 is index 4 * 80 + 9, and the right corner lies four cells further. A
        // bad height is noticed only after these two are drawn.
        expected[4 * 80 + 9] = 0x0FC9;
        expected[4 * 80 + 13] = 0x0FBB;
        EXPECT_EQ(Screen(), expected) << "height " << int(height) << ": the top corners only";
    }
}

TEST_F(KitBoxes, DrawBoxAtTheScreenEdgeStaysInsideVideoMemory)
{
    DetectVideo();
    // Each number is within its own limit, so the box is not refused, though it would run to
    // column 159 and row 49.
    DrawBox('d', 'd', 80, 25, 80, 25, 0x0F);   // reaches far below the screen
    EXPECT_EQ(Cell(80, 25), 0x0FC9);
    EXPECT_EQ(Cell(80, 24), 0x0720);
}

TEST_F(KitBoxes, DrawFrameWritesThroughTheWindowInTheTextAttribute)
{
    textAttr = 0x1F;
    DrawFrame(1, 1, 2, 2);
    EXPECT_EQ(Text(1, 1, 3), "\xDA\xBF ");
    EXPECT_EQ(Text(2, 1, 3), "\xC0\xD9 ");
    EXPECT_EQ(Attr(1, 1), 0x1F);

    ResetConsole();
    SetWindow(2, 5, 80, 24);
    textAttr = 0x7F;
    // DrawFrame takes two opposite corners, not a width and height, and counts inside the window:
    // column 3, row 2 is column 4, row 6 of the screen when the window starts at 2, 5.
    DrawFrame(3, 2, 7, 5);
    EXPECT_EQ(Text(6, 4, 8), "\xDA\xC4\xC4\xC4\xBF");
    EXPECT_EQ(Text(7, 4, 8), "\xB3   \xB3");
    EXPECT_EQ(Text(8, 4, 8), "\xB3   \xB3");
    EXPECT_EQ(Text(9, 4, 8), "\xC0\xC4\xC4\xC4\xD9");
    EXPECT_EQ(Attr(8, 9), 0x7F);
    EXPECT_EQ(WhereX(), 8) << "cursor just right of the last corner";
    EXPECT_EQ(WhereY(), 5);
}

// Frames one column wide or one row high overlap themselves: which corner
// shows tells the order in which the parts were written.
TEST_F(KitBoxes, DrawFrameLaterPartsWinWhereTheyOverlap)
{
    // With left and right in one column, the right corners and side replace the left ones.
    DrawFrame(5, 1, 5, 3);
    EXPECT_EQ(Text(1, 5, 5), "\xBF");
    EXPECT_EQ(Text(2, 5, 5), "\xB3");
    EXPECT_EQ(Text(3, 5, 5), "\xD9");

    ResetConsole();
    DrawFrame(1, 1, 4, 1);
    EXPECT_EQ(Text(1, 1, 5), "\xC0\xC4\xC4\xD9 ") << "the bottom row is written over the top one";
    EXPECT_EQ(WhereX(), 5);
}

TEST_F(KitBoxes, CursorShapes)
{
    uint8_t start = 0, end = 0;
    HideCursor();
    GetCursorShape(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 0);

    SetCursorShape(3, 9);
    ShowCursor();
    GetCursorShape(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
}

}  // namespace
