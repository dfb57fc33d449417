// SPDX-License-Identifier: GPL-2.0-or-later
#include "tmux_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

namespace {

// Settle compares two captures this far apart, so a program that pauses for longer than this in
// mid-repaint can pass for finished.
constexpr auto SettleGap = 100ms;
// WaitUntil and WaitForExit sleep this long between looks; SessionEnded, which only reads /proc,
// uses a fifth of it, 10 ms.
constexpr auto PollGap = 50ms;
constexpr const char* Target = "main";
// Kept in whole seconds, because the teardown prints its count() followed by " s".
constexpr auto HangUpGrace = 5s;
constexpr auto KillGrace = 2s;

// Decodes the character at i and moves i past it; i must be inside the text. The lead byte gives
// the length and the mask for its own bits: for C3 A9 the length is 2, the mask 1F, and 3 << 6 |
// 29h gives E9h. With a sequence cut off by the end of the text, i still moves by the full length
// and may land beyond the end, so callers must test with <, as ParseLine does.
std::u32string DecodeUtf8(std::string_view text, std::size_t& i)
{
    auto byte = static_cast<unsigned char>(text[i]);
    int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t value = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
        value = value << 6 | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(length);
    return std::u32string(1, value);
}

// The way back from cells to bytes, so that rows compare with the UTF-8 literals in the tests.
// U+250C, for example, takes the three-byte branch and becomes E2 94 8C.
std::string EncodeUtf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// SGR parameters as tmux writes them in capture-pane -e.
void ApplySgr(const std::vector<int>& parameters, CellStyle& style)
{
    // Parameters apply from left to right on top of the style so far; a number without a branch
    // below leaves the style as it is.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        int p = parameters[i];
        // Takes the operands of 38 and 48 and moves i past them. Without that, the 5 and the 1 in
        // 38;5;1 would be read again as blink and bold.
        auto extended = [&](int& colour) {
            if (i + 2 < parameters.size() && parameters[i + 1] == 5) {
                colour = parameters[i + 2];
                i += 2;
            } else if (i + 4 < parameters.size() && parameters[i + 1] == 2) {
                i += 4;  // direct colour: not one the program uses
            }
        };
        // Colours end up as palette numbers: 31 gives 1, the bright 91 gives 9, and -1 stands for
        // the terminal's default.
        if (p == 0) style = CellStyle{};
        else if (p == 1) style.bold = true;
        else if (p == 5) style.blink = true;
        else if (p == 7) style.reverse = true;
        else if (p == 22) style.bold = false;
        else if (p == 25) style.blink = false;
        else if (p == 27) style.reverse = false;
        else if (p >= 30 && p <= 37) style.foreground = p - 30;
        else if (p == 38) extended(style.foreground);
        else if (p == 39) style.foreground = -1;
        else if (p >= 40 && p <= 47) style.background = p - 40;
        else if (p == 48) extended(style.background);
        else if (p == 49) style.background = -1;
        else if (p >= 90 && p <= 97) style.foreground = p - 90 + 8;
        else if (p >= 100 && p <= 107) style.background = p - 100 + 8;
    }
}

// Turns one captured line into cells, with one style for each cell, so both vectors must grow
// together. Escape sequences change the style or are dropped, but never make a cell. The style
// belongs to the caller and keeps its value after the line ends.
void ParseLine(std::string_view line, int columns, std::u32string& cells, std::vector<CellStyle>& styles,
               CellStyle& style)
{
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == '\033' && i + 1 < line.size() && line[i + 1] == '[') {
            // A control sequence runs up to its first byte in 40h to 7Eh; only those ending in m
            // carry colours and attributes.
            std::size_t end = i + 2;
            while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
            if (end < line.size() && line[end] == 'm') {
                // Starting with a single 0 makes a bare ESC[m a reset, as the terminal treats it.
                // "1;31" grows to {1, 31}, and an empty field counts as 0.
                std::vector<int> parameters{0};
                for (std::size_t k = i + 2; k < end; ++k) {
                    if (line[k] == ';' || line[k] == ':') parameters.push_back(0);
                    else parameters.back() = parameters.back() * 10 + (line[k] - '0');
                }
                ApplySgr(parameters, style);
            }
            // If the sequence never ended, end is the line's length and this step ends the loop.
            i = end + 1;
            continue;
        }
        if (line[i] == '\033') {  // some other escape: not a cell
            i += 2;
            continue;
        }
        cells += DecodeUtf8(line, i);
        styles.push_back(style);
    }
    // A captured line may stop before the pane's right edge; the rest is filled with plain blanks,
    // not the running style, so that the row reaches the full width.
    while (static_cast<int>(cells.size()) < columns) {
        cells += U' ';
        styles.push_back(CellStyle{});
    }
}

