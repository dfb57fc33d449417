// SPDX-License-Identifier: GPL-2.0-or-later
// A storm of random keys over the whole menu program on a terminal of its
// own (a pty): it must neither crash nor hang, and must give the terminal
// back as it found it. The sanitizer pass runs it too, where a stray read or
// write ends the program at once.
#include "app/modes.h"
#include "platform/cleanup.h"
#include "platform/console/console.h"
#include "platform/port_startup.h"
#include "platform/shell.h"
#include "screen/boxes.h"
#include "state/product.h"
#include "state/settings.h"

#include "program_state.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int StormKeys = 100'000;
constexpr unsigned Seed = 27;
constexpr auto QuitWithin = 60s;

// The keys a user has: moves, function keys, Esc, Enter, Tab, Backspace,
// Alt and Ctrl letters, and the characters dialogs take. No '/', '\\', '.'
// or '~': whatever the storm names in a dialog stays in the test's folder.
std::vector<std::string> StormKeySet()
{
    std::vector<std::string> keys = {
        "\033[A",  "\033[B",  "\033[C",  "\033[D",  "\033[1~", "\033[4~", "\033[5~", "\033[6~", "\033[1;5H",
        "\033[1;5F", "\033OP", "\033OQ",  "\033OR",  "\033OS",  "\033[15~", "\033[17~", "\033[2~", "\033[3~",
        "\033",    "\r",     "\t",     "\x7f",   "\x08",   " ",      "\033x",  "\033f",  "\x04",   "\x05",
        "\x13",    "\x18",   "\033[Z", "\033[9~", "\033O",
    };
    for (char ch = '0'; ch <= '9'; ++ch) keys.emplace_back(1, ch);
    for (char ch : std::string("abcdefABCDEFhHnNyYq")) keys.emplace_back(1, ch);
    return keys;
}

std::string StormText(int count)
{
    const std::vector<std::string> keys = StormKeySet();
    std::mt19937 random(Seed);
    std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
    std::string text;
    for (int i = 0; i < count; ++i) text += keys[pick(random)];
    return text;
}

// No to a question, out of any dialog, then one step along the bar (which
// wraps) and Enter: given over and over, one key at a time so that no Esc
// is read as Alt with the next, this comes to Quit.
const std::vector<std::string> QuitKeys = {"n", "\033", "\033", "\033", "\033", "\033[C", "\r"};
constexpr auto KeyGap = 60ms;  // more than the terminal's wait for the rest of an Esc sequence

[[noreturn]] void RunTheMenuProgram(const std::string& dir)
{
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("ROMUX_TRACE");
    setenv("ROMUX_LPT1", ("sim:" + dir + "/board.ram").c_str(), 1);
    setenv("ROMUX_LPT2", "none", 1);
    setenv("ROMUX_LPT3", "none", 1);
    setenv("ROMUX_DELAY_NS", "0", 1);
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    testkit::ResetProgramState();
    // The shell item must not hand the storm to an interactive /bin/sh.
    SetCommandInterpreter("/bin/true");
    PlatformStart(product.programName, PortsForMode({}));
    DetectVideo();
    ResetSettings();
    const int status = RunMode({});
    CloseConsoleDevice();
    PlatformStop();
    _exit(status);
}

struct Pty {
    int master = -1;
    pid_t child = -1;
    termios before{};
    std::string output;  // what the program wrote to its terminal
};

// How a Feed ended.
enum class FeedEnd { AllGiven, ProgramEnded, Stalled };

// Gives the program text from given on, and reads what it writes
// meanwhile, so that neither side waits on a full buffer.
FeedEnd Feed(Pty& pty, const std::string& text, std::size_t& given, std::chrono::seconds quiet)
{
    auto lastProgress = std::chrono::steady_clock::now();
    while (given < text.size()) {
        pollfd ends{pty.master, POLLIN | POLLOUT, 0};
        if (poll(&ends, 1, 100) < 0 && errno != EINTR) return FeedEnd::ProgramEnded;
        if (ends.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[65536];
            const ssize_t got = read(pty.master, buffer, sizeof buffer);
            // EIO once its side of the terminal is closed and all it wrote
            // has been read.
            if (got <= 0) return FeedEnd::ProgramEnded;
            pty.output.append(buffer, static_cast<std::size_t>(got));
            // Only the last screens matter.
            if (pty.output.size() > 1'000'000) pty.output.erase(0, pty.output.size() - 100'000);
        }
        if (ends.revents & POLLOUT) {
            const std::size_t piece = std::min<std::size_t>(text.size() - given, 64);
            const ssize_t put = write(pty.master, text.data() + given, piece);
            if (put > 0) {
                given += static_cast<std::size_t>(put);
                lastProgress = std::chrono::steady_clock::now();
            }
        }
        if (std::chrono::steady_clock::now() - lastProgress > quiet) return FeedEnd::Stalled;
    }
    return FeedEnd::AllGiven;
}

// Reads what the program writes for a while.
void Drain(Pty& pty, std::chrono::milliseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
        pollfd out{pty.master, POLLIN, 0};
        if (poll(&out, 1, 10) <= 0) continue;
        char buffer[65536];
        const ssize_t got = read(pty.master, buffer, sizeof buffer);
        if (got <= 0) return;
        pty.output.append(buffer, static_cast<std::size_t>(got));
    }
}

