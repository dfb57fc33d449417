// SPDX-License-Identifier: GPL-2.0-or-later
// The console on a real terminal (tmux): keys, glyphs, colours, giving the
// terminal back, and the usage pages.
#include "tmux_harness.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace e2e;

const std::string KeyEcho = std::string(ROMUX_SHIM_DIR) + "/key_echo";
const std::string TestPattern = std::string(ROMUX_SHIM_DIR) + "/test_pattern";
const std::string UsagePages = std::string(ROMUX_SHIM_DIR) + "/usage_pages";

SessionOptions WithTerm(const char* term)
{
    SessionOptions options;
    options.environment = {{"TERM", term}};
    return options;
}

SessionOptions InShell()
{
    SessionOptions options;
    options.inShell = true;
    return options;
}

struct KeyCase {
    const char* tmuxKey;  // a tmux key name, or literal text after "="
    const char* expected; // "char XX scan YY" as key_echo shows it
};

const KeyCase keyCases[] = {
    {"Up", "char 00 scan 48"},     {"Down", "char 00 scan 50"},   {"Left", "char 00 scan 4B"},
    {"Right", "char 00 scan 4D"},  {"Home", "char 00 scan 47"},   {"End", "char 00 scan 4F"},
    {"PPage", "char 00 scan 49"},  {"NPage", "char 00 scan 51"},  {"C-Home", "char 00 scan 77"},
    {"C-End", "char 00 scan 75"},  {"M-a", "char 00 scan 1E"},    {"M-z", "char 00 scan 2C"},
    {"F1", "char 00 scan 3B"},     {"F2", "char 00 scan 3C"},     {"F5", "char 00 scan 3F"},
    {"F6", "char 00 scan 40"},     {"F10", "char 00 scan 44"},    {"Enter", "char 0D scan 00"},
    {"Escape", "char 1B scan 00"}, {"BSpace", "char 08 scan 00"}, {"C-h", "char 08 scan 00"},
    {"Tab", "char 09 scan 00"},    {"C-@", "char 00 scan 03"},    {"=A", "char 41 scan 00"},
    {"=\xc3\xa9", "char 82 scan 00"},  // é
};

void Press(TmuxSession& session, const char* key)
{
    if (key[0] == '=')
        session.SendText(key + 1);
    else
        session.SendKey(key);
}

// Waits for key_echo's line "#n ..." and gives it.
std::string EchoLine(TmuxSession& session, int n)
{
    std::string mark = "#" + std::to_string(n) + " ";
    for (int tries = 0; tries < 100; ++tries) {
        Screen screen = session.Capture();
        for (int y = static_cast<int>(screen.cells.size()); y >= 1; --y)
            if (screen.Row(y).rfind(mark, 0) == 0) return screen.Row(y);
        std::this_thread::sleep_for(20ms);
    }
    return "(no line " + mark + ")";
}

TEST(TerminalKeys, EveryKeyArrivesAsThePcGivesIt)
{
    for (const char* term : {"tmux-256color", "xterm-256color", "screen"}) {
        TmuxSession session({KeyEcho}, WithTerm(term));
        ASSERT_TRUE(session.WaitFor("key echo ready").Contains("key echo ready")) << term;
        int n = 0;
        for (const auto& key : keyCases) {
            Press(session, key.tmuxKey);
            ++n;
            EXPECT_EQ(EchoLine(session, n), "#" + std::to_string(n) + " " + key.expected)
                << key.tmuxKey << " with TERM=" << term;
        }
    }
}

TEST(TerminalKeys, UnknownSequenceIsSwallowedNotEsc)
{
    TmuxSession session({KeyEcho});
    session.WaitFor("key echo ready");
    session.SendText("\033[99~");  // no such key
    session.SendText("q");
    EXPECT_EQ(EchoLine(session, 1), "#1 char 71 scan 00");
}

// Ctrl+L: ticks all through the work; Ctrl+W: one tick, then a wait for a
// file read, with the text still unshown from a moment before.
TEST(TerminalScreen, ProgressTextShowsDuringLongWork)
{
    const struct {
        const char* key;
        const char* text;
    } cases[] = {{"C-l", " Working..."}, {"C-w", " Waiting..."}};
    for (const auto& work : cases) {
        TmuxSession session({KeyEcho});
        session.WaitFor("key echo ready");
        session.SendKey(work.key);
        Screen during = session.WaitUntil([&](const Screen& s) { return s.Contains(work.text); }, 900ms);
        EXPECT_TRUE(during.Contains(work.text)) << during.Text();
        EXPECT_FALSE(during.Contains("done")) << during.Text();
        EXPECT_TRUE(session.WaitFor("done").Contains(std::string(work.text) + " done"));
    }
}