// Styles and cursor count too, so Settle also waits for a change that is only in colour or cursor
// position.
bool SameScreen(const Screen& a, const Screen& b)
{
    return a.cells == b.cells && a.styles == b.styles && a.cursorX == b.cursorX && a.cursorY == b.cursorY &&
           a.cursorVisible == b.cursorVisible;
}

// Makes one shell word of any text. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& word)
{
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The stat line of a process; empty when it has gone, which it may do
// between the open and the read (the read then fails with ESRCH).
std::string ProcessStat(pid_t pid)
{
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];  // some 300 bytes: a name of 16 and 52 numbers
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The exit status of a process that has ended and not been reaped yet;
// false while it runs or when it is gone.
bool ZombieStatus(pid_t pid, std::string& status)
{
    const std::string text = ProcessStat(pid);
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos || text.compare(nameEnd + 1, 3, " Z ") != 0) return false;
    // The exit code is the last field, and the line ends in a newline that has to be skipped
    // first. A last field of 256 is a wait status that stands for exit status 1.
    const std::size_t last = text.find_last_of(' ', text.find_last_not_of(" \n"));
    const int waitStatus = std::atoi(text.c_str() + last + 1);  // as waitpid gives it
    // A program ended by a signal has no exit status, so it is reported as false, like one still
    // running.
    if (!WIFEXITED(waitStatus)) return false;
    status = std::to_string(WEXITSTATUS(waitStatus));
    return true;
}

// Live processes of session sid; a zombie has closed its files (its board
// lock went with them) and only waits for a parent that may never reap it.
std::vector<pid_t> SessionMembers(pid_t sid)
{
    std::vector<pid_t> members;
    DIR* proc = opendir("/proc");
    if (!proc) return members;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        // Names such as "self" or "meminfo" convert to 0 and are passed over.
        if (pid <= 0) continue;
        const std::string text = ProcessStat(pid);
        const std::size_t nameEnd = text.rfind(')');  // the name may hold spaces and parentheses
        if (nameEnd == std::string::npos) continue;
        // After the name come the state, parent, process group and session, in that order.
        std::istringstream fields(text.substr(nameEnd + 1));
        char state = 0;
        pid_t parent = 0, group = 0, session = 0;
        fields >> state >> parent >> group >> session;
        if (session == sid && state != 'Z' && state != 'X') members.push_back(pid);
    }
    closedir(proc);
    return members;
}

// Looks at least once, even with a zero timeout, and gives false only if members are still alive
// at the deadline.
bool SessionEnded(pid_t sid, std::chrono::steady_clock::duration timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!SessionMembers(sid).empty()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(PollGap / 5);
    }
    return true;
}

}  // namespace

// Runs argv[0], found through PATH, and gives its standard output; standard error stays the
// caller's. It returns only when every holder of the pipe's write end has closed it, so a
// background child that keeps the output open holds it up. argv must not be empty.
std::string RunCommand(const std::vector<std::string>& argv, int* status)
{
    int output[2];
    if (pipe(output) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        std::vector<char*> args;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit leaves out the exit handlers and buffered output that the child copied from the
        // test process; 127 is the shell's status for a command not found.
        _exit(127);
    }
    // As long as the parent holds the write end, the read below would never see the end of the
    // output.
    close(output[1]);
    std::string text;
    char buffer[4096];
    // Reading comes before waitpid: a child with more output than the pipe holds would otherwise
    // block while the parent waits for it.
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(output[0]);
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    // -1 tells an end by signal from every real exit status.
    if (status) *status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    return text;
}

// Rows count from 1, and a row outside the screen is empty. Trailing spaces go, so the prompt "$ "
// reads as "$"; a no-break space is another character and stays.
std::string Screen::Row(int y) const
{
    if (y < 1 || y > static_cast<int>(cells.size())) return {};
    std::u32string row = cells[static_cast<std::size_t>(y - 1)];
    while (!row.empty() && row.back() == U' ') row.pop_back();
    return EncodeUtf8(row);
}

