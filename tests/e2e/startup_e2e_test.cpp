// SPDX-License-Identifier: GPL-2.0-or-later
// What the programs say and touch at start-up, run as a user runs them: the
// trace that would eat its inputs, the default board and its folder, the
// menu program on a terminal it cannot use.
#include "other_user.h"
#include "scratch.h"
#include "tmux_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testkit::FileBytes;
using testkit::FileText;
using testkit::Nobody;
using testkit::WriteFile;

constexpr std::size_t BoardSize = 262144;
const std::string sixBytes = "\x11\x22\x33\x44\x55\x66";

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

bool HasPrinterPort() { return access("/dev/parport0", F_OK) == 0; }

// The program in dir with exactly the environment given, stdin from
// /dev/null, stdout and stderr into files; as user uid when it is not 0.
RunResult RunAs(const std::string& dir, const std::vector<std::string>& argv, std::vector<std::string> environment,
              uid_t uid = 0)
{
    const std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args, env;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (std::string& e : environment) env.push_back(e.data());
        env.push_back(nullptr);
        dup2(open("/dev/null", O_RDONLY), 0);
        dup2(out, 1);
        dup2(err, 2);
        // What went wrong goes to the test's stderr, so that a failure says why.
        const auto fail = [](const char* what, const std::string& name, int status) {
            dprintf(2, "RunAs: cannot %s %s: %s\n", what, name.c_str(), std::strerror(errno));
            _exit(status);
        };
        if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
            fail("become user", std::to_string(uid), 125);
        if (chdir(dir.c_str()) != 0) fail("enter", dir, 126);
        execve(args[0], args.data(), env.data());
        fail("run", args[0], 127);
    }
    close(out);
    close(err);
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = FileText(outPath);
    result.err = FileText(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

class Startup : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"romux-e2e-start"};
    const std::string dir = scratch.path;
    const std::string board = dir + "/board.ram";
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "XDG_STATE_HOME=" + dir + "/state",
                                         "ROMUX_LPT1=sim:" + board, "ROMUX_LPT2=none", "ROMUX_LPT3=none",
                                         "ROMUX_DELAY_NS=0"};

    RunResult Romux(const std::vector<std::string>& arguments, const std::vector<std::string>& more = {},
                    uid_t uid = 0)
    {
        std::vector<std::string> argv{ROMUX_BIN};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> env = environment;
        env.insert(env.end(), more.begin(), more.end());
        return RunAs(dir, argv, env, uid);
    }
};

// The same file under other names (a hard link, the dialogs' upper case)
// is still the same file.
TEST_F(Startup, TraceNamingTheImageOrTheBoardIsRefused)
{
    const std::string hex = ":0601000011223344556694\n:00000001FF\n";
    WriteFile(dir + "/rom.hex", hex);
    ASSERT_EQ(link((dir + "/rom.hex").c_str(), (dir + "/same.hex").c_str()), 0);
    const struct {
        std::string trace;
        std::vector<std::string> arguments;
        std::string what;
    } cases[] = {
        {dir + "/rom.hex", {"rom.hex", "-h"}, "the file to load"},
        {dir + "/same.hex", {"ROM.HEX", "-h", "-v"}, "the file to load"},
        {board, {"rom.hex", "-h"}, "LPT1's board file"},
    };
    for (const auto& c : cases) {
        RunResult r = Romux(c.arguments, {"ROMUX_TRACE=" + c.trace});
        EXPECT_EQ(r.status, 0) << c.trace << "\n" << r.out;
        EXPECT_EQ(r.err, "romux: ROMUX_TRACE " + c.trace + " is " + c.what + "; no trace is written\n");
        EXPECT_NE(r.out.find(" Loading...  complete"), std::string::npos) << r.out;
        EXPECT_EQ(FileText(dir + "/rom.hex"), hex) << c.trace;
        const std::vector<uint8_t> bytes = FileBytes(board);
        ASSERT_EQ(bytes.size(), BoardSize) << c.trace;
        EXPECT_EQ(std::string(bytes.begin() + 0x100, bytes.begin() + 0x106), sixBytes) << c.trace;
    }
}

TEST_F(Startup, TraceThatCannotBeWrittenIsToldAtTheEnd)
{
    WriteFile(dir + "/rom.bin", sixBytes);
    RunResult r = Romux({"rom.bin"}, {"ROMUX_TRACE=/dev/full"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "romux: ROMUX_TRACE /dev/full: No space left on device; the trace is incomplete\n");
    EXPECT_NE(r.out.find("  Complete"), std::string::npos) << r.out;
}

// A fresh user with nothing in the home folder: what needs no board makes
// none, the first load makes the default one.
TEST_F(Startup, NothingThatNeedsNoBoardMakesOne)
{
    if (HasPrinterPort()) GTEST_SKIP() << "this machine has a printer port";
    const std::string home = dir + "/home";
    std::filesystem::create_directory(home);
    environment = {"PATH=/usr/bin:/bin", "HOME=" + home};
    for (const char* program : {ROMUX_BIN, ROMUXPP_BIN}) {
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-?"}, {}}) {
            std::vector<std::string> argv{program};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            RunResult r = RunAs(dir, argv, environment);
            EXPECT_EQ(r.status, arguments.empty() ? 1 : 0) << program << " " << r.err;
            EXPECT_TRUE(std::filesystem::is_empty(home)) << program << " " << arguments.size();
        }
    }
    WriteFile(dir + "/rom.bin", sixBytes);
    RunResult r = RunAs(dir, {ROMUX_BIN, "rom.bin"}, environment);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileBytes(home + "/.local/state/romux/board.ram").size(), BoardSize);
}