// The PC colour n as ANSI numbers it.
int Ansi(int pcColour)
{
    constexpr int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[pcColour & 7] + (pcColour & 8);
}

// Also under a locale without UTF-8, which the device swaps for C.UTF-8.
TEST(TerminalScreen, GlyphsShowAsVideoMemoryHoldsThem)
{
    for (const char* lang : {"C.UTF-8", "C", "POSIX"}) {
        SessionOptions options;
        options.environment = {{"LANG", lang}};
        TmuxSession session({TestPattern}, options);
        Screen screen = session.WaitFor("steady");
        EXPECT_EQ(screen.Row(1), " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼") << lang;
        EXPECT_EQ(screen.Row(2), "►◄↕‼¶§▬↨↑↓→←∟↔▲▼") << lang;
        EXPECT_EQ(screen.Row(3), " !\"#$%&'()*+,-./") << lang;
        EXPECT_EQ(screen.Row(8), "pqrstuvwxyz{|}~⌂") << lang;
        EXPECT_EQ(screen.Row(9), "ÇüéâäàåçêëèïîìÄÅ") << lang;
        EXPECT_EQ(screen.Row(12), "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐") << lang;
        EXPECT_EQ(screen.Row(13), "└┴┬├─┼╞╟╚╔╩╦╠═╬╧") << lang;
        EXPECT_EQ(screen.Row(14), "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀") << lang;
        EXPECT_EQ(screen.Row(16), "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0") << lang;
        EXPECT_EQ(screen.Row(18), "┌─┐╔═╗│║└┘╚╝├┤┼╬") << lang;
        EXPECT_FALSE(screen.cursorVisible);  // the pattern hides it (start line above end line)
    }
}

TEST(TerminalScreen, ColoursAndBlinkShowAsVideoMemoryHoldsThem)
{
    for (const char* term : {"tmux-256color", "screen"}) {
        bool sixteen = std::string(term) != "screen";
        TmuxSession session({TestPattern}, WithTerm(term));
        Screen screen = session.WaitFor("steady");
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 16; ++fg) {
                CellStyle style = screen.StyleAt(1 + fg + (bg % 2) * 16, 20 + bg / 2);
                int expected = sixteen ? Ansi(fg) : Ansi(fg) & 7;
                EXPECT_EQ(style.foreground, expected) << term << " fg " << fg << " bg " << bg;
                EXPECT_EQ(style.background, Ansi(bg)) << term << " fg " << fg << " bg " << bg;
                if (!sixteen) {
                    EXPECT_EQ(style.bold, fg > 7) << term << " fg " << fg;
                }
            }
        EXPECT_TRUE(screen.StyleAt(1, 24).blink) << term;
        EXPECT_FALSE(screen.StyleAt(7, 24).blink) << term;
    }
}

TEST(TerminalScreen, MonochromeModeShowsItsOwnAttributes)
{
    TmuxSession session({TestPattern, "mono"});
    Screen screen = session.WaitFor("steady");
    EXPECT_TRUE(screen.StyleAt(17, 23).reverse);   // 70h
    EXPECT_FALSE(screen.StyleAt(8, 20).reverse);   // 07h
    EXPECT_TRUE(screen.StyleAt(16, 20).bold);      // 0Fh
}

// The resize is followed even when its signal never comes through (here
// blocked; in life lost just before a read blocks).
TEST(TerminalScreen, SmallTerminalGetsARequestUntilEnlarged)
{
    const std::vector<std::string> launches[] = {{TestPattern}, {TestPattern, "nowinch"}};
    for (const auto& command : launches) {
        SessionOptions small;
        small.columns = 70;
        small.rows = 20;
        TmuxSession session(command, small);
        Screen screen = session.WaitFor("enlarge");
        EXPECT_TRUE(screen.Contains("Please enlarge the terminal to at least 80 x 24")) << screen.Text();
        session.SendText("x");  // refused while too small
        RunCommand({"tmux", "-S", session.Directory() + "/tmux.sock", "resize-window", "-t", "main", "-x", "80", "-y",
                    "24"});
        screen = session.WaitFor("steady");
        EXPECT_EQ(screen.Row(18), "┌─┐╔═╗│║└┘╚╝├┤┼╬") << command.back() << "\n" << screen.Text();
        EXPECT_EQ(screen.Row(24), "BLINK steady");  // 24 rows are enough: the 25th is left out
        EXPECT_FALSE(screen.Contains("key 120"));
    }
}

