// SPDX-License-Identifier: GPL-2.0-or-later
// Fills video memory with a known pattern and shows it until a key:
//   rows 1-16  the 256 code page 437 characters, 16 a row from column 1,
//              in light grey on black (row r holds 16(r-1) .. 16(r-1)+15);
//   row 18     a frame of single and double lines;
//   rows 20-23 'A' in every foreground (column 1 + fg) on every background
//              (row 20 + bg/2, columns 17-32 for odd backgrounds);
//   row 24     "BLINK" with the blink bit set, then "steady".
// With the argument "mono" it uses the monochrome segment and mode; with
// "nowinch" it blocks the resize signal, as if every one were lost.
// Each key is answered on row 25 with its bytes; Esc ends it.
#include "platform/cleanup.h"
#include "platform/console/console.h"
#include "platform/console/terminal.h"
#include "platform/port_startup.h"
#include "state/product.h"
#include "platform/console/video.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void Put(uint16_t* cells, int x, int y, uint8_t ch, uint8_t attribute)
{
    cells[(y - 1) * ScreenColumns + (x - 1)] = static_cast<uint16_t>(attribute << 8 | ch);
}

void PutText(uint16_t* cells, int x, int y, std::string_view text, uint8_t attribute)
{
    for (char ch : text) Put(cells, x++, y, static_cast<uint8_t>(ch), attribute);
}

void DrawPattern(uint16_t* cells)
{
    for (int i = 0; i < ScreenCells; ++i) cells[i] = 0x0720;
    for (int code = 0; code < 256; ++code) Put(cells, 1 + code % 16, 1 + code / 16, static_cast<uint8_t>(code), 0x07);
    PutText(cells, 1, 18, "\xDA\xC4\xBF\xC9\xCD\xBB\xB3\xBA\xC0\xD9\xC8\xBC\xC3\xB4\xC5\xCE", 0x07);
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
            Put(cells, 1 + fg + (bg % 2) * 16, 20 + bg / 2, 'A', static_cast<uint8_t>(bg << 4 | fg));
    PutText(cells, 1, 24, "BLINK", 0x8F);
    PutText(cells, 7, 24, "steady", 0x0F);
}

}  // namespace

int main(int argc, char** argv)
{
    bool mono = argc > 1 && std::strcmp(argv[1], "mono") == 0;
    if (argc > 1 && std::strcmp(argv[1], "nowinch") == 0) {
        sigset_t resize;
        sigemptyset(&resize);
        sigaddset(&resize, SIGWINCH);
        sigprocmask(SIG_BLOCK, &resize, nullptr);
    }
    PlatformStart(product.programName);
    if (!UseTerminalConsole()) {
        std::fputs("test_pattern: needs a terminal\n", stderr);
        return 1;
    }
    SetBiosVideoMode(mono ? 7 : 3);
    DrawPattern(VideoMemory(mono ? MonoSegment : ColourSegment));
    SetCursorShape(1, 0);
    for (;;) {
        uint8_t character = ReadKey();
        if (character == 0x1B) break;
        GotoXY(1, 25);
        WriteText("key " + std::to_string(character));
    }
    CloseConsoleDevice();
    PlatformStop();
    return 0;
}