// Every row ends in a newline, so a search can span rows or pin a text to a row's end: "END\n"
// does not match the typed "echo END" followed by more text.
std::string Screen::Text() const
{
    std::string text;
    for (int y = 1; y <= static_cast<int>(cells.size()); ++y) text += Row(y) + '\n';
    return text;
}

bool Screen::Contains(std::string_view text) const { return Text().find(text) != std::string::npos; }

// x and y count from 1; a position outside the screen reads as a blank.
char32_t Screen::CharAt(int x, int y) const
{
    if (y < 1 || y > static_cast<int>(cells.size())) return U' ';
    const auto& row = cells[static_cast<std::size_t>(y - 1)];
    return x >= 1 && x <= static_cast<int>(row.size()) ? row[static_cast<std::size_t>(x - 1)] : U' ';
}

CellStyle Screen::StyleAt(int x, int y) const
{
    if (y < 1 || y > static_cast<int>(styles.size())) return {};
    const auto& row = styles[static_cast<std::size_t>(y - 1)];
    return x >= 1 && x <= static_cast<int>(row.size()) ? row[static_cast<std::size_t>(x - 1)] : CellStyle{};
}

// Writes the configuration, starts a private tmux server on its own socket, and runs the command
// either directly in the pane or typed into a shell there.
TmuxSession::TmuxSession(std::vector<std::string> command, SessionOptions options)
{
    std::filesystem::create_directories(directory + "/state");
    socket = directory + "/tmux.sock";
    // remain-on-exit keeps the pane after its program ends, so that WaitForExit can still ask for
    // the status; without a status line the pane has all the rows asked for. The temporary stream
    // closes at the end of the statement, before tmux reads the file.
    std::ofstream(directory + "/tmux.conf") << "set -g status off\nset -g remain-on-exit on\n"
                                               "set -g escape-time 0\nset -g history-limit 0\n";

    std::vector<std::pair<std::string, std::string>> environment = {
        {"TERM", "tmux-256color"},
        {"LANG", "C.UTF-8"},
        {"ROMUX_LPT1", "sim:" + BoardFile()},
        {"ROMUX_LPT2", "none"},  // the caller's ports and trace stay out of the test
        {"ROMUX_LPT3", "none"},
        {"XDG_STATE_HOME", directory + "/state"},
        {"PS1", "$ "},
    };
    // The caller's values replace the defaults of the same name; new names are added.
    for (const auto& [name, value] : options.environment) {
        bool replaced = false;
        for (auto& entry : environment)
            if (entry.first == name) entry.second = value, replaced = true;
        if (!replaced) environment.emplace_back(name, value);
    }
    // The program starts in the session's folder, so that a short name
    // typed into a dialog lands there.
    std::vector<std::string> arguments = {"new-session", "-d", "-s", Target, "-c", directory,
                                          "-x", std::to_string(options.columns), "-y", std::to_string(options.rows),
                                          "--", "env", "-u", "LC_ALL", "-u", "ROMUX_TRACE"};
    // env takes the leading NAME=value words as variables and the first other word as the program,
    // so these must come before the command.
    for (const auto& [name, value] : environment) arguments.push_back(name + "=" + value);
    if (options.inShell) {
        arguments.insert(arguments.end(), {"/bin/sh", "-i"});
    } else {
        arguments.insert(arguments.end(), command.begin(), command.end());
    }
    Tmux(arguments);
    if (options.inShell) {
        // The line is typed only once the prompt stands, when the shell is ready to read it.
        WaitForPrompt();
        std::string line;
        for (const auto& word : command) line += (line.empty() ? "" : " ") + Quoted(word);
        SendText(line + "\r");
    }
}

// The pane's program leads a session of its own (tmux gives each pane one).
// Killing the server hangs up its terminal, but the program ends in its own
// time: the next test may open the same board only once it has, so the
// teardown waits for the whole session, the shell's children too.
TmuxSession::~TmuxSession()
{
    // Asked before kill-server, as afterwards no server is left to answer. The pid also serves as
    // the session id.
    const pid_t leader = PanePid();
    Tmux({"kill-server"});
    if (leader <= 0 || SessionEnded(leader, HangUpGrace)) return;
    ADD_FAILURE() << "the pane's programs outlived the hang-up by " << HangUpGrace.count() << " s; killed";
    for (pid_t pid : SessionMembers(leader)) kill(pid, SIGKILL);
    SessionEnded(leader, KillGrace);
}

