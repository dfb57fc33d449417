// SPDX-License-Identifier: GPL-2.0-or-later
// Random keys typed into the real menu program on a real terminal: however
// often it quits on the way, each run ends with the terminal back in its
// normal mode, and at the end the program still answers.
#include "tmux_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e;

constexpr int StormKeys = 2000;
constexpr size_t BoardBytes = 0x40000;
// Longer than the program's wait that tells a lone Esc from Alt.
constexpr auto EscPause = 60ms;

// tmux key names for what is not a printable character.
const char* const NamedKeys[] = {
    "Up",   "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "C-Home", "C-End", "IC",  "DC",
    "F1",   "F2",   "F3",   "F4",    "F5",   "F6",  "F7",    "F8",    "F9",     "F10",   "Tab", "BSpace",
    "M-a",  "M-e",  "M-g",  "M-l",   "M-s",  "M-x", "M-z",   "C-@"};
const char* const CursorKeys[] = {"Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage"};
// Typed as text. Left out: the path separators (every name the dialogs are
// given stays in the program's folder) and ';', which tmux would take as
// the end of its command.
const std::string Printable = [] {
    std::string text;
    for (char c = ' '; c <= '~'; ++c)
        if (c != '/' && c != '\\' && c != ';') text += c;
    return text;
}();
const char* const Accented[] = {"\xc3\xa9", "\xc3\xbc", "\xc3\xb1", "\xc2\xa3"};  // é ü ñ £

// One key: a tmux key name, or text after "=".
std::string DrawKey(std::mt19937& random)
{
    const uint32_t kind = random() % 100;
    if (kind < 25) return CursorKeys[random() % std::size(CursorKeys)];
    if (kind < 33) return NamedKeys[random() % std::size(NamedKeys)];
    if (kind < 48) return "Enter";
    if (kind < 53) return "Escape";
    if (kind < 75) return "=" + std::string(1, "0123456789ABCDEF"[random() % 16]);
    if (kind < 77) return std::string("=") + Accented[random() % std::size(Accented)];
    return "=" + std::string(1, Printable[random() % Printable.size()]);
}

// Sends the keys in few tmux calls: runs of text as one literal, runs of
// named keys as one list.
void Type(TmuxSession& session, const std::vector<std::string>& keys)
{
    std::string text;
    for (const std::string& key : keys) {
        if (key[0] == '=') {
            text += key.substr(1);
            continue;
        }
        if (!text.empty()) session.SendText(text);
        text.clear();
        session.SendKey(key);
        // Without a pause the next key would make it Alt+that key.
        if (key == "Escape") std::this_thread::sleep_for(EscPause);
    }
    if (!text.empty()) session.SendText(text);
}

bool Ended(TmuxSession& session) { return session.WaitForExit(0ms) != -1; }

// Closes whatever is open and chooses Quit on the bar; false when the bar
// never showed Quit chosen. The last of the storm's keys may have quit.
bool QuitFromAnywhere(TmuxSession& session)
{
    for (int i = 0; i < 8 && !Ended(session); ++i) {
        session.SendKey("Escape");  // a lone Esc: the pause tells it from Alt
        session.Settle();
    }
    for (int i = 0; i < 6; ++i) {
        if (Ended(session)) return true;
        Screen screen = session.Capture();
        const size_t quit = screen.Row(3).find("Quit");
        if (quit != std::string::npos && screen.StyleAt(static_cast<int>(quit) + 1, 3).background == 2) {
            session.SendKey("Enter");
            return true;
        }
        session.SendKey("Left");
        session.Settle();
    }
    return false;
}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(KeyStormOnTheTerminal, EveryRunGivesTheTerminalBackAndTheLastStillAnswers)
{
    struct Case {
        const char* binary;
        uint32_t seed;
    } cases[] = {{ROMUX_BIN, 1}, {ROMUXPP_BIN, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary);
        testkit::ScratchDir scratch{"rks"};
        const std::string dir = scratch.path;
        std::filesystem::create_directory(dir + "/files");
        // File > Shell starts an interactive /bin/sh on the pane, which reads
        // $ENV first: here that ends it at once, before a random key could
        // reach it.
        std::ofstream(dir + "/leave.sh") << "exit 0\n";
        // The terminal's mode after each run, and the program started again
        // until the test says stop.
        const std::string script = "cd '" + dir + "/files' || exit 9\n"
                                   "while [ ! -e '" + dir + "/stop' ]; do\n"
                                   "  '" + std::string(c.binary) + "'\n"
                                   "  echo \"status $? $(stty -a | tr ' ' '\\n' | grep -E '^-?(echo|icanon)$' |"
                                   " tr '\\n' ,)\" >> '" + dir + "/runs.log'\n"
                                   "done\n";
        SessionOptions options;
        options.environment = {{"ROMUX_LPT1", "sim:" + dir + "/board.ram"}, {"ENV", dir + "/leave.sh"}};
        TmuxSession session({"sh", "-c", script}, options);
        session.WaitFor("Quit");

        std::mt19937 random(c.seed);
        std::vector<std::string> keys;
        for (int i = 0; i < StormKeys; ++i) keys.push_back(DrawKey(random));
        Type(session, keys);
        session.Settle(10s);  // the keys taken, the work they started done

        std::ofstream(dir + "/stop");
        const bool quit = QuitFromAnywhere(session);
        // Work the storm started (a Fill, a Save of the whole board) may still
        // be running on a busy machine: time enough to finish it.
        const int status = session.WaitForExit(90s);
        EXPECT_TRUE(quit) << session.Capture().Text();
        EXPECT_EQ(status, 0) << session.Capture().Text();
        const std::vector<std::string> runs = Lines(dir + "/runs.log");
        ASSERT_FALSE(runs.empty());
        for (size_t run = 0; run < runs.size(); ++run)
            EXPECT_EQ(runs[run], "status 0 icanon,echo,") << "run " << run + 1 << " of " << runs.size();
        EXPECT_EQ(std::filesystem::file_size(dir + "/board.ram"), BoardBytes);
    }
}

}  // namespace