// A home folder the user may not write in: root makes any folder, so the
// program runs as nobody then, in root's; anyone else runs as itself.
TEST_F(Startup, DefaultBoardFolderThatCannotBeMadeSaysWhy)
{
    if (HasPrinterPort()) GTEST_SKIP() << "this machine has a printer port";
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    WriteFile(dir + "/rom.bin", sixBytes);
    const std::string home = dir + "/home";
    std::filesystem::create_directory(home);
    ASSERT_EQ(chmod(home.c_str(), 0555), 0);
    environment = {"PATH=/usr/bin:/bin", "HOME=" + home};
    testkit::SharedPrograms programs;
    RunResult r = RunAs(dir, {programs.Of(ROMUX_BIN), "rom.bin"}, environment, testkit::RunningAsRoot() ? Nobody : 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "romux: LPT1 board file " + home + "/.local/state/romux/board.ram: cannot make the folder " +
                         home + "/.local: Permission denied\n");
    EXPECT_EQ(r.out.find("not installed"), std::string::npos) << r.out;
}

// A user the password file does not know has no home folder to fall back on.
TEST_F(Startup, UserWithNoHomeFolderIsToldWhatToSet)
{
    if (HasPrinterPort()) GTEST_SKIP() << "this machine has a printer port";
    if (!testkit::RunningAsRoot()) GTEST_SKIP() << "needs root: runs the program as a user with no password entry";
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    WriteFile(dir + "/rom.bin", sixBytes);
    testkit::SharedPrograms programs;
    const std::string romux = programs.Of(ROMUX_BIN);
    uid_t stranger = 54321;
    while (getpwuid(stranger)) ++stranger;
    environment = {"PATH=/usr/bin:/bin"};
    RunResult r = RunAs(dir, {romux, "rom.bin"}, environment, stranger);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "romux: LPT1 default board file: no home folder (HOME is not set and the password file has no entry "
              "for this user); set XDG_STATE_HOME or ROMUX_LPT1\n");

    // A board of its own loads all the same: only no record of it is kept.
    const std::string open = dir + "/open";
    std::filesystem::create_directory(open);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    environment = {"PATH=/usr/bin:/bin", "ROMUX_LPT1=sim:" + open + "/board.ram", "ROMUX_LPT2=none",
                   "ROMUX_LPT3=none"};
    r = RunAs(dir, {romux, "rom.bin", "-v"}, environment, stranger);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileText(open + "/board.ram").substr(0, sixBytes.size()), sixBytes);
}

// The pane is wide, so the whole line stays on one row.
TEST(StartupOnATerminal, MenuProgramNamesTheTerminalItCannotUse)
{
    const struct {
        std::vector<std::string> command;
        std::string reason;
    } cases[] = {
        {{"env", "-u", "TERM", ROMUX_BIN}, "TERM is not set"},
        {{"env", "TERM=dumb", ROMUX_BIN}, "TERM=dumb cannot place the cursor"},
        {{"env", "TERM=romux-no-such-term", ROMUX_BIN},
         "TERM=romux-no-such-term is a terminal type this machine does not know"},
    };
    for (const auto& c : cases) {
        e2e::SessionOptions options;
        options.columns = 200;
        options.inShell = true;  // the line stays on the pane after the end
        e2e::TmuxSession session(c.command, options);
        const e2e::Screen screen = session.WaitFor("give a file name");
        EXPECT_TRUE(screen.Contains("romux: the menu program needs a terminal (" + c.reason +
                                    "); give a file name to load from the command line"))
            << c.reason << "\n" << screen.Text();
        EXPECT_FALSE(std::filesystem::exists(session.BoardFile())) << c.reason;
    }
}

// The Load dialog turns the trace off before it reads the trace file: the
// file keeps what was traced until then and no more, and the end says so.
TEST(StartupOnATerminal, LoadOfTheTraceFileTurnsTheTraceOff)
{
    e2e::SessionOptions options;
    options.columns = 200;
    options.inShell = true;
    testkit::ScratchDir traceDir;
    const std::string trace = traceDir / "trace.bin";
    options.environment = {{"ROMUX_TRACE", trace}, {"ROMUX_DELAY_NS", "0"}};
    e2e::TmuxSession session({ROMUX_BIN}, options);
    session.WaitFor("ASCII");
    session.SendKey("Right");
    session.SendKey("Enter");
    session.WaitFor("Load file from disk");
    session.SendKey("Enter");
    session.WaitFor("FILE NAME :");
    session.SendText(trace + "\r");
    session.WaitFor("Start Address :");
    session.SendKey("Enter");
    session.WaitUntil([](const e2e::Screen& s) { return !s.Contains("Start Address :"); });
    const std::string traced = FileText(trace);
    ASSERT_GT(traced.size(), 16u);
    for (const char* key : {"Escape", "Escape", "Left", "Left", "Enter"}) session.SendKey(key);
    const e2e::Screen end = session.WaitFor("turned off");
    EXPECT_TRUE(end.Contains("romux: ROMUX_TRACE " + trace +
                             " was loaded as an image; the trace was turned off before that load"))
        << end.Text();
    EXPECT_EQ(FileText(trace), traced) << "the trace went on after the load";
    // The addresses run on over the board's 18 lines and wrap at 256 KB: at
    // each address the last pass over it stays.
    constexpr std::size_t Wrap = 0x40000;
    std::string lastPass;
    for (std::size_t a = 0; a < 16; ++a) lastPass += traced[a + (traced.size() - 1 - a) / Wrap * Wrap];
    EXPECT_EQ(FileText(session.BoardFile()).substr(0, 16), lastPass);
}

}  // namespace
