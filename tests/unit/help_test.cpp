// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/help.h"
#include "screen/boxes.h"

#include "screen/keys.h"

#include "program_state.h"
#include "screen_reader.h"

#include <algorithm>
#include <cstring>

using namespace testkit;

namespace {

// The screen at every key wait, and the key given back at each of them.
std::vector<std::vector<uint16_t>> waits;
std::vector<std::string> replies;

// Runs when the headless keyboard has no key left. It stores the screen first, so the number of
// stored screens is also the number of the current wait, and the reply for wait n is entry n - 1.
void AnswerWait()
{
    waits.push_back(Screen());
    // Without this check an unexpected wait would read past the end of the replies.
    if (waits.size() > replies.size()) {
        ADD_FAILURE() << "more key waits than replies";
        return;
    }
    HeadlessKeys(replies[waits.size() - 1]);
}


// Entry n - 1 is row n of the usage page. The second help page is checked against the same text
// through line numbers, so inserting or moving a line here means renumbering page2 too.
const char* const usageLines[24] = {
    "Usage : ROMUX <filename> <option>",
    "  Example",
    "        ROMUX                    ; For menu drive",
    "        ROMUX filename           ; Load binary file",
    "        ROMUX filename -h        ; Load intel hex format file",
    "        ROMUX filenaem -h nnnnn  ; nnnnn = offset address(Hex)",
    "        ROMUX filename -s        ; Load Motorola hex format file",
    "        ROMUX filename -e 100 -2 ; Load bin file,even byte,offset 100h, to LPT2",
    "",
    "  Option :",
    "        -b                       ; Binary file",
    "        -h                       ; Intel hex format file",
    "        -s                       ; Motorola hex format file (s19,s28)",
    "        -e                       ; Load only even byte (Binary file)",
    "        -o                       ; Load only odd byte (Binary file)",
    "        -v                       ; Verify while loading",
    "        -1,-2,-3                 ; LPT1,LPT2,LPT3",
    "        -?                       ; Help",
    "        nnnnn                    ; Offset address (hex number) no need \"-\"",
    "",
    "  if no option appear default :-",
    "     - Binary file Type",
    "     - All byte load",
    "     - LPT1 port",
};

class KitHelp : public HeadlessTest {
protected:
    void Reply(std::vector<std::string> keys)
    {
        // Indices into waits start at 0 again for each call under test, so Reply has to come
        // before it.
        waits.clear();
        replies = std::move(keys);
        SetHeadlessOutOfKeys(AnswerWait);
    }
};

// Checks a diagram of the 12 bits (most significant first, '1' up) drawn at
// window position (x, y) of a window whose top-left is screen (left, top).
void ExpectDiagram(const std::string& bits, int x, int y, int left = 1, int top = 1)
{
    // Window and screen both count from 1: column 5 in a window starting at screen column 2 is
    // screen column 6.
    const int sx = x + left - 1, sy = y + top - 1;
    // A frame 17 wide inside, a blank and a frame 9 wide inside make 31 characters, the width read
    // back below from sx - 2 to sx + 28.
    std::string rows[4] = {
        "\xDA" + std::string(17, '\xC4') + "\xBF" + " " + "\xDA" + std::string(9, '\xC4') + "\xBF",
        "\xB3" + std::string(17, ' ') + "\xB3" + " " + "\xB3" + std::string(9, ' ') + "\xB3",
        "",
        "\xC0" + std::string(17, '\xC4') + "\xD9" + " " + "\xC0" + std::string(9, '\xC4') + "\xD9",
    };
    rows[2] = rows[1];
    for (int bit = 0; bit < 12; ++bit) {
        // Positions are two columns apart. Bits 0 to 7 sit at 2 to 16 in the first frame; the
        // second frame's edge is at 20, so bits 8 to 11 sit at 22 to 28.
        const int column = bit < 8 ? 2 + 2 * bit : 22 + 2 * (bit - 8);   // from the left frame's edge
        // A set bit puts its block in the upper middle row, a clear one in the lower, and the
        // opposite place stays blank.
        rows[bits[static_cast<std::size_t>(bit)] == '1' ? 1 : 2][static_cast<std::size_t>(column)] = '\xDF';
    }
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(Text(sy - 1 + row, sx - 2, sx + 28), rows[row]) << "diagram row " << y - 1 + row << ", bits " << bits;
}

TEST_F(KitHelp, DiagramShowsTheTwelveLowBitsInTwoFrames)
{
    struct Case {
        uint16_t pattern;
        const char* bits;
    };
    // F000h must draw like 0 and FFFFh like 0FFFh, since the top four bits of the pattern have no
    // place in the diagram.
    const Case cases[] = {
        {0x04D5, "010011010101"},   // 2764
        {0x02AB, "001010101011"},   // 27010
        {0x0FFF, "111111111111"},
        {0x0000, "000000000000"},
        {0xF000, "000000000000"},
        {0xFFFF, "111111111111"},
    };
    for (const auto& c : cases) {
        ResetConsole();
        DrawTypeDiagram(c.pattern, 5, 2);
        ExpectDiagram(c.bits, 5, 2);
        EXPECT_EQ(WhereX(), 22);
        EXPECT_EQ(WhereY(), 4);
    }
}

TEST_F(KitHelp, UsagePageThenDiagramPage)
{
    // The pattern makes a cell that the usage page fails to clear show up as a difference.
    FillWithPattern();
    Reply({ExtendedKey(ScanF1)});
    ShowUsage();
    // There is a single wait, on the usage page. The diagram page is drawn after the key and left
    // standing on return, so it is taken from the live screen.
    ASSERT_EQ(waits.size(), 1u);
    const auto diagrams = Screen();

    // Text and Cell read the live screen, so a stored one is put back before it is examined.
    Show(waits[0]);
    for (int row = 1; row <= 24; ++row) {
        std::string expected = usageLines[row - 1];
        // Padding to 80 columns also requires the rest of the row to be blank.
        expected.resize(80, ' ');
        EXPECT_EQ(Text(row), expected) << "row " << row;
    }
    EXPECT_EQ(Text(25), std::string(80, ' '));

    Show(diagrams);
    ExpectDiagram("010011010101", 5, 2);
    ExpectDiagram("001010101011", 45, 8);
    EXPECT_EQ(Text(5, 4, 16), "2764   8x8 Kb");
    EXPECT_EQ(Text(11, 4, 17), "27128  16x8 Kb");
    EXPECT_EQ(Text(17, 4, 17), "27256  32x8 Kb");
    EXPECT_EQ(Text(5, 44, 57), "27512  64x8 Kb");
    EXPECT_EQ(Text(11, 44, 58), "27010  128x8 Kb");
    EXPECT_EQ(Text(1, 1, 2), "  ") << "the usage text is cleared";
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 20);
    EXPECT_EQ(HeadlessKeysLeft(), 0u) << "both bytes of the extended key are read";
}

