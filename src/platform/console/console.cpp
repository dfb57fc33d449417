// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console/console.h"
#include "platform/console/console_device.h"

#include "platform/console/video.h"

#include <algorithm>

// Keeps a text screen as attribute and character cells in video memory and tells an exchangeable
// device what happens to it. Text goes from the Write calls through Put, which acts on control
// codes, to PutGlyph, which stores a cell and wraps or scrolls inside the window; Flush then lets
// the device show it. Window, cursor and colours are state shared by these calls. The cursor is
// kept in screen coordinates, while GotoXY and WhereX count from the window's corner.
uint8_t textAttr = 0x07;

namespace {

struct Window {
    int left = 1, top = 1, right = ScreenColumns, bottom = ScreenRows;
};

Window window;
int cursorX = 1;  // screen coordinates from 1
int cursorY = 1;
uint8_t normalAttr = 0x07;
// Takes the place of a missing device, so that device is never null and is called without a test.
const ConsoleDevice noDevice{};
const ConsoleDevice* device = &noDevice;

// Until the machine connects the console.
void KeepNoUndo(void (*)()) {}
int NoWarnings() { return 0; }
void (*pushCleanup)(void (*undo)()) = KeepNoUndo;
int (*startupWarnings)() = NoWarnings;

// Cells lie row after row from index 0, hence the two subtractions: (1, 2) is index ScreenColumns.
// The range is not checked here.
uint16_t& Cell(int x, int y) { return ActiveVideoMemory()[(y - 1) * ScreenColumns + (x - 1)]; }

// The cells a note covers, what they held before and what the note put in
// them; a cell drawn over since (straight into video memory) is left alone.
constexpr int MaxNoteWidth = 16;
struct CellNote {
    uint16_t* cells = nullptr;
    // 0 while no note is up; cells is not looked at then.
    int width = 0;
    uint16_t held[MaxNoteWidth] = {};
    uint16_t shown[MaxNoteWidth] = {};
};
CellNote note;

// Takes the colours in force now: attribute 07h gives 0720h.
uint16_t Blank() { return static_cast<uint16_t>(textAttr << 8 | ' '); }

// Copies from the top down, so each row is read before it is overwritten; the window's top row is
// lost.
void ScrollUp()
{
    for (int y = window.top; y < window.bottom; ++y)
        for (int x = window.left; x <= window.right; ++x) Cell(x, y) = Cell(x, y + 1);
    for (int x = window.left; x <= window.right; ++x) Cell(x, window.bottom) = Blank();
}

void NewLine()
{
    // Told before the cursor moves, so the device gets the row being left.
    device->lineFeed(cursorY);
    if (cursorY < window.bottom)
        ++cursorY;
    else
        ScrollUp();
}

void PutGlyph(uint8_t ch)
{
    Cell(cursorX, cursorY) = static_cast<uint16_t>(textAttr << 8 | ch);
    device->written(cursorX, cursorY);
    // Wraps as soon as the last column is filled, so a glyph in the window's bottom right cell
    // scrolls it at once.
    if (++cursorX > window.right) {
        cursorX = window.left;
        NewLine();
    }
}

// Every public call that writes ends here, so a device can show a whole
// text at once instead of cell by cell.
void Flush()
{
    device->flush();
}

void Put(uint8_t ch)
{
    switch (ch) {
    case Bell:
        device->bell();
        return;
    case Backspace:
        // Only moves, erasing nothing, and stops at the window's left edge.
        if (cursorX > window.left) --cursorX;
        return;
    case LineFeed:
        NewLine();
        return;
    case CarriageReturn:
        cursorX = window.left;
        return;
    default:
        PutGlyph(ch);
    }
}

}  // namespace

void UseConsoleDevice(const ConsoleDevice* newDevice) { device = newDevice ? newDevice : &noDevice; }
const ConsoleDevice* CurrentConsoleDevice() { return device; }
bool ConsoleOwnsTerminal() { return device->ownsTerminal; }

void SuspendConsole()
{
    if (device->ownsTerminal) device->suspend();
}

void ResumeConsole()
{
    if (device->ownsTerminal) device->resume();
}

// Both pointers are later called without a null test.
void ConnectConsole(void (*push)(void (*undo)()), int (*warnings)())
{
    pushCleanup = push;
    startupWarnings = warnings;
}

void PushConsoleCleanup(void (*undo)()) { pushCleanup(undo); }
int ConsoleStartupWarnings() { return startupWarnings(); }

void ResetConsole()
{
    window = Window{};
    // Dropped without putting the held cells back, since the whole screen is refilled below.
    note.width = 0;
    cursorX = cursorY = 1;
    textAttr = normalAttr = 0x07;
    SetBiosVideoMode(3);
    std::fill_n(VideoMemory(ColourSegment), ScreenCells, uint16_t{0x0720});
    std::fill_n(VideoMemory(MonoSegment), ScreenCells, uint16_t{0x0720});
    SetCursorShape(6, 7);
}

