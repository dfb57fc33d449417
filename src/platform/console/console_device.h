// The narrow interface of the devices that show the console: terminal
// (ncursesw), line output (stdout, teletype style), page printer and headless
// (tests). The console core calls the device at these points; every hook may
// be null.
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