TEST_F(KitHelp, HelpPagesFlipAndEscPutsTheScreenBack)
{
    const std::string PgUp = ExtendedKey(ScanPgUp), PgDn = ExtendedKey(ScanPgDn);
    FillWithPattern();
    // A window away from the top left corner shows that the help page is placed relative to it,
    // and gives borders that must stay untouched.
    SetWindow(2, 5, 80, 24);
    textAttr = 0x1E;
    GotoXY(7, 3);
    const auto before = Screen();
    // PgUp on page 1 and x change nothing, PgDn leads to page 2, and a second PgDn stays there.
    // The extended key's second byte equals Esc but must not close the help. PgUp then returns to
    // page 1, where the real Esc closes it.
    Reply({PgUp, "x", PgDn, PgDn, ExtendedKey(0x1B), PgUp, "\x1b"});
    ShowHelp();

    ASSERT_EQ(waits.size(), 7u);
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(textAttr, 0x1E);
    for (std::size_t i : {1u, 2u, 6u}) EXPECT_EQ(waits[i], waits[0]) << "wait " << i << " on page 1";
    for (std::size_t i : {4u, 5u}) EXPECT_EQ(waits[i], waits[3]) << "wait " << i << " on page 2";

    Show(waits[0]);
    ExpectDiagram("010011010101", 5, 2, 2, 5);
    ExpectDiagram("001010101011", 45, 8, 2, 5);
    EXPECT_EQ(Text(15, 45, 59), "27010  128x8 Kb");
    EXPECT_EQ(Text(23, 56, 71), "PgDn : Next page");
    // The high byte 1Eh is the attribute and the low byte 20h a blank.
    EXPECT_EQ(Cell(2, 5), 0x1E20) << "work area blanked in blue";
    EXPECT_EQ(Attr(57, 23), 0x1E);
    EXPECT_EQ(Cell(1, 5), before[4 * 80]) << "column 1 stays";
    EXPECT_EQ(Cell(80, 5), before[4 * 80 + 79]) << "column 80 stays";
    EXPECT_EQ(Cell(2, 24), before[23 * 80 + 1]) << "row 24 stays";

    // The usage text without its last example, blank lines, -? and offset lines.
    const int page2[19] = {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24};
    Show(waits[3]);
    for (int line = 1; line <= 19; ++line) {
        // page2 holds line numbers counted from 1, and its first line is shown on screen row 5.
        const std::string text = usageLines[page2[line - 1] - 1];
        const int column = line == 1 ? 4 : 2;
        // One cell more than the text is read, so leftover characters directly behind it are
        // noticed.
        EXPECT_EQ(Text(line + 4, column, column + static_cast<int>(text.size())), text + " ") << "line " << line;
    }
    EXPECT_EQ(Text(23, 51, 71), " PgUp : Previous page");
    EXPECT_EQ(Attr(4, 5), 0x1E);
}

