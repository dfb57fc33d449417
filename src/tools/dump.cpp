// SPDX-License-Identifier: GPL-2.0-or-later
// The dump of emulator memory on the main screen and the byte editor. Nothing
// is cached: every byte shown is read over the link as its row is drawn, and
// every byte typed is written at once.
#include "tools/board_port.h"
#include "tools/dump.h"

#include "state/settings.h"
#include "screen/disk_error.h"
#include "tools/port_status.h"
#include "link/link.h"
#include "platform/console/video.h"
#include "platform/console/console.h"
#include "screen/boxes.h"
#include "screen/dialog_fields.h"
#include "screen/hex_text.h"
#include "screen/keys.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr int32_t PageSize = 0x100;
constexpr int32_t RowSize = 16;
constexpr int RowsPerPage = 16;
constexpr int32_t LastPage = 0x1FF00;  // the last page that lies wholly in memory
constexpr int32_t PageMask = 0x1FF00;
constexpr int32_t RowMask = 0xFFFF0;

constexpr int AddressColour = 7;
constexpr int HexColour = 3;
constexpr int CharColour = 14;
constexpr int DumpBackground = Blue;
constexpr uint8_t EntryAttr = 0x1E;  // yellow on blue: the digits being typed

// Window columns of a byte's high digit: a gap of two after byte 7 for "- ".
constexpr int FirstByteColumn = 8;
constexpr int Byte7Column = 29;
constexpr int Byte8Column = 34;
constexpr int LastByteColumn = 55;
constexpr int CharColumn = 61;          // window column of byte 0's character
constexpr uint8_t BlockStart = 1;       // tall cursor that marks a byte found
constexpr uint8_t BlockEnd = 12;

const char* const headerDigits = "       0  1  2  3  4  5  6  7";
const char* const headerRest = "  - 8  9  A  B  C  D  E  F         ASCII ";
const char* const editorHelp1 = " Alt-A : Go to address  PgUp  PgDn  ";
const char* const editorHelp2 = "Home  End  ^Home  ^End   Esc   ";
const char editorArrows[] = {0x1B, 0x18, 0x19, 0x1A, ' ', ' ', ' ', ' ', ' ', '\0'};

// The editor's state lives for one run of EditMemory.
int32_t pageStart = 0;
int cursorColumn = FirstByteColumn;
int cursorRow = 1;

char Shown(uint8_t value) { return value >= 0x20 && value <= 0x7F ? static_cast<char>(value) : '.'; }

int ByteIndex(int column) { return (column - FirstByteColumn) / 3; }
int ByteColumn(int index) { return index < 8 ? FirstByteColumn + 3 * index : 10 + 3 * index; }

void WriteHeader()
{
    WriteText(headerDigits);
    WriteLine(headerRest);
    WriteLine(std::string(78, '-'));
}

void WriteRowStart(int32_t address)
{
    std::string text;
    AddressText(address, text);
    SetTextColor(AddressColour);
    WriteChar(' ');
    WriteText(text);
    WriteChar(' ');
    SetTextColor(HexColour);
}

// Returns false when the row reached the top of memory and the drawing ends.
bool DrawRow(int32_t rowStart)
{
    std::string characters;
    for (int32_t address = rowStart; address < rowStart + RowSize; ++address) {
        if (address == rowStart + 8) WriteText("- ");
        if (address == rowStart) WriteRowStart(address);
        if (address <= MemoryTop) {
            uint8_t value = LinkReadValue(CurrentBoard(), address);
            WriteText(ByteToHex(value));
            WriteChar(' ');
            characters += Shown(value);
        } else {
            WriteText("-- ");
            characters += '-';
        }
    }
    SetTextColor(CharColour);
    WriteText("   ");
    WriteText(characters);
    if (rowStart + RowSize - 1 >= MemoryTop) return false;
    WriteLine();
    return true;
}

void DrawRows(int32_t start)
{
    for (int row = 0; row < RowsPerPage; ++row)
        if (!DrawRow(start + RowSize * row)) return;
}

// Why the port cannot be read, in a box where the rows would stand: a page
// of FFh would pass for the board's bytes. Screen columns and rows from 1.
constexpr int RowsLeft = 2;
constexpr int RowsTop = 7;
constexpr int RowsRight = 80;
constexpr int RowsBottom = 22;
constexpr int TroubleLeft = 12;
constexpr int TroubleTop = 12;
constexpr int TroubleRight = 69;
constexpr int TroubleBottom = 16;
constexpr std::size_t TroubleWidth = TroubleRight - TroubleLeft - 1;
constexpr std::string_view NoBytesText = " The board's bytes show once the port can be used.";

