// SPDX-License-Identifier: GPL-2.0-or-later
// The text-window console: window, cursor, colours, output with scrolling,
// and the blocking key read. Everything is written into video memory (the
// segment of the current video mode); a device shows it.
#pragma once
#include <cstdint>
#include <string_view>

// The PC text colours by number, as SetTextColor and SetTextBackground take them.
enum PcColour : int {
    Black = 0,
    Blue = 1,
    Green = 2,
    Cyan = 3,
    Red = 4,
    Magenta = 5,
    Brown = 6,
    LightGrey = 7,
    DarkGrey = 8,
    LightBlue = 9,
    LightGreen = 10,
    LightCyan = 11,
    LightRed = 12,
    LightMagenta = 13,
    Yellow = 14,
    White = 15,
};

// Attribute bits and the control characters the console acts on.
inline constexpr uint8_t BlinkBit = 0x80;
inline constexpr uint8_t IntensityBit = 0x08;
inline constexpr uint8_t Bell = 0x07;
inline constexpr uint8_t Backspace = 0x08;
inline constexpr uint8_t LineFeed = 0x0A;
inline constexpr uint8_t CarriageReturn = 0x0D;

// Current text attribute (bits 0-3 foreground, 4-6 background, 7 blink).
extern uint8_t textAttr;

void SetWindow(int x1, int y1, int x2, int y2);  // screen coordinates from 1; cursor to (1,1)
void GotoXY(int x, int y);                       // window coordinates from 1
int WhereX();
int WhereY();
// Window corners in screen coordinates (from 1).
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();

// Writes at the cursor in textAttr; CR, LF, BS (08h) and BEL (07h) act as on
// the PC console; a line feed on the window's last row scrolls it up.
void WriteChar(uint8_t ch);
void WriteText(std::string_view text);
void WriteLine(std::string_view text = {});      // text, then CR LF
void Beep();                                     // same as WriteChar(7)
void ClearEol();
// A short text (how far long work has come) in the cells from the cursor on,
// in textAttr, within the window's row; the cursor stays where it is. It is
// no part of what is written there: the next write through the console
// wipes it first, and so does WipeCellNote, giving the cells back what they
// held.
void ShowCellNote(std::string_view text);
void WipeCellNote();
void ClearScreen();                              // clears the window
void DeleteLine();

// Foreground above 15: low four bits plus the blink bit.
void SetTextColor(int colour);
// Keeps the low three bits.
void SetTextBackground(int colour);
void HighVideo();                                // sets the intensity bit
void NormVideo();                                // attribute found at start-up

// Blocking key read: an ordinary key as its character; an extended key as 0
// followed by its scan code on the next call. Shows the screen first.
uint8_t ReadKey();
// Lets the device show what changed while long work goes on without key
// waits (link transfers); it checks a clock only, so it may be called often.
void ConsoleTick();
// True when a key has come that ReadKey would give without waiting. Long
// work asks between two bytes, so a device that must ask the terminal does
// so only now and then; a device without keys says no.
bool KeyWaiting();

// The device behind the console.
struct ConsoleDevice;
// The device in use; until one is chosen, and after CloseConsoleDevice, one
// that shows nothing and answers every key wait with Esc.
void UseConsoleDevice(const ConsoleDevice* device);
const ConsoleDevice* CurrentConsoleDevice();
// True when the device in use is the full screen on the user's terminal.
bool ConsoleOwnsTerminal();

// Hands the terminal to a child program in its normal mode, and takes it
// back with a full repaint (the shell). Nothing happens on a device that does
// not own the terminal.
void SuspendConsole();
void ResumeConsole();

// The console sits below the machine, which connects these at start: its
// cleanup stack, where the devices push the undo of their terminal set-up,
// and its count of start-up warnings. Unconnected, an undo is not kept and
// there are no warnings.
void ConnectConsole(void (*pushCleanup)(void (*undo)()), int (*startupWarnings)());

// Resets the console to its start-up state: whole-screen window, cursor at
// (1,1), attribute 07h, cleared video memory, mode 3. For tests and start-up.
void ResetConsole();

// Closes the device in use: prints what is left, gives the terminal back.
// Call it on the normal way out, before PlatformStop; later calls do nothing.
void CloseConsoleDevice();
