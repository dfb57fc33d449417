// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/board_port.h"
#include "fixtures.h"

#include "screen/boxes.h"
#include "tools/dump.h"

#include <cstdio>

using namespace testkit;

namespace {

// Draws pages of the board's memory on the headless screen and compares cells, cursor, beeps, port
// traffic and the board's file with values worked out from the layout. The DumpScreen tests call
// ShowDump directly, while the DumpEditor tests pass a start address and a key script through Edit
// to EditMemory. What they check is the state in which the editor asked for a key beyond the
// script, or had ended on Esc. Screen positions count from 1, but the cursor is given within the
// editor's window, whose column 8 and row 1 are screen column 9 and row 7.
constexpr int HeaderRow = 5;
constexpr int FirstDataRow = 7;
constexpr uint8_t AddressAttr = 0x17;  // light grey on blue
constexpr uint8_t HexAttr = 0x13;      // cyan on blue
constexpr uint8_t CharAttr = 0x1E;     // yellow on blue

std::string Hex2(unsigned v)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", v & 0xFF);
    return text;
}

// The address column: "1" from 10000h up, then four digits with leading zeros.
std::string AddressColumn(int32_t address)
{
    // Room for the leading character, four digits and the terminator; the mask below keeps the
    // number to four digits.
    char text[6];
    std::snprintf(text, sizeof text, "%c%04X", address > 0xFFFF ? '1' : ' ', static_cast<unsigned>(address & 0xFFFF));
    return text;
}

// One data row as it stands on screen columns 1 to 80, built from the column
// positions of the layout rather than from the drawing sequence.
std::string ExpectedRow(int32_t rowStart, const std::vector<uint8_t>& ram)
{
    // Indexes are one less than screen columns: the address at index 2 starts in column 3.
    std::string row(80, ' ');
    row.replace(2, 5, AddressColumn(rowStart));
    for (int i = 0; i < 16; ++i) {
        const uint8_t v = ram[static_cast<size_t>(rowStart + i)];
        // Screen column of the high digit. The dash in column 33 pushes the second half two
        // columns on: byte 7 is at 30, byte 8 at 35.
        const int high = i < 8 ? 9 + 3 * i : 11 + 3 * i;
        row.replace(static_cast<size_t>(high - 1), 2, Hex2(v));
        // 7Fh still counts as a character to show; 80h is the first value above the range that
        // becomes a dot.
        row[static_cast<size_t>(62 + i - 1)] = v >= 0x20 && v <= 0x7F ? static_cast<char>(v) : '.';
    }
    row[32] = '-';
    return row;
}

class DumpScreen : public MenuScreenTest {};

TEST_F(DumpScreen, DrawsHeaderRowsAndCharacterRuleInTheirColours)
{
    // Values at and beyond the limits of the character rule: 20h and 7Fh are shown as they are,
    // 00h, 0Dh, 80h and FFh as dots.
    Poke(0x10000, {0x41, 0x7F, 0x20, 0x00, 0x0D, 0x80, 0xFF});
    ShowDump(0x10000);
    EXPECT_EQ(Text(HeaderRow, 2, 71),
              "       0  1  2  3  4  5  6  7  - 8  9  A  B  C  D  E  F         ASCII ");
    EXPECT_EQ(Text(HeaderRow + 1, 2, 80), std::string(78, '-') + " ");
    EXPECT_EQ(Attr(9, HeaderRow), CharAttr);

    const auto ram = BoardFile();
    for (int r = 0; r < 16; ++r)
        EXPECT_EQ(Text(FirstDataRow + r, 1, 80), ExpectedRow(0x10000 + 16 * r, ram)) << "row " << r + 1;
    EXPECT_EQ(Text(FirstDataRow, 62, 68), std::string("A\x7F ....", 7));

    EXPECT_EQ(Attr(2, FirstDataRow), AddressAttr);
    EXPECT_EQ(Attr(3, FirstDataRow), AddressAttr);
    EXPECT_EQ(Attr(9, FirstDataRow), HexAttr);
    EXPECT_EQ(Attr(33, FirstDataRow), HexAttr);
    // Column 59 lies between the last hex byte, which ends in 57, and the first character in 62;
    // it already has the character colour.
    EXPECT_EQ(Attr(59, FirstDataRow), CharAttr);
    EXPECT_EQ(Attr(77, FirstDataRow), CharAttr);
    // Drawing a page reads each of its 256 bytes once.
    EXPECT_EQ(BytesRead(), 256);
}