TEST(TerminalScreen, TerminalsThatCannotShowAScreenAreRefused)
{
    for (const char* term : {"dumb", "no-such-terminal"}) {
        SessionOptions options = WithTerm(term);
        options.inShell = true;
        TmuxSession session({"sh", "-c", KeyEcho + "; echo status $?"}, options);
        Screen screen = session.WaitFor("status 1");
        EXPECT_TRUE(screen.Contains("key_echo: needs a terminal\nstatus 1")) << term << "\n" << screen.Text();
    }
}

// The terminal in its normal mode: echo and canonical input back, the
// typed command echoed, its output shown.
void ExpectTerminalGivenBack(TmuxSession& session)
{
    session.SendText("stty -a | tr ' ' '\\n' | grep -E '^-?(echo|icanon)$' | tr '\\n' ,; echo END\r");
    Screen screen = session.WaitFor("END\n");
    EXPECT_TRUE(screen.Contains("icanon,echo,END")) << screen.Text();
    EXPECT_TRUE(screen.Contains("; echo END")) << screen.Text();  // the typed line echoed
    EXPECT_TRUE(screen.cursorVisible);
}

TEST(TerminalGivenBack, AfterTheProgramEnds)
{
    TmuxSession session({KeyEcho}, InShell());
    session.WaitFor("key echo ready");
    session.SendKey("C-x");
    session.WaitForPrompt();
    ExpectTerminalGivenBack(session);
}

TEST(TerminalGivenBack, ToAChildProgramAndTakenBackAfterIt)
{
    TmuxSession session({KeyEcho});
    session.WaitFor("key echo ready");
    session.SendKey("C-e");
    session.WaitForPrompt();
    ExpectTerminalGivenBack(session);
    session.SendText("exit\r");
    // The shell's screen (the command and its output) goes, the program's
    // comes back whole.
    // Wait for the whole repaint, not only for the shell's text to go.
    Screen back = session.WaitUntil(
        [](const Screen& s) { return !s.Contains("END") && s.Row(2) == "#1 char 05 scan 00"; });
    EXPECT_EQ(back.Row(1), "key echo ready") << back.Text();
    EXPECT_EQ(back.Row(2), "#1 char 05 scan 00") << back.Text();
    session.SendKey("Up");
    EXPECT_EQ(EchoLine(session, 2), "#2 char 00 scan 48");
}

int ChildOf(int pid)
{
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    int child = 0;
    children >> child;
    return child;
}

// The platform's handlers run the device's restore before the signal ends
// the program (a crash included).
TEST(TerminalGivenBack, AfterSignals)
{
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV}) {
        TmuxSession session({KeyEcho}, InShell());
        session.WaitFor("key echo ready");
        int program = ChildOf(session.PanePid());
        ASSERT_GT(program, 0);
        kill(program, signal);
        session.WaitForPrompt();
        SCOPED_TRACE(strsignal(signal));
        ExpectTerminalGivenBack(session);
    }
}

// The menu program itself, ended by SIGQUIT (which has no stop of its own
// to wait for): the shell gets its terminal back in line mode, and the
// alternate screen is gone.
TEST(TerminalGivenBack, MenuProgramAfterSigquit)
{
    TmuxSession session({ROMUX_BIN}, InShell());
    session.WaitFor("Quit");
    int program = ChildOf(session.PanePid());
    ASSERT_GT(program, 0);
    kill(program, SIGQUIT);
    Screen prompt = session.WaitForPrompt();
    EXPECT_FALSE(prompt.Contains("Help        File")) << prompt.Text();
    ExpectTerminalGivenBack(session);
}

// Command-line mode writes straight to the terminal: Ctrl+C while the
// progress text blinks (the file is a pipe that never delivers) must not
// leave the shell blinking.
TEST(TerminalGivenBack, InterruptedLoadLeavesNoBlink)
{
    TmuxSession session({"true"}, InShell());
    session.WaitForPrompt();
    session.SendText("cd '" + session.Directory() + "' && mkfifo never.hex && (sleep 5 > never.hex &) && '" +
                     ROMUX_BIN + "' never.hex -h\r");
    Screen loading = session.WaitFor("Loading...");
    int row = 0;
    for (int y = 1; y <= static_cast<int>(loading.cells.size()); ++y)
        if (loading.Row(y) == " Loading...") row = y;
    ASSERT_GT(row, 0) << loading.Text();
    EXPECT_TRUE(loading.StyleAt(2, row).blink) << loading.Text();
    session.SendKey("C-c");
    session.WaitForPrompt();
    session.SendText("echo after\r");
    Screen after = session.WaitFor("after\n$");
    for (int y = 1; y <= static_cast<int>(after.cells.size()); ++y)
        if (after.Row(y) == "after") {
            EXPECT_FALSE(after.StyleAt(1, y).blink) << after.Text();
        }
    EXPECT_FALSE(after.StyleAt(1, after.cursorY).blink) << after.Text();  // the prompt
}