void ShowTroubleBox(const std::string& trouble)
{
    ShadeBox(1, 4, 80, 23, DumpBackground);
    SetWindow(1, 1, 80, 25);
    // FillBox counts columns from 0.
    FillBox(RowsLeft - 1, RowsTop, RowsRight - 1, RowsBottom, DumpBackground);
    FillBox(TroubleLeft - 1, TroubleTop, TroubleRight - 1, TroubleBottom, LightGrey);
    SetTextBackground(LightGrey);
    SetTextColor(DialogFrameColour);
    DrawFrame(TroubleLeft, TroubleTop, TroubleRight, TroubleBottom);
    SetTextColor(CharColour);
    const int rows = TroubleBottom - TroubleTop - 2;  // the last inside row says what is missing
    for (int row = 0; row < rows && static_cast<std::size_t>(row) * TroubleWidth < trouble.size(); ++row) {
        GotoXY(TroubleLeft + 1, TroubleTop + 1 + row);
        WriteText(std::string_view(trouble).substr(static_cast<std::size_t>(row) * TroubleWidth, TroubleWidth));
    }
    GotoXY(TroubleLeft + 1, TroubleBottom - 1);
    WriteText(NoBytesText);
    SetTextBackground(DumpBackground);
}

// The page's rows, or the box: a port that start-up or another program
// kept from use is tried again first, so it is read once it is free.
// False when the box stands there.
bool DrawRowsOrTrouble(int32_t start)
{
    RetryCurrentPort();
    const std::string trouble = PortTrouble();
    if (trouble.empty()) {
        DrawRows(start);
        return true;
    }
    ShowTroubleBox(trouble);
    return false;
}

void PlaceCursor() { GotoXY(cursorColumn, cursorRow); }

void SetEditorCursor(uint8_t start, uint8_t end) { SetCursorShape(start, end); }

void RestoreInitialCursor() { SetEditorCursor(initialCursorStart, initialCursorEnd); }

void Redraw()
{
    GotoXY(1, 1);
    viewAddress = pageStart;
    DrawDumpPage(pageStart);
}

void SetUpEditorScreen()
{
    SetWindow(1, 1, 80, 25);
    ShadeBox(1, 5, 80, 22, Blue);
    HighVideo();
    DrawFrame(1, 4, 80, 24);
    NormVideo();
    SetWindow(2, 5, 80, 24);
    WriteHeader();
    SetTextBackground(LightGrey);
    SetTextColor(CharColour);
    GotoXY(2, 20);
    WriteText(editorHelp1);
    WriteText(editorHelp2);
    WriteText(editorArrows);
    SetTextBackground(Black);
    SetTextColor(HexColour);
    SetWindow(2, 7, 79, 23);
}

// Returns true when the box ended with an address (not with Esc).
bool GoToAddress()
{
    SavedRect boxArea;
    SaveRect(23, 11, 47, 14, boxArea);
    ShadeBox(24, 12, 47, 14, Black);
    FillBox(23, 11, 45, 13, LightGrey);
    SetTextColor(DialogFrameColour);
    SetTextBackground(LightGrey);
    DrawFrame(24, 5, 44, 7);
    SetTextColor(CharColour);
    GotoXY(26, 6);
    WriteText("ADDRESS : ");
    int32_t address = 0;
    if (!ReadAddressField(address)) {
        RestoreRect(23, 11, 47, 14, boxArea);
        PlaceCursor();
        return false;
    }
    cursorColumn = ByteColumn(address & 0xF);
    if (address >= pageStart && address <= pageStart + PageSize - 1) {
        RestoreRect(23, 11, 47, 14, boxArea);
        cursorRow = (address - pageStart) / RowSize + 1;
    } else {
        pageStart = std::min(address & RowMask, LastPage);
        Redraw();
        cursorRow = static_cast<int>(std::min<int32_t>((address - pageStart) / RowSize + 1, RowsPerPage));
    }
    PlaceCursor();
    return true;
}

void MoveLeft()
{
    if (cursorColumn == Byte8Column)
        cursorColumn = Byte7Column;
    else if (cursorColumn == FirstByteColumn)
        Beep();
    else
        cursorColumn -= 3;
}

void MoveRight()
{
    if (cursorColumn == Byte7Column)
        cursorColumn = Byte8Column;
    else if (cursorColumn == LastByteColumn)
        Beep();
    else
        cursorColumn += 3;
}

void MoveVertically(int by)
{
    int row = cursorRow + by;
    if (row < 1 || row > RowsPerPage)
        Beep();
    else
        cursorRow = row;
}

void PageUp()
{
    if (pageStart < PageSize) {
        Beep();
        return;
    }
    pageStart -= PageSize;
    Redraw();
}

void PageDown()
{
    if (pageStart >= LastPage) return;
    pageStart = std::min(pageStart + PageSize, LastPage);
    Redraw();
}

