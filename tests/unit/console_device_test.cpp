// SPDX-License-Identifier: GPL-2.0-or-later
// The console core over devices: hooks a device leaves out, and handing the
// terminal to a child program.
#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "platform/console/headless.h"
#include "platform/console/video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string ScreenRow(int y, int columns)
{
    std::string text;
    for (int x = 0; x < columns; ++x) text += static_cast<char>(ActiveVideoMemory()[(y - 1) * ScreenColumns + x]);
    return text;
}

TEST(ConsoleDevice, ADeviceWithNoHooksStillGetsEveryWriteIntoVideoMemory)
{
    const ConsoleDevice bare{.name = "bare"};
    ResetConsole();
    UseConsoleDevice(&bare);
    SetWindow(1, 24, 80, 25);
    WriteLine("scrolled away");
    WriteLine("first");
    Beep();
    WriteText("second");
    ConsoleTick();
    EXPECT_EQ(ReadKey(), 0x1B) << "a key wait without keys ends as Esc would end it";
    SuspendConsole();
    ResumeConsole();
    CloseConsoleDevice();
    EXPECT_EQ(ScreenRow(24, 6), "first ");
    EXPECT_EQ(ScreenRow(25, 6), "second");
    UseHeadlessConsole();
}

// A note stands in the cells after the cursor and goes before anything
// else is written there, giving the cells back; the cursor never moves.
TEST(ConsoleDevice, ACellNoteLeavesTheCellsAndTheCursorAsTheyWere)
{
    ResetConsole();
    UseHeadlessConsole();
    SetWindow(11, 3, 30, 6);
    WriteText("0123456789abcdefghij");  // the whole row, then on to the next
    GotoXY(1, 1);
    WriteText(" Loading...");
    const std::vector<uint16_t> before(ActiveVideoMemory(), ActiveVideoMemory() + ScreenCells);

    textAttr = 0x8B;
    ShowCellNote(" 42%");
    EXPECT_EQ(ScreenRow(3, 30).substr(10), " Loading... 42%fghij");
    EXPECT_EQ(ActiveVideoMemory()[2 * ScreenColumns + 11 + 10] >> 8, 0x8B) << "in the text's attribute";
    EXPECT_EQ(WhereX(), 12);
    EXPECT_EQ(WhereY(), 1);
    ShowCellNote(" 100% and more text than the row has room for");
    EXPECT_EQ(ScreenRow(3, 30).substr(10), " Loading... 100% and");
    EXPECT_EQ(ScreenRow(4, 30).substr(10), std::string(20, ' ')) << "clipped to the window's row";
    WipeCellNote();
    EXPECT_EQ(std::vector<uint16_t>(ActiveVideoMemory(), ActiveVideoMemory() + ScreenCells), before);

    ShowCellNote(" 7%");
    WriteText("  Done");
    EXPECT_EQ(ScreenRow(3, 30).substr(10), " Loading...  Donehij");

    // A cell drawn over straight into video memory keeps the drawing.
    GotoXY(1, 2);
    ShowCellNote("xy");
    ActiveVideoMemory()[3 * ScreenColumns + 10] = 0x0700 | '#';
    WipeCellNote();
    EXPECT_EQ(ScreenRow(4, 12).substr(10), "# ");
    ResetConsole();
}

int suspends = 0;
int resumes = 0;

TEST(ConsoleDevice, OnlyADeviceThatOwnsTheTerminalHandsItOver)
{
    for (bool owns : {false, true}) {
        ConsoleDevice device{.name = "counting", .ownsTerminal = owns};
        device.suspend = [] { ++suspends; };
        device.resume = [] { ++resumes; };
        suspends = resumes = 0;
        ResetConsole();
        UseConsoleDevice(&device);
        WriteText("kept");
        std::vector<uint16_t> before(ActiveVideoMemory(), ActiveVideoMemory() + ScreenCells);
        SuspendConsole();
        ResumeConsole();
        EXPECT_EQ(ConsoleOwnsTerminal(), owns);
        EXPECT_EQ(suspends, owns ? 1 : 0) << owns;
        EXPECT_EQ(resumes, owns ? 1 : 0) << owns;
        EXPECT_EQ(std::vector<uint16_t>(ActiveVideoMemory(), ActiveVideoMemory() + ScreenCells), before) << owns;
        EXPECT_EQ(WhereX(), 5) << owns;
    }
    UseHeadlessConsole();
}

}  // namespace