// ---- The usage pages ----------------------------------------------------------

const char* const usageFirstLine = "Usage : ROMUX <filename> <option>";
const char* const usageLastLine = "     - LPT1 port";
const char* const diagramLabel = "2764   8x8 Kb";

// The real program, and the usage_pages tool that runs the same pages on the
// same devices without the rest of start-up.
std::vector<std::string> UsageCommands() { return {UsagePages, ROMUX_BIN}; }

std::vector<std::string> UsageCommand(const std::string& program)
{
    if (program == UsagePages) return {program};
    return {program, "-?"};
}

// Run from a shell, as a user would: the prompt comes back on row 20, under
// the diagrams.
TEST(UsagePages, OnTheTerminalTheDiagramPageStays)
{
    for (const auto& program : UsageCommands()) {
        TmuxSession session(UsageCommand(program), InShell());
        Screen first = session.WaitFor(usageLastLine);
        EXPECT_EQ(first.Row(1), usageFirstLine) << program;
        EXPECT_EQ(first.Row(2), "  Example") << program;
        EXPECT_EQ(first.Row(24), usageLastLine) << program;
        session.SendKey("Down");  // an extended key will do
        Screen last = session.WaitForPrompt();
        EXPECT_EQ(last.Row(20), "$") << program << "\n" << last.Text();
        EXPECT_EQ(last.cursorY, 20) << program;
        EXPECT_FALSE(last.Contains(usageFirstLine)) << last.Text();
        EXPECT_EQ(last.Row(5).find("2764   8x8 Kb"), 3u) << last.Text();
        EXPECT_EQ(last.Row(5).find("27512  64x8 Kb"), 43u) << last.Text();
        EXPECT_EQ(last.CharAt(3, 1), U'┌') << last.Text();
        EXPECT_EQ(last.StyleAt(3, 1).foreground, 7) << program;  // the colours at start-up
    }
}

TEST(UsagePages, IntoAPipeBothPagesArePlainText)
{
    for (const auto& program : UsageCommands()) {
        // Whatever it opens, it must not be the user's home.
        testkit::ScratchDir home;
        std::string command = "HOME='" + home.path + "' XDG_STATE_HOME='" + home.path + "/state' ";
        for (const auto& word : UsageCommand(program)) command += "'" + word + "' ";
        int status = -1;
        std::string text = RunCommand({"sh", "-c", command + "</dev/null | cat"}, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(text.find('\033'), std::string::npos) << text;
        std::size_t usage = text.find(usageFirstLine);
        std::size_t gap = text.find(std::string(usageLastLine) + "\n\n");
        std::size_t diagrams = text.find(diagramLabel);
        EXPECT_EQ(usage, 0u) << text;
        EXPECT_NE(gap, std::string::npos) << text;
        EXPECT_GT(diagrams, gap) << text;
        EXPECT_NE(text.find("┌"), std::string::npos) << text;
        EXPECT_EQ(text.find(usageFirstLine, usage + 1), std::string::npos) << "usage printed twice\n" << text;
    }
}

// ROMUXPP's last example is 81 characters: it wraps as on the original
// screen, which puts the last line on row 25, and no line end after it may
// scroll the first line away.
const char* const romuxppLongExample =
    "        ROMUXPP filename -e 100 -2 ; Load bin file,even byte,offset 100h, to LPT";

TEST(UsagePages, RomuxppsWrappedLineKeepsTheFirstOnTheScreen)
{
    TmuxSession session({ROMUXPP_BIN, "-?"});
    Screen first = session.WaitFor(usageLastLine);
    EXPECT_EQ(first.Row(1), usageFirstLine) << first.Text();
    EXPECT_EQ(first.Row(8), romuxppLongExample) << first.Text();
    EXPECT_EQ(first.Row(9), "2") << first.Text();
    EXPECT_EQ(first.Row(25), usageLastLine) << first.Text();

    testkit::ScratchDir home;
    int status = -1;
    std::string text = RunCommand({"sh", "-c", "HOME='" + home.path + "' '" ROMUXPP_BIN "' -? </dev/null | cat"},
                                  &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text.find(std::string(usageFirstLine) + "\n  Example\n"), 0u) << text;
    EXPECT_NE(text.find(std::string(romuxppLongExample) + "\n2\n\n  Option :\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("\n") + usageLastLine + "\n\n"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::is_empty(home.path));
}

}  // namespace
