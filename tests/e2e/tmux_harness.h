// SPDX-License-Identifier: GPL-2.0-or-later
// Drives a real binary on a real terminal: a detached tmux session of its
// own (own server socket, so tests run in parallel), 80x25, no status line.
//
//   TmuxSession session({ROMUX_BIN});                 // menu program
//   session.WaitFor("Help");                          // poll until shown
//   session.SendKey("Down");                          // tmux key names
//   session.SendText("rom.bin\r");                    // literal text
//   Screen screen = session.Settle();                 // quiet for 100 ms
//   EXPECT_EQ(screen.Row(3), "...");                  // rows from 1
//   EXPECT_EQ(screen.StyleAt(1, 1).background, 1);    // colours too
//
// The environment of the program: TERM (tmux-256color unless given),
// LANG=C.UTF-8, ROMUX_LPT1=sim:<dir>/board.ram, XDG_STATE_HOME=<dir>/state,
// where <dir> is a temporary directory removed with the session, and what
// SessionOptions::environment adds or overrides (ROMUX_LPT2=..., TERM=...).
// Every wait has a timeout; a test that times out gets the last screen and
// fails on its own checks, it never hangs.
#pragma once
#include "scratch.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// ANSI colour numbers as the terminal got them (0-7, 8-15 bright), -1 for
// the terminal's default. The PC's blue is ANSI 4, its red ANSI 1.
struct CellStyle {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const CellStyle&) const = default;
};

struct Screen {
    std::vector<std::u32string> cells;              // rows of code points, padded to the width
    std::vector<std::vector<CellStyle>> styles;     // same shape
    int cursorX = 0;                                // from 1
    int cursorY = 0;
    bool cursorVisible = false;

    // Row y (from 1) in UTF-8, trailing blanks removed.
    std::string Row(int y) const;
    // All rows, each followed by '\n'.
    std::string Text() const;
    bool Contains(std::string_view text) const;
    // Column x, row y (from 1); a blank with default style outside the screen.
    char32_t CharAt(int x, int y) const;
    CellStyle StyleAt(int x, int y) const;
};

struct SessionOptions {
    std::vector<std::pair<std::string, std::string>> environment;  // added or overriding
    int columns = 80;
    int rows = 25;
    // Run the command from an interactive /bin/sh (prompt "$ "), so the pane
    // stays usable after the program ends or is killed.
    bool inShell = false;
};

class TmuxSession {
public:
    explicit TmuxSession(std::vector<std::string> command, SessionOptions options = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Literal text (send-keys -l); "\r" is Enter.
    void SendText(std::string_view text);
    // One key by tmux name: Up, Down, Home, End, PPage, NPage, C-Home, M-a,
    // F1, Enter, Escape, BSpace, Tab, C-@ ...
    void SendKey(std::string_view name);

    Screen Capture();
    // Polls until two captures 100 ms apart are equal.
    Screen Settle(std::chrono::milliseconds timeout = 5s);
    // Polls until the text shows somewhere on the screen, then settles.
    Screen WaitFor(std::string_view text, std::chrono::milliseconds timeout = 5s);
    // Polls until the screen passes the check (no settling); the last
    // capture after the timeout.
    Screen WaitUntil(const std::function<bool(const Screen&)>& check, std::chrono::milliseconds timeout = 5s);
    // In a shell session: polls until the cursor stands behind a "$ " prompt.
    Screen WaitForPrompt(std::chrono::milliseconds timeout = 5s);
    // Polls until the program of the pane has ended; its exit status, or -1
    // after the timeout. Not for shell sessions: use WaitForPrompt there.
    int WaitForExit(std::chrono::milliseconds timeout = 5s);

    // Process id of the pane's first process (the program, or the shell).
    int PanePid();
    // The temporary directory: board.ram, state/, and room for test files.
    const std::string& Directory() const { return directory; }
    std::string BoardFile() const { return directory + "/board.ram"; }

private:
    std::string Tmux(std::vector<std::string> arguments, int* status = nullptr);
    testkit::ScratchDir scratch{"romux-e2e"};
    const std::string& directory = scratch.path;
    std::string socket;
};

// Runs a command, gives its standard output; status gets the exit status.
std::string RunCommand(const std::vector<std::string>& argv, int* status = nullptr);

}  // namespace e2e
