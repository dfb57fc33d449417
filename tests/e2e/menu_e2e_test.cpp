// SPDX-License-Identifier: GPL-2.0-or-later
// The menu program as a user of the board sees it: the real romux and
// romuxpp in tmux, on a simulated board whose file the test prepares and
// reads back.
#include "tmux_harness.h"

#include "state/product.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;

namespace {

constexpr size_t BoardBytes = 0x40000;

uint8_t Pattern(size_t address) { return static_cast<uint8_t>(address * 7 + (address >> 8)); }

std::string RightTrimmed(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

class MenuProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        board = dir + "/board.ram";
        WriteBoard(board);
    }

    static void WriteBoard(const std::string& path, uint8_t xorWith = 0)
    {
        std::vector<char> ram(BoardBytes);
        for (size_t a = 0; a < BoardBytes; ++a) ram[a] = static_cast<char>(Pattern(a) ^ xorWith);
        std::ofstream(path, std::ios::binary).write(ram.data(), static_cast<std::streamsize>(ram.size()));
    }
    static std::vector<uint8_t> Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // Polls the board file until the byte at address has the value.
    static bool BoardHolds(const std::string& path, size_t address, uint8_t value)
    {
        for (int i = 0; i < 50; ++i) {
            auto ram = Read(path);
            if (ram.size() > address && ram[address] == value) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    SessionOptions Options(std::vector<std::pair<std::string, std::string>> more = {}, bool inShell = false)
    {
        SessionOptions options;
        options.environment = {{"ROMUX_LPT1", "sim:" + board}, {"ROMUX_LPT2", "none"}, {"ROMUX_LPT3", "none"}};
        for (auto& pair : more) options.environment.push_back(pair);
        options.inShell = inShell;
        return options;
    }

    testkit::ScratchDir scratch{"rmx"};  // short: the load dialog takes 36 characters
    std::string dir = scratch.path;
    std::string board;
};

// A lone Esc is told from the start of a key sequence by a short pause:
// give it that pause before the next key, as a typing user does.
void Escape(TmuxSession& session)
{
    session.SendKey("Escape");
    session.Settle();
}

std::string HexRow(size_t address)
{
    char text[64];
    std::snprintf(text, sizeof text, "%c%04X %02X %02X %02X", address > 0xFFFF ? '1' : ' ',
                  static_cast<unsigned>(address & 0xFFFF), Pattern(address), Pattern(address + 1),
                  Pattern(address + 2));
    return text;
}

TEST_F(MenuProgram, BothProgramsStartWithTitlesBarAndTheBoardsFirstPage)
{
    struct Case {
        const char* binary;
        const Product& product;
    } cases[] = {{ROMUX_BIN, romuxProduct}, {ROMUXPP_BIN, romuxppProduct}};
    for (const Case& c : cases) {
        TmuxSession session({c.binary}, Options());
        Screen screen = session.WaitFor("Quit");
        EXPECT_EQ(screen.Row(1), RightTrimmed(c.product.title1)) << c.binary;
        EXPECT_EQ(screen.Row(2), RightTrimmed(c.product.title2)) << c.binary;
        EXPECT_EQ(screen.StyleAt(30, 1).foreground, 11) << c.binary;  // yellow
        EXPECT_NE(screen.Row(3).find("Help        File            Edit              Option           Quit"),
                  std::string::npos)
            << c.binary;
        EXPECT_EQ(screen.StyleAt(6, 3).background, 2) << c.binary;  // Help highlighted in green
        EXPECT_NE(screen.Row(5).find("0  1  2  3  4  5  6  7  - 8  9  A  B  C  D  E  F         ASCII"),
                  std::string::npos);
        EXPECT_NE(screen.Row(7).find(HexRow(0)), std::string::npos) << screen.Text();
        EXPECT_NE(screen.Row(22).find(HexRow(0xF0)), std::string::npos) << screen.Text();
        EXPECT_EQ(screen.StyleAt(10, 7).background, 4) << c.binary;  // blue
    }
}

// A port that cannot be used is reported on standard error before the full
// screen would cover the message: the user reads it and presses Enter.
TEST_F(MenuProgram, StartUpWarningStaysReadableUntilEnter)
{
    TmuxSession session({ROMUX_BIN}, Options({{"ROMUX_LPT2", "/dev/romux-no-such-port"}}));
    Screen screen = session.WaitFor("Press Enter to continue...");
    EXPECT_TRUE(screen.Contains("LPT2 /dev/romux-no-such-port")) << screen.Text();
    EXPECT_FALSE(screen.Contains("Quit")) << screen.Text();
    session.SendKey("Enter");
    screen = session.WaitFor("Quit");
    EXPECT_NE(screen.Row(7).find(HexRow(0)), std::string::npos) << screen.Text();
}

// A board that another program holds has no bytes to show: the dump says
// why, and reads the board once that program has ended, from the Options
// menu's Port item or a dump drawn anew (the editor's).
TEST_F(MenuProgram, ABoardHeldByAnotherProgramIsToldThenReadOnceFree)
{
    struct Case {
        const char* name;
        std::vector<const char*> keys;  // after the holder has ended
        const char* shown;              // what must show before the check
    } cases[] = {
        {"Option, Port", {"Left", "Left", "Enter", "Enter", "Escape"}, "Quit"},
        {"Edit", {"Right", "Right", "Enter"}, "Alt-A"},
    };
    const std::string image = dir + "/rom.bin";
    std::ofstream(image, std::ios::binary) << "0123456789ABCDEF";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBoard(board);
        TmuxSession holder({ROMUX_BIN, image, "-w"}, Options());
        holder.WaitFor("Watching");
        TmuxSession session({ROMUX_BIN}, Options());
        session.WaitFor("in use by another program");
        session.SendKey("Enter");
        Screen screen = session.WaitFor("Quit");
        EXPECT_TRUE(screen.Contains(" Printer port LPT1: in use by another program")) << screen.Text();
        EXPECT_TRUE(screen.Contains("The board's bytes show once the port can be used.")) << screen.Text();
        EXPECT_FALSE(screen.Contains("FF FF")) << screen.Text();

        holder.SendKey("C-c");
        ASSERT_GE(holder.WaitForExit(), 0);
        for (const char* key : c.keys) {
            if (std::string(key) == "Escape")
                Escape(session);
            else
                session.SendKey(key);
        }
        screen = session.WaitFor(" 0000 30 31 32 33 34 35 36 37 - 38 39 41 42 43 44 45 46");
        EXPECT_TRUE(screen.Contains(c.shown)) << screen.Text();
        EXPECT_TRUE(screen.Contains("0123456789ABCDEF")) << screen.Text();
        EXPECT_FALSE(screen.Contains("in use by another program")) << screen.Text();
    }
}

TEST_F(MenuProgram, BytesTypedInTheEditorGoToTheBoard)
{
    TmuxSession session({ROMUX_BIN}, Options());
    session.WaitFor("Quit");
    session.SendKey("Right");
    session.SendKey("Right");
    session.SendKey("Enter");
    session.WaitFor("Alt-A : Go to address");
    session.SendText("41");
    session.SendKey("Down");
    session.SendText("7e");
    Screen screen = session.Settle();
    EXPECT_TRUE(BoardHolds(board, 0x00, 0x41));
    EXPECT_TRUE(BoardHolds(board, 0x11, 0x7E));
    auto ram = Read(board);
    for (size_t a = 0; a < BoardBytes; ++a)
        if (a != 0x00 && a != 0x11 && ram[a] != Pattern(a)) ADD_FAILURE() << "changed " << std::hex << a;
    EXPECT_NE(screen.Row(7).find(" 0000 41 "), std::string::npos) << screen.Text();
    EXPECT_EQ(screen.CharAt(62, 7), U'A');
    EXPECT_EQ(screen.CharAt(63, 8), U'~');

    // Go to address past the top of memory shows the last page.
    session.SendKey("M-a");
    session.WaitFor("ADDRESS :");
    session.SendText("1fff7\r");
    screen = session.WaitFor("1FFF0");
    EXPECT_NE(screen.Row(7).find(HexRow(0x1FF00)), std::string::npos) << screen.Text();
    EXPECT_NE(screen.Row(22).find(HexRow(0x1FFF0)), std::string::npos) << screen.Text();
    EXPECT_EQ(screen.cursorY, 22);
    EXPECT_EQ(screen.cursorX, 30);  // byte 7's high digit

    // Leaving the editor, the main screen keeps its last page.
    Escape(session);
    session.SendKey("Enter");
    screen = session.WaitFor("Alt-A");
    EXPECT_NE(screen.Row(7).find(HexRow(0x1FF00)), std::string::npos) << screen.Text();
}

TEST_F(MenuProgram, OptionsChangeWhatTheNextLoadAndTheLinkUse)
{
    const std::string second = dir + "/lpt2.ram";
    WriteBoard(second, 0xFF);
    const std::string image = dir + "/a.hex";
    std::ofstream(image) << ":0400000001020304F2\r\n:00000001FF\r\n";
    TmuxSession session({ROMUX_BIN}, Options({{"ROMUX_LPT2", "sim:" + second}}));
    session.WaitFor("Quit");
    session.SendKey("Left");
    session.SendKey("Left");
    session.SendKey("Enter");  // Option
    session.WaitFor("Port     LPT1");
    session.SendKey("Enter");
    session.SendKey("Down");
    session.SendKey("Down");
    session.SendKey("Enter");
    session.SendKey("Down");
    session.SendKey("Enter");
    Screen screen = session.WaitFor("Verify    Yes");
    EXPECT_TRUE(screen.Contains("Port     LPT2"));
    EXPECT_TRUE(screen.Contains("Intel     Hex"));

    // Closed and opened again, it shows the settings in force.
    Escape(session);
    EXPECT_FALSE(session.Capture().Contains("Verify    Yes"));
    session.SendKey("Enter");
    screen = session.WaitFor("Verify    Yes");
    EXPECT_TRUE(screen.Contains("Port     LPT2"));

    // Left walks to Edit; the editor now reads the board on LPT2.
    session.SendKey("Left");
    session.SendKey("Enter");
    screen = session.WaitFor("Alt-A");
    char first[16];
    std::snprintf(first, sizeof first, " 0000 %02X ", Pattern(0) ^ 0xFF);
    EXPECT_NE(screen.Row(7).find(first), std::string::npos) << screen.Text();

    // The next load takes the file as Intel hex and writes it to LPT2.
    Escape(session);
    session.SendKey("Left");
    session.SendKey("Enter");  // File
    session.WaitFor("Load");
    session.SendKey("Enter");
    session.WaitFor("FILE NAME");
    session.SendText(image + "\r");
    screen = session.WaitFor("Offset");
    session.SendText("\r");
    EXPECT_TRUE(BoardHolds(second, 0, 0x01));
    EXPECT_TRUE(BoardHolds(second, 3, 0x04));
    EXPECT_EQ(Read(board)[0], Pattern(0));
}

TEST_F(MenuProgram, ShellRunsACommandAndTheScreenComesBackUnchanged)
{
    const std::string marker = dir + "/from-shell";
    TmuxSession session({ROMUX_BIN}, Options());
    session.WaitFor("Quit");
    session.SendKey("Right");
    session.SendKey("Enter");
    session.WaitFor("Shell");
    for (int i = 0; i < 3; ++i) session.SendKey("Down");
    const Screen before = session.Settle();
    session.SendKey("Enter");
    Screen shell = session.WaitFor("Exit Return to ROMUX...");
    EXPECT_EQ(shell.Row(1), "Exit Return to ROMUX...");
    session.SendText("touch " + marker + "; exit\r");
    const Screen after = session.WaitFor("EPROM Emulator");
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_EQ(after.Text(), before.Text());
    EXPECT_TRUE(after.styles == before.styles);

    // The pull-down is active again.
    session.SendKey("Up");
    EXPECT_TRUE(session.Settle().Contains(": Fill range of memory with byte"));
}

TEST_F(MenuProgram, QuitGivesTheTerminalBack)
{
    TmuxSession session({ROMUX_BIN}, Options({}, true));
    session.WaitFor("Quit");
    session.SendKey("Left");
    session.SendKey("Enter");
    bool ended = false;
    for (int i = 0; i < 50 && !ended; ++i) {
        ended = !session.Capture().Contains("EPROM Emulator");
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(ended);
    // Typed text echoes and a line is taken whole: the terminal is in its
    // normal mode again.
    session.SendText("echo back-$((40+2)) status-$?\r");
    Screen screen = session.WaitFor("back-42 status-0");
    EXPECT_TRUE(screen.Contains("echo back-$((40+2)) status-$?"));
}

}  // namespace
