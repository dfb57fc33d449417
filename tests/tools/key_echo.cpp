// SPDX-License-Identifier: GPL-2.0-or-later
// Shows every key as the program gets it: "#n char XX scan YY" in hex, one
// line per key, scrolling. Ctrl+X ends it. Ctrl+L stands for long link
// work: it writes " Working..." and then only calls ConsoleTick for a second,
// as the port layer does, before it writes " done"; Ctrl+W writes its text
// in two pieces, ticks once and then blocks for a second, as a loader
// whose file read has to wait. Ctrl+E runs the command
// interpreter in between, as the File menu's shell item does. Used by the
// terminal tests.
#include "platform/cleanup.h"
#include "platform/console/console.h"
#include "platform/console/terminal.h"
#include "platform/port_startup.h"
#include "state/product.h"
#include "platform/shell.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr uint8_t CtrlX = 0x18;
constexpr uint8_t CtrlL = 0x0C;
constexpr uint8_t CtrlE = 0x05;
constexpr uint8_t CtrlW = 0x17;

void LongWork()
{
    WriteText(" Working...");
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) ConsoleTick();
    WriteLine(" done");
}

void BlockedWork()
{
    WriteText(" Wait");
    WriteText("ing...");
    ConsoleTick();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    WriteLine(" done");
}

std::string Hex(uint8_t byte)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

}  // namespace

int main()
{
    PlatformStart(product.programName);
    if (!UseTerminalConsole()) {
        std::fputs("key_echo: needs a terminal\n", stderr);
        return 1;
    }
    ClearScreen();
    WriteLine("key echo ready");
    for (int count = 1;; ++count) {
        uint8_t character = ReadKey();
        uint8_t scanCode = character == 0 ? ReadKey() : 0;
        if (character == CtrlX) break;
        WriteLine("#" + std::to_string(count) + " char " + Hex(character) + " scan " + Hex(scanCode));
        if (character == CtrlL) LongWork();
        if (character == CtrlW) BlockedWork();
        if (character == CtrlE) RunCommandInterpreter();
    }
    CloseConsoleDevice();
    PlatformStop();
    return 0;
}