// Until the first screen is up: keys typed before the program has taken
// the terminal meet its line discipline, where Ctrl+S stops all output.
bool WaitForTheMenu(Pty& pty, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pty.output.find("Quit") == std::string::npos) {
        pollfd out{pty.master, POLLIN, 0};
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (poll(&out, 1, 100) <= 0) continue;
        char buffer[65536];
        const ssize_t got = read(pty.master, buffer, sizeof buffer);
        if (got <= 0) return false;
        pty.output.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// Its wait status once it has ended, quit keys given meanwhile; -1 when it
// did not end in time (it is then killed).
int WaitForTheEnd(Pty& pty)
{
    const auto deadline = std::chrono::steady_clock::now() + QuitWithin;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pty.child, &status, WNOHANG) == pty.child) return status;
        for (const std::string& key : QuitKeys) {
            std::size_t given = 0;
            if (Feed(pty, key, given, 5s) == FeedEnd::ProgramEnded) {
                if (waitpid(pty.child, &status, 0) == pty.child) return status;
            }
            Drain(pty, KeyGap);
        }
    }
    kill(pty.child, SIGKILL);
    waitpid(pty.child, nullptr, 0);
    return -1;
}

// The menu program on a new terminal of 80x25.
::testing::AssertionResult Start(Pty& pty, const std::string& dir)
{
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int terminal = -1;
    if (openpty(&pty.master, &terminal, nullptr, nullptr, &size) != 0) return ::testing::AssertionFailure() << "no pty";
    tcgetattr(terminal, &pty.before);
    pty.child = fork();
    if (pty.child < 0) return ::testing::AssertionFailure() << "no fork";
    if (pty.child == 0) {
        close(pty.master);
        if (login_tty(terminal) != 0) _exit(126);
        RunTheMenuProgram(dir);
    }
    close(terminal);
    return ::testing::AssertionSuccess();
}

// The run ended well: exit status 0, the terminal in line mode again and
// off the alternate screen.
void ExpectEndedWell(const Pty& pty, int status)
{
    const std::string last = pty.output.substr(pty.output.size() > 1500 ? pty.output.size() - 1500 : 0);
    ASSERT_NE(status, -1) << "the program did not end on Quit; it wrote last:\n" << last;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ", exit "
        << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << "; it wrote last:\n" << last;
    termios after{};
    ASSERT_EQ(tcgetattr(pty.master, &after), 0);
    constexpr tcflag_t LineMode = ICANON | ECHO | ISIG;
    EXPECT_EQ(after.c_lflag & LineMode, pty.before.c_lflag & LineMode) << "the terminal was left raw";
    EXPECT_EQ(after.c_iflag & ICRNL, pty.before.c_iflag & ICRNL);
    const std::size_t entered = pty.output.rfind("\033[?1049h");
    const std::size_t left = pty.output.rfind("\033[?1049l");
    EXPECT_NE(left, std::string::npos) << "it wrote last:\n" << last;
    if (entered != std::string::npos) {
        EXPECT_GT(left, entered) << "still on the alternate screen";
    }
}

// The storm goes on where it was when a key reached Quit: the program is
// started again, and each of its ends is checked.
TEST(TerminalKeyStorm, TheMenuProgramSurvivesAndGivesTheTerminalBack)
{
    testkit::ScratchDir scratch{"romux-storm"};
    const std::string storm = StormText(StormKeys);
    std::size_t given = 0;
    int runs = 0;
    while (given < storm.size() && !::testing::Test::HasFailure()) {
        SCOPED_TRACE("run " + std::to_string(++runs) + " from byte " + std::to_string(given));
        Pty pty;
        ASSERT_TRUE(Start(pty, scratch.path));
        EXPECT_TRUE(WaitForTheMenu(pty, 10s)) << pty.output;
        const FeedEnd end = Feed(pty, storm, given, 30s);
        EXPECT_NE(end, FeedEnd::Stalled) << "the program stopped taking keys (seed " << Seed << ")";
        const int status = WaitForTheEnd(pty);
        ExpectEndedWell(pty, status);
        close(pty.master);
    }
    std::printf("%d keys in %d runs of the menu program\n", StormKeys, runs);
}

}  // namespace