// Each EPROM type's pattern, written out bit by bit, at its place on the page.
struct ShownDiagram {
    const char* bits;
    int x, y;
    const char* label;
};
const ShownDiagram shownDiagrams[] = {
    {"010011010101", 5, 2, "2764   8x8 Kb"},    // 04D5h
    {"001011010101", 5, 8, "27128  16x8 Kb"},   // 02D5h
    {"001010110101", 5, 14, "27256  32x8 Kb"},  // 02B5h
    {"001010101101", 45, 2, "27512  64x8 Kb"},  // 02ADh
    {"001010101011", 45, 8, "27010  128x8 Kb"}, // 02ABh
};

// Checks both frames and label of each type in a window at (left, top). A label starts one column
// left of the diagram's x and three rows below its y: for (5, 2) in a full-screen window that is
// column 4, row 5.
void ExpectAllDiagrams(int left, int top)
{
    for (const ShownDiagram& d : shownDiagrams) {
        SCOPED_TRACE(d.label);
        ExpectDiagram(d.bits, d.x, d.y, left, top);
        const int lx = d.x - 1 + left - 1, ly = d.y + 3 + top - 1;
        EXPECT_EQ(Text(ly, lx, lx + static_cast<int>(std::strlen(d.label)) - 1), d.label);
    }
}

TEST_F(KitHelp, BothPagesDrawEveryTypeWithItsOwnPattern)
{
    // ShowUsage leaves its diagrams on the screen and they can be read directly; ShowHelp restores
    // the old screen, so its page has to come from the stored wait.
    Reply({"x"});
    ShowUsage();
    ExpectAllDiagrams(1, 1);

    SetWindow(2, 5, 80, 24);
    Reply({"\x1b"});
    ShowHelp();
    ASSERT_EQ(waits.size(), 1u);
    Show(waits[0]);
    ExpectAllDiagrams(2, 5);
}

TEST_F(KitHelp, WholeScreenSaveAndRestoreFollowTheMode)
{
    // In mode 7 the text lies in the monochrome segment. Saving, clearing and restoring must all
    // work there, and the colour segment must still hold its blanks, 0720h.
    SetBiosVideoMode(7);
    FillWithPattern(MonoSegment);
    const auto before = Screen(1, ScreenRows, MonoSegment);
    ScreenImage image;
    SaveScreen(image);
    ClearScreen();
    RestoreScreen(image);
    EXPECT_EQ(Screen(1, ScreenRows, MonoSegment), before);
    EXPECT_EQ(Screen(1, ScreenRows, ColourSegment), std::vector<uint16_t>(ScreenCells, 0x0720));
}

}  // namespace
