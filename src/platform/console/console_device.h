// SPDX-License-Identifier: GPL-2.0-or-later
// The narrow interface of the devices that show the console: terminal
// (ncursesw), line output (stdout, teletype style), page printer and headless
// (tests). The console core calls the device at these points, never checking
// for null: a hook a device leaves out does nothing (a key read answers Esc,
// which ends whatever waits), so a device names only the hooks it needs.
#pragma once

inline void NoDeviceAction() {}
inline void NoDeviceCell(int, int) {}
inline void NoDeviceRow(int) {}
inline int NoDeviceKey() { return 0x1B; }
inline bool NoDeviceKeyWaiting() { return false; }

struct ConsoleDevice {
    const char* name = "none";
    bool ownsTerminal = false;                // full screen on the user's terminal: it can be handed to a child
    void (*present)() = NoDeviceAction;       // show video memory now
    int (*readKey)() = NoDeviceKey;           // next byte of the key stream (0 then scan code for an extended key)
    void (*bell)() = NoDeviceAction;
    void (*written)(int x, int y) = NoDeviceCell;  // a character cell was just written (screen coordinates from 1)
    void (*lineFeed)(int y) = NoDeviceRow;    // a line feed leaves screen row y (called before any scroll)
    void (*close)() = NoDeviceAction;         // give the terminal back
    void (*flush)() = NoDeviceAction;         // a console call that writes has finished (once per call, not per cell)
    void (*tick)() = NoDeviceAction;          // long work is going on (ConsoleTick)
    void (*suspend)() = NoDeviceAction;       // hand the terminal to a child program in its normal mode
    void (*resume)() = NoDeviceAction;        // take it back and repaint
    bool (*keyWaiting)() = NoDeviceKeyWaiting;  // a key can be read without waiting (asked between bytes of long work)
};

// What the machine above the console lends it (ConnectConsole): the devices
// push the undo of their terminal set-up here, and the terminal lets start-up
// warnings be read before the full screen covers them.
void PushConsoleCleanup(void (*undo)());
int ConsoleStartupWarnings();