TEST_F(DumpScreen, AlignsToThePageAndWrapsAtTheTopOfMemory)
{
    // The page is the address with its low eight bits cleared, after wrapping at 20000h: 2ABCDh
    // becomes 0ABCDh and shows page 0AB00h.
    struct Case {
        int32_t address, page;
        const char* firstRow;
    } cases[] = {
        {0x12345, 0x12300, "12300"}, {0x2ABCD, 0x0AB00, " AB00"}, {0, 0, " 0000"}, {0x1FFFF, 0x1FF00, "1FF00"},
    };
    for (const Case& c : cases) {
        ShowDump(c.address);
        EXPECT_EQ(viewAddress, c.page) << std::hex << c.address;
        EXPECT_EQ(Text(FirstDataRow, 3, 7), c.firstRow) << std::hex << c.address;
        // Leaves the work-area window for the caller.
        EXPECT_EQ(WindowLeft(), 2);
        EXPECT_EQ(WindowTop(), 5);
        EXPECT_EQ(WindowRight(), 80);
    }
}

// The editor, driven by keys; the cursor is looked at when the script runs out.
class DumpEditor : public MenuScreenTest {
protected:
    // Runs the editor from start on the given keys. ended is true when EditMemory returned by
    // itself and false when it was still waiting for a key as the script ran out.
    void Edit(int32_t start, const std::string& keys)
    {
        viewAddress = start;
        textAttr = 0x1E;  // as the main menu leaves it
        ended = RunWithKeys(keys, [] { EditMemory(); });
    }
    int Column() const { return WhereX(); }
    // The cursor's row in the current window, unlike Row(y), which reads a screen line as text.
    int Row() const { return WhereY(); }
    bool ended = false;
};

TEST_F(DumpEditor, SetsUpItsScreenAndShowsThePageFromViewAddress)
{
    Edit(0x1000, "");
    EXPECT_FALSE(ended);
    // The last four glyphs are the left, up, down and right arrows of the PC character set.
    EXPECT_EQ(Text(24, 3, 78), std::string(" Alt-A : Go to address  PgUp  PgDn  Home  End  ^Home  ^End   Esc   ") +
                                   "\x1B\x18\x19\x1A     ");
    EXPECT_EQ(Attr(3, 24), 0x7E);
    EXPECT_EQ(static_cast<uint8_t>(Char(1, 4)), 0xDA);  // frame corner
    EXPECT_EQ(Text(FirstDataRow, 3, 7), " 1000");
    EXPECT_EQ(Text(FirstDataRow + 15, 3, 7), " 10F0");
    EXPECT_EQ(Attr(9, FirstDataRow), HexAttr);
    EXPECT_EQ(Column(), 8);
    EXPECT_EQ(Row(), 1);
}

TEST_F(DumpEditor, FrameTakesTheCallersColoursBrightAndHeaderTheNormalOnes)
{
    viewAddress = 0;
    // A colour without the bright bit shows where it is added: the corner becomes 2Bh, still on
    // green, while the frame cell at column 40 has the blue background and reads 1Bh. With the
    // menu's 1Eh, already bright, the added bit would not show.
    textAttr = 0x23;  // cyan on green, not bright
    RunWithKeys("", [] { EditMemory(); });
    EXPECT_EQ(Attr(1, 4), 0x2B) << "the one frame cell that no shading reaches";
    EXPECT_EQ(static_cast<uint8_t>(Char(1, 4)), 0xDA);
    EXPECT_EQ(Attr(40, 4), 0x1B);
    EXPECT_EQ(Attr(9, HeaderRow), 0x17) << "normal grey, on the blue of the dump area";
    EXPECT_EQ(Attr(9, HeaderRow + 1), 0x17);
}

