// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/board_port.h"
#include "state/settings.h"
#include "screen/disk_error.h"
#include "tools/port_status.h"
#include "link/link.h"
#include "platform/console/console.h"
#include "screen/boxes.h"
#include "screen/dialog_fields.h"
#include "screen/hex_text.h"
#include "screen/keys.h"
#include "tools/fill.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Box and shadow in screen columns from 0 and rows from 1; the text window
// is screen columns 1 to 78 from row 5, so window column = screen column and
// window row = screen row - 4.
constexpr int AreaLeft = 31;
constexpr int AreaTop = 9;
constexpr int AreaRight = 69;
constexpr int AreaBottom = 14;
constexpr int BoxRight = 67;
constexpr int BoxBottom = 13;
constexpr int LabelColumn = 35;
constexpr int StartRow = 6;
constexpr int EndRow = 7;
constexpr int DataRow = 8;
// Inside the frame, rows 10 to 12 (FillBox columns from 0); the labels'
// column leaves InsideWidth columns to the frame.
constexpr int InsideLeft = 33;
constexpr int InsideTop = 10;
constexpr int InsideRight = 65;
constexpr int InsideBottom = 12;
constexpr int InsideRows = InsideBottom - InsideTop + 1;
constexpr int InsideWidth = InsideRight + 1 - LabelColumn + 1;

constexpr uint8_t DataLength = 2;

// The spinner's first mark comes after this many bytes, then one every
// MarkStep bytes; the count wraps back so that it never overflows.
constexpr uint32_t FirstMark = 127;
constexpr uint32_t MarkStep = 128;
constexpr uint32_t SpinnerWrap = FirstMark + 4 * MarkStep;   // 639
constexpr uint32_t SpinnerRestart = FirstMark - 1;
constexpr char SpinnerMarks[] = {'-', '/', '|', '\\'};

struct Spinner {
    int x;
    int y;
    uint32_t count;
};

void DrawFillBox(SavedRect& area)
{
    SaveRect(AreaLeft, AreaTop, AreaRight, AreaBottom, area);
    FillBox(AreaLeft, AreaTop, BoxRight, BoxBottom, LightGrey);
    ShadeBox(AreaLeft + 1, AreaTop + 1, AreaRight, AreaBottom, Black);
    SetWindow(1, 5, 78, 24);
    DrawBox('d', 'd', 33, 9, 35, 5, DialogFrameColour);
    ShadeBox(AreaLeft, AreaTop, BoxRight, BoxBottom, LightGrey);
    WriteDialogTitle(45, 5, "    FILL    ");
    ShowCursor();
}

void WriteLabel(int row, const char* label)
{
    GotoXY(LabelColumn, row);
    WriteText(label);
}

// False when the field was left with Esc.
bool ReadAddress(int row, const char* label, int32_t& address)
{
    WriteLabel(row, label);
    return ReadAddressField(address);
}

void Spin(Spinner& spinner)
{
    ++spinner.count;
    if (spinner.count == SpinnerWrap) {
        spinner.count = SpinnerRestart;
        return;
    }
    if (spinner.count < FirstMark || (spinner.count - FirstMark) % MarkStep != 0) return;
    GotoXY(spinner.x, spinner.y);
    WriteChar(static_cast<uint8_t>(SpinnerMarks[(spinner.count - FirstMark) / MarkStep]));
}

void ClearInside()
{
    SetTextBackground(LightGrey);
    FillBox(InsideLeft, InsideTop, InsideRight, InsideBottom, LightGrey);
}

// Why the port cannot do the fill, in place of the fields (a long reason
// wraps over the three rows), and the key that answers it.
char ShowPortTrouble(const std::string& trouble)
{
    ClearInside();
    for (int row = 0; row < InsideRows && static_cast<std::size_t>(row * InsideWidth) < trouble.size(); ++row) {
        GotoXY(LabelColumn, StartRow + row);
        WriteText(std::string_view(trouble).substr(static_cast<std::size_t>(row * InsideWidth), InsideWidth));
    }
    Beep();
    return WaitForKey();
}

enum class FillEnd { Done, Stopped, PortFailed };

// Ends early, after a byte, when the user asks or the port stops answering.
FillEnd WriteRange(int32_t start, int32_t end, uint8_t value, Spinner& spinner)
{
    const Board board = CurrentBoard();
    for (int32_t address = start; address <= end; ++address) {
        if (StopRequested()) return FillEnd::Stopped;
        if (LinkWriteByte(board, address, value) != Status::Ok) return FillEnd::PortFailed;
        Spin(spinner);
    }
    return FillEnd::Done;
}

// The fill of one cycle; false when the user closes the box after a fill
// that did not run to its end.
bool Fill(int32_t start, int32_t end, uint8_t value)
{
    viewAddress = start;
    memoryChanged = 1;
    WriteText(" ... ");
    Spinner spinner{WhereX(), WhereY(), 0};
    HideCursor();
    const FillEnd outcome = WriteRange(start, end, value, spinner);
    ShowCursor();
    if (outcome == FillEnd::PortFailed) return ShowPortTrouble(PortTrouble()) != KeyEsc;
    if (outcome == FillEnd::Done) return true;
    // The fields stay to show what was stopped, until a key.
    GotoXY(spinner.x, spinner.y);
    WriteText(StoppedText);
    return WaitForKey() != KeyEsc;
}

// One fill from empty fields; false when the user closes the box.
bool FillCycle()
{
    ClearInside();
    int32_t start = 0;
    int32_t end = 0;
    if (!ReadAddress(StartRow, "Start Address : ", start)) return false;
    if (!ReadAddress(EndRow, "End Address   : ", end)) return false;
    if (end > MemoryTop) {
        end = MemoryTop;
        Beep();
    }
    if (start > end) return ShowRangeError(LabelColumn, DataRow) != KeyEsc;
    std::string text;
    WriteLabel(DataRow, "Data     : ");
    InputLine(text, DataLength);
    if (text == EscText) return false;
    if (std::string trouble = PortTrouble(); !trouble.empty()) return ShowPortTrouble(trouble) != KeyEsc;
    return Fill(start, end, static_cast<uint8_t>(HexToWord(text) & 0xFF));
}

}  // namespace

void FillMemory()
{
    SavedRect area;
    DrawFillBox(area);
    while (FillCycle()) {
    }
    SetTextBackground(Blue);
    RestoreRect(AreaLeft, AreaTop, AreaRight, AreaBottom, area);
}
