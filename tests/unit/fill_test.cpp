// SPDX-License-Identifier: GPL-2.0-or-later
#include "fixtures.h"
#include "platform/console/console_device.h"

#include "screen/keys.h"
#include "tools/fill.h"

#include <gtest/gtest.h>

#include <utility>

using namespace testkit;

namespace {

constexpr int DataRow = 12;   // screen row of the data field and the range message

// The tests drive FillMemory with keys given in stages, look at the screen as it stood after each
// stage, and then check the board's bytes and the two variables set below. The cells in under are
// the screen before the box opened, 80 to a row.
class FillDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        // No test types this address, so finding 4321h afterwards shows that the view was not
        // moved.
        viewAddress = 0x4321;
        memoryChanged = 0;
    }

    void ExpectClosedCleanly() const
    {
        EXPECT_EQ(Screen(), under) << "the screen under the box was not put back";
        // The shift binds tighter than the mask, so this compares attribute bits 4 to 6 and leaves
        // the blink bit out.
        EXPECT_EQ(textAttr >> 4 & 7, 1) << "background blue on the way out";
        EXPECT_EQ(WindowLeft(), 1);
        EXPECT_EQ(WindowTop(), 5);
        EXPECT_EQ(WindowRight(), 78);
        EXPECT_EQ(WindowBottom(), 24);
    }
};

TEST_F(FillDialogTest, BoxFrameTitleAndShadowAsLaidOut)
{
    // The empty first stage catches the box as it opens, before a key is typed; the Esc of the
    // second stage is needed to end FillMemory.
    auto shots = RunStages(FillMemory, {{""}, {"\x1b"}});
    const Shot& s = shots[0];
    EXPECT_EQ(s.Text(9, 45, 56), "    FILL    ");
    EXPECT_EQ(s.Attr(45, 9), 0x3E);
    // The frame characters lie above 7Fh and char may be signed, so without the cast they would
    // compare as negative numbers.
    EXPECT_EQ(static_cast<uint8_t>(s.Char(33, 9)), 0xC9);
    EXPECT_EQ(static_cast<uint8_t>(s.Char(67, 9)), 0xBB);
    EXPECT_EQ(static_cast<uint8_t>(s.Char(33, 13)), 0xC8);
    EXPECT_EQ(static_cast<uint8_t>(s.Char(67, 13)), 0xBC);
    EXPECT_EQ(s.Attr(33, 11), 0x7F) << "white frame on light grey";
    EXPECT_EQ(s.Attr(32, 9) >> 4, 7) << "grey margin left of the frame";
    EXPECT_EQ(s.Attr(68, 13) >> 4, 7) << "grey margin right of the frame";
    EXPECT_EQ(s.Text(10, 35, 50), "Start Address : ");
    EXPECT_EQ(s.Attr(35, 10), 0x7E);
    // The prompt takes the 16 columns 35 to 50, so the field starts at 51.
    EXPECT_EQ(s.cursorX, 51);
    EXPECT_EQ(s.cursorY, 10);
    // The shadow darkens what lies under it and keeps its characters.
    for (auto [x, y] : {std::pair{69, 10}, {70, 14}, {33, 14}, {50, 14}}) {
        EXPECT_EQ(s.Attr(x, y) >> 4, 0) << x << "," << y;
        // A cell keeps its character in the low byte and its attribute in the high one. Columns
        // and rows count from 1: (69, 10) is entry 9 * 80 + 68 = 788.
        EXPECT_EQ(s.Char(x, y), static_cast<char>(under[(y - 1) * 80 + x - 1] & 0xFF)) << x << "," << y;
    }
    EXPECT_EQ(s.Cell(69, 9), under[8 * 80 + 68]) << "no shadow beside the top row";
    EXPECT_EQ(s.Cell(32, 14), under[13 * 80 + 31]) << "no shadow below the left edge";
    ExpectClosedCleanly();
}

// The first three members are typed into the fields; the rest is what must come of them, with
// first and last both inside the written range.
struct FillCase {
    const char* start;
    const char* end;
    const char* data;
    int32_t first;
    int32_t last;
    uint8_t value;
    int bells;
};