TEST_F(DumpEditor, GoToAddressBoxAsLaidOut)
{
    // Without Enter the box stays open, so its frame, shadow and input can be looked at.
    Edit(0x1200, KeyOf(ScanAltA) + "12");
    struct Corner {
        int x, y;
        uint8_t glyph;
    } corners[] = {{25, 11, 0xDA}, {45, 11, 0xBF}, {25, 13, 0xC0}, {45, 13, 0xD9}};
    for (const Corner& c : corners) {
        EXPECT_EQ(static_cast<uint8_t>(Char(c.x, c.y)), c.glyph) << c.x << "," << c.y;
        EXPECT_EQ(Attr(c.x, c.y), 0x7F) << c.x << "," << c.y;
    }
    // The upper four bits of an attribute are the background: 7 is grey, 0 the black shadow, 1 the
    // blue of the dump.
    EXPECT_EQ(Attr(24, 12) >> 4, 7) << "grey margin left of the frame";
    EXPECT_EQ(Attr(46, 12) >> 4, 7) << "grey margin right of the frame";
    for (auto [x, y] : {std::pair{47, 12}, {48, 13}, {25, 14}, {48, 14}})
        EXPECT_EQ(Attr(x, y) >> 4, 0) << "shadow at " << x << "," << y;
    EXPECT_EQ(Attr(23, 12) >> 4, 1) << "dump left of the box";
    EXPECT_EQ(Attr(24, 14) >> 4, 1) << "no shadow below the left edge";
    EXPECT_EQ(Text(12, 27, 38), "ADDRESS : 12");
    EXPECT_EQ(Attr(27, 12), 0x7E);
    // One past the typed text, which ends in screen column 38: screen column 39 is window column
    // 38.
    EXPECT_EQ(Column(), 38);
    EXPECT_EQ(Row(), 6);
}

TEST_F(DumpEditor, MovesTheCursorWithinThePageAndBeepsAtItsEdges)
{
    const std::string left = KeyOf(ScanLeft), right = KeyOf(ScanRight);
    struct Case {
        const char* name;
        std::string keys;
        // Byte i of a row has its cursor at column 8 + 3i up to byte 7 and 10 + 3i from byte 8, so
        // bytes 7, 8 and 15 are at 29, 34 and 55.
        int column, row, beeps;
    } cases[] = {
        {"left on byte 0", left, 8, 1, 1},
        {"right to byte 7", Keys(ScanRight, 7), 29, 1, 0},
        {"byte 7 to byte 8", Keys(ScanRight, 8), 34, 1, 0},
        {"byte 8 back to byte 7", Keys(ScanRight, 8) + left, 29, 1, 0},
        {"left inside a row goes back a whole byte", Keys(ScanRight, 3) + Keys(ScanLeft, 2), 11, 1, 0},
        {"right on byte 15", KeyOf(ScanEnd) + right, 55, 1, 1},
        {"up on row 1", KeyOf(ScanUp), 8, 1, 1},
        {"down on row 16", KeyOf(ScanCtrlEnd) + KeyOf(ScanDown), 55, 16, 1},
        {"no wrap at a row end", KeyOf(ScanDown) + KeyOf(ScanEnd) + right + right, 55, 2, 2},
        {"home keeps the row", Keys(ScanDown, 3) + KeyOf(ScanEnd) + KeyOf(ScanHome), 8, 4, 0},
        {"ctrl+home", KeyOf(ScanCtrlEnd) + KeyOf(ScanCtrlHome), 8, 1, 0},
        {"unknown keys do nothing", ExtendedKey(ScanF1) + KeyOf(ScanRight), 11, 1, 0},
    };
    for (const Case& c : cases) {
        // Taking the count clears it, so beeps of an earlier case are not added to this one.
        HeadlessBellsTaken();
        Edit(0x1000, c.keys);
        EXPECT_EQ(Column(), c.column) << c.name;
        EXPECT_EQ(Row(), c.row) << c.name;
        EXPECT_EQ(HeadlessBellsTaken(), c.beeps) << c.name;
        EXPECT_EQ(viewAddress, 0x1000) << c.name;
    }
}