// The socket keeps each session's server apart from the user's own and from other tests'. tmux
// reads the -f file only when it starts the server.
std::string TmuxSession::Tmux(std::vector<std::string> arguments, int* status)
{
    arguments.insert(arguments.begin(), {"tmux", "-S", socket, "-f", directory + "/tmux.conf"});
    return RunCommand(arguments, status);
}

// -l sends the text as it is, so "Up" is typed as two letters; -- lets it begin with a dash.
void TmuxSession::SendText(std::string_view text) { Tmux({"send-keys", "-t", Target, "-l", "--", std::string(text)}); }

void TmuxSession::SendKey(std::string_view name) { Tmux({"send-keys", "-t", Target, std::string(name)}); }

// Cursor and cells come from two separate tmux calls, so a program that is drawing may change the
// screen between them; Settle evens that out.
Screen TmuxSession::Capture()
{
    Screen screen;
    std::istringstream info(Tmux({"display-message", "-p", "-t", Target,
                                  "#{pane_width} #{pane_height} #{cursor_x} #{cursor_y} #{cursor_flag}"}));
    int width = 0;
    int height = 0;
    int flag = 0;
    info >> width >> height >> screen.cursorX >> screen.cursorY >> flag;
    // tmux counts the cursor from 0, Screen from 1.
    ++screen.cursorX;
    ++screen.cursorY;
    screen.cursorVisible = flag != 0;
    std::istringstream lines(Tmux({"capture-pane", "-p", "-e", "-t", Target}));
    // Declared outside the loop because tmux writes only changes of style, and one set on a row
    // can hold on into the next.
    CellStyle style;
    for (std::string line; std::getline(lines, line) && static_cast<int>(screen.cells.size()) < height;) {
        screen.cells.emplace_back();
        screen.styles.emplace_back();
        ParseLine(line, width, screen.cells.back(), screen.styles.back(), style);
    }
    while (static_cast<int>(screen.cells.size()) < height) {
        screen.cells.emplace_back(static_cast<std::size_t>(width), U' ');
        screen.styles.emplace_back(static_cast<std::size_t>(width));
    }
    return screen;
}

// Gives the screen once two captures in a row are equal, or the latest one when time runs out; it
// does not say which.
Screen TmuxSession::Settle(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    Screen last = Capture();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(SettleGap);
        Screen next = Capture();
        if (SameScreen(last, next)) return next;
        last = std::move(next);
    }
    return last;
}

// A timeout is not reported: the last screen comes back either way, and the caller has to check
// it.
Screen TmuxSession::WaitUntil(const std::function<bool(const Screen&)>& check, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    Screen screen = Capture();
    while (!check(screen) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(PollGap);
        screen = Capture();
    }
    return screen;
}

// The search and the settling each get the full timeout, so a call can take about twice as long.
// The screen returned is a later capture than the one that matched.
Screen TmuxSession::WaitFor(std::string_view text, std::chrono::milliseconds timeout)
{
    Screen screen = WaitUntil([text](const Screen& s) { return s.Contains(text); }, timeout);
    return screen.Contains(text) ? Settle(timeout) : screen;
}

// After "$ " the cursor stands in column 3. Text typed behind the prompt moves it on, so only an
// idle prompt matches.
Screen TmuxSession::WaitForPrompt(std::chrono::milliseconds timeout)
{
    return WaitUntil(
        [](const Screen& s) { return s.cursorX == 3 && s.Row(s.cursorY) == "$"; }, timeout);
}

// Gives the exit status, or -1 when none is known by the deadline.
int TmuxSession::WaitForExit(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The status is asked for last: while it is still empty, the two numbers before it read
        // correctly and the string stays empty.
        std::istringstream info(
            Tmux({"display-message", "-p", "-t", Target, "#{pane_dead} #{pane_pid} #{pane_dead_status}"}));
        int dead = 0;
        pid_t pid = 0;
        std::string status;  // filled in a little after the pane dies
        info >> dead >> pid >> status;
        if (dead && !status.empty()) return std::atoi(status.c_str());
        // On a busy machine the server was seen to leave its pane's process
        // unreaped for good: a zombie's status stands in its stat.
        if (dead && ZombieStatus(pid, status)) return std::atoi(status.c_str());
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(PollGap);
    }
}

// env replaces itself with what it starts, so this is the pid of the program or, with inShell, of
// the shell, whose child is then the program. Without a usable answer it is 0.
int TmuxSession::PanePid()
{
    return std::atoi(Tmux({"display-message", "-p", "-t", Target, "#{pane_pid}"}).c_str());
}

}  // namespace e2e