TEST_F(FillDialogTest, WritesTheRangeAndNothingElse)
{
    // An empty field counts as 0, so the last case still writes one byte, 00 at address 0. In "G1"
    // the G adds nothing to the value and rings no bell.
    const FillCase cases[] = {
        {"100", "1FF", "5A", 0x100, 0x1FF, 0x5A, 0},
        {"0", "30000", "A5", 0, 0x1FFFF, 0xA5, 1},   // the end is held at the top of memory
        {"7", "7", "7", 7, 7, 0x07, 0},
        {"10", "11", "G1", 0x10, 0x11, 0x01, 0},
        {"", "", "", 0, 0, 0x00, 0},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + "-" + c.end + " " + c.data);
        // None of the cases writes 33h, so a byte written outside the range cannot pass unnoticed.
        board.Set(0, std::string(BoardSize, '\x33'));
        memoryChanged = 0;
        auto shots = RunStages(FillMemory, {{std::string(c.start) + "\r" + c.end + "\r" + c.data + "\r"}, {"\x1b"}});
        EXPECT_EQ(shots[0].bells, c.bells);
        // Both ends are written: 100h to 1FFh is 100h bytes.
        const size_t count = static_cast<size_t>(c.last - c.first + 1);
        EXPECT_EQ(board.Bytes(c.first, count), std::string(count, static_cast<char>(c.value)));
        // A range that starts at 0 has no byte before it to look at.
        if (c.first > 0) {
            EXPECT_EQ(board.At(c.first - 1), 0x33);
        }
        // For the held end this reads 20000h, the first address behind the range, and so catches a
        // limit that is one too high.
        EXPECT_EQ(board.At(c.last + 1), 0x33);
        EXPECT_EQ(viewAddress, c.first);
        EXPECT_EQ(memoryChanged, 1);
        // The next cycle starts from empty fields.
        EXPECT_EQ(shots[0].Text(10, 35, 60), "Start Address :           ");
        EXPECT_EQ(shots[0].Text(DataRow, 35, 60), std::string(26, ' '));
        ExpectClosedCleanly();
    }
}

TEST_F(FillDialogTest, SecondFillInTheSameBoxMovesTheViewAddress)
{
    // The box stays open between the fills, so both run in one call of FillMemory and the later
    // start address is the one that remains.
    RunStages(FillMemory, {{"100\r1FF\r5A\r"}, {"2000\r2003\r11\r"}, {"\x1b"}});
    EXPECT_EQ(board.Bytes(0x2000, 4), std::string(4, '\x11'));
    EXPECT_EQ(board.At(0x1FF), 0x5A);
    EXPECT_EQ(viewAddress, 0x2000);
}

struct RangeErrorCase {
    const char* keys;
    int bells;
};

TEST_F(FillDialogTest, RangeErrorRefusesAndAsksAgain)
{
    // In the second case the end is lowered to 1FFFFh while the start stays at 20000h, so the end
    // falls below the start and the range is refused.
    const RangeErrorCase cases[] = {
        {"200\r100\r", 3},
        {"20000\r20000\r", 4},   // one for holding the end, three for the error
    };
    for (const RangeErrorCase& c : cases) {
        SCOPED_TRACE(c.keys);
        // Esc closes the box, while an extended key and a plain one both lead back to the first
        // field. The extended key arrives as two bytes, and neither may turn up in that field.
        for (const std::string& answer : {std::string("\x1b"), ExtendedKey(ScanUp), std::string("x")}) {
            const bool closes = answer == "\x1b";
            std::vector<Stage> stages{{c.keys}, {answer}};
            // After another key the dialog waits for a start address again, so one more Esc is
            // needed to end it.
            if (!closes) stages.push_back({"\x1b"});
            auto shots = RunStages(FillMemory, stages);
            EXPECT_EQ(shots[0].Text(DataRow, 35, 62), "Range error press any key...");
            EXPECT_EQ(shots[0].Attr(35, DataRow), 0x7E);
            EXPECT_EQ(shots[0].bells, c.bells);
            if (!closes) {
                // Asked again from the start address, with nothing of the key in the field.
                EXPECT_EQ(shots[1].Text(10, 35, 56), "Start Address :       ");
                EXPECT_EQ(shots[1].Text(DataRow, 35, 62), std::string(28, ' '));
                EXPECT_EQ(shots[1].cursorX, 51);
                EXPECT_EQ(shots[1].cursorY, 10);
            }
            EXPECT_EQ(board.At(0x100), 0xFF);
            EXPECT_EQ(board.At(0x1FFFF), 0xFF);
            EXPECT_EQ(memoryChanged, 0);
            EXPECT_EQ(viewAddress, 0x4321);
            ExpectClosedCleanly();
        }
    }
}

