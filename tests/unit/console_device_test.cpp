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