TEST_F(DumpEditor, ChangesPagesWithinMemoryAndKeepsTheCursor)
{
    // The editor takes its start as it is, not rounded to 100h: 80h stays 80h. Page Up beeps when
    // less than 100h lies below. Page Down stops at 1FF00h, the last start with 256 bytes left:
    // from 1FE80h it would reach 1FF80h and is held back.
    struct Case {
        const char* name;
        int32_t start;
        std::string keys;
        int32_t page;
        int beeps;
        long bytesRead;  // after the first page
    } cases[] = {
        {"pgup on page 0", 0, KeyOf(ScanPgUp), 0, 1, 0},
        {"pgup below 100h", 0x80, KeyOf(ScanPgUp), 0x80, 1, 0},
        {"pgup from page 100h", 0x100, KeyOf(ScanPgUp), 0, 0, 256},
        {"pgup", 0x1200, KeyOf(ScanPgUp), 0x1100, 0, 256},
        {"pgdn to the last page", 0x1FE80, KeyOf(ScanPgDn), 0x1FF00, 0, 256},
        {"pgdn on the last page", 0x1FF00, KeyOf(ScanPgDn), 0x1FF00, 0, 0},
        {"start above the last page", 0x1FF80, "", 0x1FF00, 0, 0},
    };
    for (const Case& c : cases) {
        HeadlessBellsTaken();
        ForgetTraffic();
        // Puts the cursor on the last byte of row 3 first, so that a page change which moved it
        // would show.
        Edit(c.start, Keys(ScanDown, 2) + KeyOf(ScanEnd) + c.keys);
        EXPECT_EQ(viewAddress, c.page) << c.name;
        EXPECT_EQ(HeadlessBellsTaken(), c.beeps) << c.name;
        EXPECT_EQ(BytesRead(), 256 + c.bytesRead) << c.name;
        EXPECT_EQ(Text(FirstDataRow, 3, 7), AddressColumn(c.page)) << c.name;
        EXPECT_EQ(Column(), 55) << c.name;
        EXPECT_EQ(Row(), 3) << c.name;
    }
}

TEST_F(DumpEditor, GoesToAnAddressOnOrOffThePage)
{
    const std::string altA = KeyOf(ScanAltA);
    struct Case {
        // An address on the page only moves the cursor: 1234h on page 1200h is offset 34h, row 4
        // and byte 4, column 8 + 12 = 20. One off the page starts a new page at its own row of 16,
        // 1230h, unless that is beyond 1FF00h: 1FFF7h gives page 1FF00h, row 16. An address above
        // memory goes to the start of the last row.
        int32_t start;
        const char* typed;
        int32_t page;
        int row, column;
        long bytesRead;
    } cases[] = {
        {0x1200, "1234", 0x1200, 4, 20, 0},
        {0x1000, "1234", 0x1230, 1, 20, 256},
        {0x0000, "1fff7", 0x1FF00, 16, 29, 256},
        {0x0000, "30000", 0x1FF00, 16, 8, 256},
        {0x0000, "", 0x0000, 1, 8, 0},
        {0x1FF00, "1ff1c", 0x1FF00, 2, 46, 0},
    };
    for (const Case& c : cases) {
        ForgetTraffic();
        Edit(c.start, altA + c.typed + "\r");
        EXPECT_EQ(viewAddress, c.page) << c.typed;
        EXPECT_EQ(Row(), c.row) << c.typed;
        EXPECT_EQ(Column(), c.column) << c.typed;
        EXPECT_EQ(BytesRead(), 256 + c.bytesRead) << c.typed;
        uint8_t start = 0, end = 0;
        GetCursorShape(start, end);
        EXPECT_EQ(start, 1) << c.typed;
        EXPECT_EQ(end, 12) << c.typed;
    }
}

TEST_F(DumpEditor, GoToAddressOnThePageRestoresTheScreenUnderTheBox)
{
    Edit(0x1200, "");
    const auto before = Screen();
    Edit(0x1200, KeyOf(ScanAltA));  // the box waits for the address
    // Proves that the box had changed the screen; without it the last comparison could pass with
    // no box drawn.
    EXPECT_NE(ScreenDiff(Screen(), before), "");
    EXPECT_NE(Text(12, 27, 36).find("ADDRESS :"), std::string::npos);
    Edit(0x1200, KeyOf(ScanAltA) + "1234\r");
    EXPECT_EQ(ScreenDiff(Screen(), before), "");
}

