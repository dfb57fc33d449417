// Devices that show the console: terminal (ncursesw), line output (stdout,
// teletype style) and headless (tests). The console core calls the device at
// these points; every hook may be null.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct ConsoleDevice {
    const char* name;
    void (*present)();                  // show video memory now
    int (*readKey)();                   // next byte of the key stream (0 then scan code for an extended key)
    void (*bell)();
    void (*written)(int x, int y);      // a character cell was just written (screen coordinates from 1)
    void (*lineFeed)(int y);            // a line feed leaves screen row y (called before any scroll)
    void (*close)();                    // give the terminal back
    void (*flush)();                    // a console call that writes has finished (once per call, not per cell)
    void (*tick)();                     // long work is going on (ConsoleTick)
};

// The device in use; the headless one until another is chosen.
void UseConsoleDevice(const ConsoleDevice* device);
const ConsoleDevice* CurrentConsoleDevice();

// Headless device: video memory only, keys from a script.
void UseHeadlessConsole();
// Appends bytes to the key script: ordinary keys as their character, an
// extended key as 0 then its scan code (see ExtendedKey).
void HeadlessKeys(std::string_view keys);
std::string ExtendedKey(uint8_t scanCode);
std::size_t HeadlessKeysLeft();
// Called when a read finds the script empty; the default prints a message
// and aborts, so that a test that runs out of keys fails instead of hanging.
void SetHeadlessOutOfKeys(void (*handler)());
// Bells sounded since the last call (headless device only).
int HeadlessBellsTaken();

// Resets the console to its start-up state: whole-screen window, cursor at
// (1,1), attribute 07h, cleared video memory, mode 3. For tests and start-up.
void ResetConsole();

// Device selection by the entry point (implemented with the devices):
// Line output to stdout, teletype style; for command-line mode. Each screen
// row goes out as a line of UTF-8 when a line feed leaves it, up to the
// furthest column written on it; bells follow the row's text. A row still
// open when the device closes goes out as a last line. On a terminal the
// text shows as it is written (a move back: carriage return and rewrite;
// blink: SGR 5), leaving the same text visible.
void UseLineConsole();
// Full screen on the user's terminal; false when stdin/stdout is not a
// terminal or the terminal cannot be set up (unknown, or cannot place its
// cursor). Redraws the changed cells at every key wait, and after output at
// most every 50 ms (at once for the first output after a key) and on
// ConsoleTick. Needs 80x24 (row 25 shows when there is room); a smaller
// terminal gets a request to enlarge it, and keys are refused meanwhile.
// The terminal's modes are restored from the platform's cleanup stack on a
// signal or crash; CloseConsoleDevice does the full job on the normal way out.
bool UseTerminalConsole();
// The screen is left on the terminal when the program ends (the usage
// pages): printed after the terminal is given back.
void KeepScreenOnExit();
// For output that is not a terminal: every key wait prints the screen as
// plain UTF-8 text (trailing blanks and empty rows at the bottom left out,
// an empty line between pages) and answers with a blank key; a wait with
// nothing new on the screen is answered with Esc. The last screen is printed
// when the device closes, unless it was printed already.
void UsePagePrinterConsole();
// Hands the terminal to a child program in its normal mode, and takes it
// back with a full repaint (the shell). Nothing happens on other devices.
void SuspendConsole();
void ResumeConsole();
// Closes the device in use: prints what is left, gives the terminal back.
// Call it on the normal way out, before PlatformStop; later calls do nothing.
void CloseConsoleDevice();
