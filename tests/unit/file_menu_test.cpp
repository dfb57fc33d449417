// SPDX-License-Identifier: GPL-2.0-or-later
#include "fixtures.h"

#include "platform/shell.h"
#include "tools/file_menu.h"
#include "tools/dump.h"

#include <sys/stat.h>

using namespace testkit;

namespace {

// Drives the File pull-down with scripted keys and checks what it leaves behind: the step handed
// back, the screen, the window, the dump and the signal settings. The fixture points the command
// interpreter at a path that does not exist, so a shell runs only after UseShellScript, and a
// marker file shows that it did. The menu keeps its chosen item from one FileMenuLoop call to the
// next, so a key string depends on the visits before it.
class FileMenu : public MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        SetWindow(2, 5, 80, 24);
        marker = dir / "ran";
        SetCommandInterpreter("/nonexistent/sh");
    }
    void TearDown() override
    {
        SetCommandInterpreter("/bin/sh");
        MenuScreenTest::TearDown();
    }
    // A stand-in for the user's shell: a script that runs body and ends.
    void UseShellScript(const std::string& body)
    {
        script = (dir / "shell").string();
        // The temporary stream closes at the end of this statement; Linux refuses to execute a
        // file that is still open for writing.
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        ::chmod(script.c_str(), 0755);
        SetCommandInterpreter(script.c_str());
    }
    std::string script;
    std::filesystem::path marker;
};

TEST_F(FileMenu, HandsBackTheStepByHowItWasLeft)
{
    struct Case {
        const char* name;
        std::string keys;
        MenuStep step;
    } cases[] = {
        {"esc", "\x1B", MenuStep::Stay},
        {"exit", Keys(ScanDown, 4) + "\r", MenuStep::Stay},
        {"left on exit", KeyOf(ScanLeft), MenuStep::Left},
        {"right on load", KeyOf(ScanDown) + KeyOf(ScanRight), MenuStep::Right},
        {"left on save", KeyOf(ScanDown) + KeyOf(ScanLeft), MenuStep::Left},
    };
    // The pull-down's status line stays on the frame's bottom row (row 24)
    // until the menu bar draws the frame again.
    const auto before = Screen(1, 23);
    // The order of the cases matters, since the chosen item carries over: four Downs reach Exit,
    // the next case finds it still chosen, one Down wraps to Load and one more reaches Save.
    for (const Case& c : cases) {
        HeadlessKeys(c.keys);
        EXPECT_EQ(FileMenuLoop(), c.step) << c.name;
        EXPECT_EQ(HeadlessKeysLeft(), 0u) << c.name;
        EXPECT_EQ(ScreenDiff(Screen(1, 23), before), "") << c.name;
        EXPECT_EQ(WindowRight(), 79) << c.name;
    }
}

TEST_F(FileMenu, RedrawsTheDumpOnceWhereTheLastFillBegan)
{
    ShowDump(0);
    SetWindow(2, 5, 80, 24);
    const std::string fill = Keys(ScanDown, 2) + "\r";
    // Two fills in one visit, each as start, end and value; the first Esc leaves the fill, the
    // second the menu. The dump must then begin at 1000h, not at 12345h.
    HeadlessKeys(fill + "12345\r12346\raa\r" + "1000\r1001\r55\r\x1B" + "\x1B");
    FileMenuLoop();
    EXPECT_EQ(viewAddress, 0x1000);
    EXPECT_EQ(Text(7, 3, 7), " 1000");
    EXPECT_EQ(Text(7, 9, 13), "55 55");
    EXPECT_EQ(BoardFile()[0x12346], 0xAA);

    // A visit that writes nothing draws nothing and reads nothing.
    ForgetTraffic();
    HeadlessKeys(KeyOf(ScanDown) + "\r\x1B");  // Shell, which cannot start here
    FileMenuLoop();
    EXPECT_EQ(memoryChanged, 0);
    EXPECT_EQ(BytesRead(), 0);
}

TEST_F(FileMenu, ShellRunsTheInterpreterAndBringsTheScreenBack)
{
    UseShellScript("touch '" + marker.string() + "'");
    const std::string toShell = Keys(ScanDown, 3);
    RunWithKeys(toShell, [] { FileMenuLoop(); });
    const auto withPullDown = Screen();
    const uint8_t attribute = textAttr;

    // Back to the first item: three Downs counted from Shell would end on Save.
    ResetMenus();
    SetWindow(2, 5, 80, 24);
    bool ended = RunWithKeys(toShell + "\r", [] { FileMenuLoop(); });
    // False means the keys ran out with the loop still waiting, so the shell's end did not close
    // the menu.
    EXPECT_FALSE(ended);
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(ScreenDiff(Screen(), withPullDown), "");
    EXPECT_EQ(textAttr, attribute);
}

TEST_F(FileMenu, ShellThatCannotStartReturnsAtOnce)
{
    const auto before = Screen();
    textAttr = 0x1E;
    RunShell();
    EXPECT_EQ(ScreenDiff(Screen(), before), "");
    EXPECT_EQ(textAttr, 0x1E);
}

TEST_F(FileMenu, KeyboardSignalsGoToTheShellNotToTheProgram)
{
    // The child sends both signals to this process, which must ignore them;
    // its own SIGINT must still end the child.
    UseShellScript("kill -INT $PPID; kill -QUIT $PPID; touch '" + marker.string() +
                   "'; kill -INT $$; touch '" + marker.string() + ".after'");
    RunShell();
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_FALSE(std::filesystem::exists(marker.string() + ".after"));
    struct sigaction now {};
    // With no new action given this only asks for the current one: the ignoring must end with the
    // shell.
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN);
}

}  // namespace