TEST_F(DumpEditor, EscInTheAddressBoxLeavesPageAndCursor)
{
    // A shape unlike the block's 1 to 12, so a cursor left as a block after Esc would be noticed.
    initialCursorStart = 6;
    initialCursorEnd = 7;
    // The same moves without the box give the screen that Esc must bring back.
    Edit(0x1200, Keys(ScanDown, 2) + KeyOf(ScanRight));
    const auto before = Screen();
    ForgetTraffic();
    Edit(0x1200, Keys(ScanDown, 2) + KeyOf(ScanRight) + KeyOf(ScanAltA) + "12\x1B");
    EXPECT_EQ(ScreenDiff(Screen(), before), "");
    EXPECT_EQ(Column(), 11);
    EXPECT_EQ(Row(), 3);
    EXPECT_EQ(viewAddress, 0x1200);
    uint8_t start = 0, end = 0;
    GetCursorShape(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
}

TEST_F(DumpEditor, TheBlockCursorLastsUntilTheNextKey)
{
    initialCursorStart = 11;
    initialCursorEnd = 12;
    // The jump sets the block cursor; the key after it must bring back the initial shape.
    Edit(0, KeyOf(ScanAltA) + "10\r" + KeyOf(ScanRight));
    uint8_t start = 0, end = 0;
    GetCursorShape(start, end);
    EXPECT_EQ(start, 11);
    EXPECT_EQ(end, 12);
}

TEST_F(DumpEditor, TypedByteGoesToTheBoardAtOnce)
{
    // One row down and three bytes right of 1000h is 1013h. No key follows the second digit, so
    // the write cannot have waited for one.
    Edit(0x1000, KeyOf(ScanDown) + Keys(ScanRight, 3) + "ab");
    EXPECT_FALSE(ended);
    const auto ram = BoardFile();
    EXPECT_EQ(ram[0x1013], 0xAB);
    // A write that also reached a wrong address would show as a break in the board's starting
    // pattern.
    for (size_t a = 0; a < ram.size(); ++a)
        if (a != 0x1013 && ram[a] != Pattern(static_cast<int32_t>(a))) ADD_FAILURE() << "changed " << std::hex << a;
    // Row 2 is screen row 8; byte 3's digits at columns 18 and 19.
    EXPECT_EQ(Text(8, 18, 19), "AB");
    EXPECT_EQ(Attr(18, 8), 0x1E);
    // Byte 3's character is in column 62 + 3; ABh is above 7Fh and so a dot.
    EXPECT_EQ(Char(65, 8), '.');
    // The cursor has gone on to byte 4, at 8 + 3 * 4.
    EXPECT_EQ(Column(), 20);
    EXPECT_EQ(Row(), 2);
}

TEST_F(DumpEditor, ByteEntryKeys)
{
    // The first digit opens an entry, and keys are treated differently inside it: x and Up after
    // the 4 beep and leave it open, so the 1 completes 41h. A g with no entry open is passed over
    // silently.
    struct Case {
        const char* name;
        std::string keys;
        int32_t address;
        int value;  // -1: nothing written
        bool editorEnded;
        int beeps;
        int column, row;
    } cases[] = {
        {"backspace retypes the first digit", "4\b12", 0x1000, 0x12, false, 0, 11, 1},
        {"backspace before a digit does nothing", "4\b\b12", 0x1000, 0x12, false, 0, 11, 1},
        {"esc writes nothing and ends", "4\x1B", 0x1000, -1, true, 0, 0, 0},
        {"esc as first key ends", "\x1B", 0x1000, -1, true, 0, 0, 0},
        {"other keys beep", "4x" + KeyOf(ScanUp) + "1", 0x1000, 0x41, false, 2, 11, 1},
        {"a non-digit first key is ignored", "g", 0x1000, -1, false, 0, 8, 1},
        {"byte 7 goes on to byte 8", Keys(ScanRight, 7) + "7f", 0x1007, 0x7F, false, 0, 34, 1},
        {"row end goes to the next row", KeyOf(ScanEnd) + "00", 0x100F, 0x00, false, 0, 8, 2},
        {"the last byte keeps the cursor", KeyOf(ScanCtrlEnd) + "C3", 0x10FF, 0xC3, false, 0, 55, 16},
    };
    for (const Case& c : cases) {
        // Starts each case from a new board. Several cases use 1000h, and the Esc cases would
        // otherwise find the 12h written before them instead of the pattern.
        TearDown();
        SetUp();
        HeadlessBellsTaken();
        Edit(0x1000, c.keys);
        const auto ram = BoardFile();
        const uint8_t expected = c.value < 0 ? Pattern(c.address) : static_cast<uint8_t>(c.value);
        EXPECT_EQ(ram[static_cast<size_t>(c.address)], expected) << c.name;
        EXPECT_EQ(ended, c.editorEnded) << c.name;
        EXPECT_EQ(HeadlessBellsTaken(), c.beeps) << c.name;
        // Once the editor has ended its cursor no longer matters, and the table has zeros there.
        if (!c.editorEnded) {
            EXPECT_EQ(Column(), c.column) << c.name;
            EXPECT_EQ(Row(), c.row) << c.name;
        }
    }
}

TEST_F(DumpEditor, ByteEntryShowsWhatIsTypedWhileItWaits)
{
    // Backspace only moves the cursor back from column 9 to 8; the digit stays visible until
    // another is typed over it.
    struct Case {
        const char* keys;
        const char* shown;  // screen columns 9 and 10 of row 1
        int column;
    } cases[] = {
        {"4", "4 ", 9},
        {"4\b", "4 ", 8},
        {"4\b7", "7 ", 9},
        {"4\x1B", "4 ", 9},  // given up: the typed digit stays on screen
    };
    for (const Case& c : cases) {
        Edit(0x1000, c.keys);
        EXPECT_EQ(Text(FirstDataRow, 9, 10), c.shown) << c.keys;
        EXPECT_EQ(Attr(9, FirstDataRow), 0x1E) << c.keys;
        // The second cell changes colour too, although only one digit has been typed.
        EXPECT_EQ(Attr(10, FirstDataRow), 0x1E) << c.keys;
        EXPECT_EQ(Column(), c.column) << c.keys;
        EXPECT_EQ(Row(), 1) << c.keys;
    }
}

TEST_F(DumpEditor, ByteEntryReadsNothingAndWritesOneByte)
{
    // Measures what a single write costs on the port, including any status reads of its own, as
    // the yardstick for the edit below.
    LinkWriteByte(CurrentBoard(), 0x1001, 0x5A);
    const PortCounts oneWrite = board->counts;
    ForgetTraffic();
    Edit(0x1000, KeyOf(ScanRight) + "5a");
    // The 256 bytes are the page drawn at the start; the edit adds no more than the write's own
    // reads. The cell already holds 5Ah, so typing the same value is still stored.
    EXPECT_EQ(board->counts.statusReads, 256 * statusReadsPerByte + oneWrite.statusReads);
    EXPECT_EQ(board->counts.stores, oneWrite.stores);
}

TEST_F(DumpEditor, EndsOnItsLastPage)
{
    Edit(0x1000, KeyOf(ScanPgDn) + KeyOf(ScanPgDn) + "\x1B");
    EXPECT_TRUE(ended);
    // Two pages on from 1000h; viewAddress keeps the place after the editor has returned.
    EXPECT_EQ(viewAddress, 0x1200);
}

TEST_F(DumpEditor, DrawDumpPageMarksAddressesAboveMemory)
{
    // DrawDumpPage draws in the window its caller has set, so row 1 of the page is screen row 7
    // here.
    SetWindow(2, 7, 79, 23);
    // Only 24 bytes remain from here to 1FFFFh: a full row, then eight bytes and eight dashed
    // places, then a blank row. Unlike ShowDump it does not align the address, and nothing beyond
    // the end is read.
    DrawDumpPage(0x1FFE8);
    EXPECT_EQ(Text(FirstDataRow + 1, 3, 7), "1FFF8");
    EXPECT_EQ(Text(FirstDataRow + 1, 35, 58), "-- -- -- -- -- -- -- -- ");
    EXPECT_EQ(Text(FirstDataRow + 1, 70, 77), "--------");
    EXPECT_EQ(Text(FirstDataRow + 2, 1, 80), std::string(80, ' '));
    EXPECT_EQ(BytesRead(), 24);
}

}  // namespace