TEST_F(FillDialogTest, EscInAnyFieldClosesWithoutWriting)
{
    // The first three entries press Esc in an empty field, the last three after a digit or two,
    // once for each of the three fields.
    for (const char* keys : {"\x1b", "100\r\x1b", "100\r1FF\r\x1b", "1\x1b", "100\r1F\x1b", "100\r1FF\r5\x1b"}) {
        SCOPED_TRACE(keys);
        RunStages(FillMemory, {{keys}});
        EXPECT_EQ(board.Bytes(0, 0x200), std::string(0x200, '\xFF'));
        EXPECT_EQ(memoryChanged, 0);
        EXPECT_EQ(viewAddress, 0x4321);
        ExpectClosedCleanly();
    }
}

// The spinner is watched as it is drawn: each mark must come exactly when
// the count of bytes already on the board says so.
struct Mark {
    char mark;
    size_t bytesDone;
    // The default lets the expected lists name just mark and count, while the comparison still
    // demands a hidden cursor at each mark.
    bool cursorHidden = true;
    bool operator==(const Mark&) const = default;
};

constexpr int SpinnerColumn = 53;   // data "5A" at 46-47, then " ... "
// Must agree with the start address typed in the test, since the finished bytes are counted from
// here.
constexpr int32_t SpinnerFillStart = 0x100;

// The device's hook is a plain function that is given only a position, so what it reads and
// collects has to live outside the test.
std::vector<Mark> marksSeen;
const BoardOnLpt* watchedBoard = nullptr;
ConsoleDevice watchingDevice;

void WatchSpinner(int x, int y)
{
    if (x != SpinnerColumn || y != DataRow) return;
    char mark = Char(x, y);
    if (mark != '-' && mark != '/' && mark != '|' && mark != '\\') return;
    // 800h bytes are more than the longest fill here, 400h, so the count below is not cut short by
    // the buffer.
    std::string bytes = watchedBoard->Bytes(SpinnerFillStart, 0x800);
    size_t done = 0;
    while (done < bytes.size() && bytes[done] == '\x5A') ++done;
    uint8_t start = 0, end = 0;
    GetCursorShape(start, end);
    // A start line below the end line is how a hidden cursor shows in its shape.
    marksSeen.push_back({mark, done, start > end});
}

using FillSpinnerTest = FillDialogTest;

TEST_F(FillSpinnerTest, MarksTurnEvery128BytesAfterTheFirst127)
{
    struct Case {
        const char* end;
        std::vector<Mark> marks;
    };
    // 100h to 4FFh is 1024 bytes. The first four marks come one byte short of a multiple of 128,
    // the later ones exactly on it, so 511 is followed by 640 and the last mark falls on the last
    // byte.
    const Case cases[] = {
        {"17D", {}},   // 126 bytes: only " ... "
        {"4FF",
         {{'-', 127}, {'/', 255}, {'|', 383}, {'\\', 511}, {'-', 640}, {'/', 768}, {'|', 896}, {'\\', 1024}}},
    };
    // Copying the current device keeps its other functions, and only the hook for written cells is
    // replaced.
    watchingDevice = *CurrentConsoleDevice();
    watchingDevice.written = WatchSpinner;
    UseConsoleDevice(&watchingDevice);
    watchedBoard = &board;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        // Bytes of 5Ah left by the case before would be counted as already done.
        board.Set(0, std::string(0x1000, '\xFF'));
        marksSeen.clear();
        RunStages(FillMemory, {{std::string("100\r") + c.end + "\r5A\r"}, {"\x1b"}});
        EXPECT_EQ(marksSeen, c.marks);
        uint8_t start = 0, end = 0;
        GetCursorShape(start, end);
        EXPECT_LE(start, end) << "the cursor is back for the next fill";
    }
    // The hook reads the board through a pointer, so it has to be out of use before this test's
    // board is gone.
    UseHeadlessConsole();
}

}  // namespace
