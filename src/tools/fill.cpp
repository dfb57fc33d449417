#include "state/settings.h"
#include "link/link.h"
#include "platform/console/console.h"
#include "screen/boxes.h"
#include "screen/dialog_fields.h"
#include "screen/hex_text.h"
#include "screen/keys.h"
#include "tools/fill.h"

#include <cstdint>
#include <string>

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

void WriteRange(int32_t start, int32_t end, uint8_t value)
{
    viewAddress = start;
    memoryChanged = 1;
    WriteText(" ... ");
    Spinner spinner{WhereX(), WhereY(), 0};
    HideCursor();
    for (int32_t address = start; address <= end; ++address) {
        LinkWriteByte(address, value);
        Spin(spinner);
    }
    ShowCursor();
}

// One fill from empty fields; false when the user closes the box.
bool FillCycle()
{
    SetTextBackground(LightGrey);
    FillBox(33, 10, 65, 12, LightGrey);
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
    WriteRange(start, end, static_cast<uint8_t>(HexToWord(text) & 0xFF));
    return true;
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