// Returns true when the key was a "Go to address" that found its address.
bool ActOnExtendedKey(uint16_t scanCode)
{
    bool found = false;
    switch (scanCode) {
    case ScanLeft: MoveLeft(); break;
    case ScanRight: MoveRight(); break;
    case ScanUp: MoveVertically(-1); break;
    case ScanDown: MoveVertically(+1); break;
    case ScanHome: cursorColumn = FirstByteColumn; break;
    case ScanEnd: cursorColumn = LastByteColumn; break;
    case ScanCtrlHome:
        cursorColumn = FirstByteColumn;
        cursorRow = 1;
        break;
    case ScanCtrlEnd:
        cursorColumn = LastByteColumn;
        cursorRow = RowsPerPage;
        break;
    case ScanPgUp: PageUp(); break;
    case ScanPgDn: PageDown(); break;
    case ScanAltA: found = GoToAddress(); break;
    default: break;
    }
    PlaceCursor();
    return found;
}

bool IsHexDigit(char key) { return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'F'); }

char UpperCase(char key) { return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key; }

void AdvanceAfterEntry()
{
    if (cursorColumn == LastByteColumn) {
        if (cursorRow < RowsPerPage) {
            cursorColumn = FirstByteColumn;
            ++cursorRow;
        }
    } else if (cursorColumn == Byte7Column) {
        cursorColumn = Byte8Column;
    } else {
        cursorColumn += 3;
    }
    PlaceCursor();
}

}  // namespace

void ShowDump(int32_t address)
{
    SetTextColor(CharColour);
    SetWindow(2, 5, 80, 24);
    WriteHeader();
    viewAddress = address & PageMask;
    if (DrawRowsOrTrouble(viewAddress))
        ShadeBox(1, 4, 80, 23, DumpBackground);
    else
        SetWindow(2, 5, 80, 24);
}

void DrawDumpPage(int32_t start)
{
    SetTextBackground(Blue);
    ShadeBox(1, 4, 80, 23, Blue);
    if (!DrawRowsOrTrouble(start)) SetWindow(2, 7, 79, 23);  // the editor's window
}

void EnterByte(char& key)
{
    key = UpperCase(key);
    if (key == KeyEsc || !IsHexDigit(key)) return;
    // A value typed for a port that cannot take it would show a byte the
    // board never got: the digit is refused like a key without a meaning.
    if (!PortTrouble().empty()) {
        Beep();
        return;
    }
    textAttr = EntryAttr;
    const int secondDigitColumn = WhereX() + 1;
    const int index = ByteIndex(cursorColumn);
    const int32_t target = (pageStart + RowSize * (cursorRow - 1) + index) & MemoryTop;
    std::string typed(1, key);
    WriteChar(static_cast<uint8_t>(key));
    WriteChar(' ');
    WriteChar(KeyBackspace);
    while (typed.size() < 2) {
        char next = 0;
        if (ReadKeyCode(next) != 0) next = 0;
        next = UpperCase(next);
        if (next == KeyEsc) {
            key = KeyEsc;
            return;
        }
        if (next == KeyBackspace) {
            if (WhereX() == secondDigitColumn && typed.size() == 1) {
                WriteChar(KeyBackspace);
                typed.clear();
            }
        } else if (IsHexDigit(next)) {
            WriteChar(static_cast<uint8_t>(next));
            typed += next;
        } else {
            Beep();
        }
    }
    const auto value = static_cast<uint8_t>(HexToWord(typed));
    GotoXY(CharColumn + index, cursorRow);
    key = Shown(value);
    WriteChar(static_cast<uint8_t>(key));
    AdvanceAfterEntry();
    if (LinkWriteByte(CurrentBoard(), target, value) != Status::Ok) Beep();  // the port stopped answering with this byte
}

void EditMemory()
{
    SetUpEditorScreen();
    // A start left unaligned above the last page (a load that stopped in its
    // first record) would draw rows past the top of memory; show the last
    // whole page instead.
    pageStart = std::clamp(viewAddress, int32_t{0}, LastPage);
    viewAddress = pageStart;
    DrawDumpPage(pageStart);
    cursorColumn = FirstByteColumn;
    cursorRow = 1;
    PlaceCursor();
    char key = 0;
    do {
        bool found = false;
        const uint16_t scanCode = ReadKeyCode(key);
        if (scanCode == 0) {
            RestoreInitialCursor();
            EnterByte(key);
        } else {
            found = ActOnExtendedKey(scanCode);
        }
        if (found)
            SetEditorCursor(BlockStart, BlockEnd);
        else
            RestoreInitialCursor();
    } while (key != KeyEsc);
    SetTextBackground(Blue);
}