void SetWindow(int x1, int y1, int x2, int y2)
{
    // A window that does not fit leaves the old one and the cursor as they were.
    if (x1 < 1 || y1 < 1 || x2 > ScreenColumns || y2 > ScreenRows || x1 > x2 || y1 > y2) return;
    window = Window{x1, y1, x2, y2};
    cursorX = x1;
    cursorY = y1;
}

void GotoXY(int x, int y)
{
    // In a window whose left edge is column 10, x = 3 is screen column 12.
    int sx = window.left + x - 1;
    int sy = window.top + y - 1;
    if (x < 1 || y < 1 || sx > window.right || sy > window.bottom) return;
    cursorX = sx;
    cursorY = sy;
}

int WhereX() { return cursorX - window.left + 1; }
int WhereY() { return cursorY - window.top + 1; }
int WindowLeft() { return window.left; }
int WindowTop() { return window.top; }
int WindowRight() { return window.right; }
int WindowBottom() { return window.bottom; }

void ShowCellNote(std::string_view text)
{
    // An old note goes first, or its cells would be saved as the held contents.
    WipeCellNote();
    // The cursor's own cell counts: at column 78 of a window ending at 80 there is room for 3, and
    // longer text is cut.
    const int room = window.right - cursorX + 1;
    note.width = std::min({static_cast<int>(text.size()), room, MaxNoteWidth});
    note.cells = &Cell(cursorX, cursorY);
    for (int i = 0; i < note.width; ++i) {
        note.held[i] = note.cells[i];
        note.shown[i] = static_cast<uint16_t>(textAttr << 8 | static_cast<uint8_t>(text[i]));
        note.cells[i] = note.shown[i];
    }
}

void WipeCellNote()
{
    for (int i = 0; i < note.width; ++i)
        if (note.cells[i] == note.shown[i]) note.cells[i] = note.held[i];
    // Makes a second wipe do nothing, so callers need not ask whether a note is up.
    note.width = 0;
}

void WriteChar(uint8_t ch)
{
    WipeCellNote();
    Put(ch);
    Flush();
}

void WriteText(std::string_view text)
{
    WipeCellNote();
    for (char ch : text) Put(static_cast<uint8_t>(ch));
    Flush();
}

void WriteLine(std::string_view text)
{
    // Before any output, since a scroll would move the note's cells away from where they are put
    // back.
    WipeCellNote();
    for (char ch : text) Put(static_cast<uint8_t>(ch));
    Put(CarriageReturn);
    Put(LineFeed);
    Flush();
}

void Beep() { WriteChar(Bell); }

void ClearEol()
{
    WipeCellNote();
    for (int x = cursorX; x <= window.right; ++x) Cell(x, cursorY) = Blank();
    Flush();
}

void ClearScreen()
{
    WipeCellNote();
    for (int y = window.top; y <= window.bottom; ++y)
        for (int x = window.left; x <= window.right; ++x) Cell(x, y) = Blank();
    cursorX = window.left;
    cursorY = window.top;
    Flush();
}

void DeleteLine()
{
    WipeCellNote();
    // On the window's bottom row nothing moves up and the row is only blanked.
    for (int y = cursorY; y < window.bottom; ++y)
        for (int x = window.left; x <= window.right; ++x) Cell(x, y) = Cell(x, y + 1);
    for (int x = window.left; x <= window.right; ++x) Cell(x, window.bottom) = Blank();
    Flush();
}

void SetTextColor(int colour)
{
    // Colour 20 gives foreground 4 with blink; the background bits stay.
    uint8_t foreground = colour & 0x0F;
    uint8_t blink = colour > 15 ? BlinkBit : 0;
    textAttr = static_cast<uint8_t>((textAttr & 0x70) | foreground | blink);
}

void SetTextBackground(int colour)
{
    // Keeps blink and foreground; only three bits count, so 9 gives background 1.
    textAttr = static_cast<uint8_t>((textAttr & 0x8F) | ((colour & 0x07) << 4));
}

void HighVideo() { textAttr |= IntensityBit; }
void NormVideo() { textAttr = normalAttr; }

uint8_t ReadKey()
{
    device->present();
    return static_cast<uint8_t>(device->readKey());
}

void CloseConsoleDevice()
{
    // Kept aside because device is switched before close runs.
    const ConsoleDevice* closing = device;
    device = &noDevice;  // a second call, or output after the end, finds no device
    closing->close();
}

void ConsoleTick()
{
    device->tick();
}

bool KeyWaiting() { return device->keyWaiting(); }
