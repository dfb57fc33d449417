// SPDX-License-Identifier: GPL-2.0-or-later
// Signals in the middle of traced link work, on the real menu program in
// tmux: the program ends by the signal within a second, every run, and the
// trace holds whole lines only.
#include "scratch.h"
#include "tmux_harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::uintmax_t SizeOf(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// tmux reaps the program at once; a zombie counts as ended too.
bool Ends(int pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string field, name, state;
        if (!(stat >> field >> name >> state) || state == "Z") return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// Every trace line ends with its line feed: nothing half written.
bool WholeLines(const std::string& text) { return text.empty() || text.back() == '\n'; }

TEST(SignalsE2e, TermDuringATracedFillEndsTheProgramEveryRun)
{
    constexpr int Runs = 20;
    for (int run = 0; run < Runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        testkit::ScratchDir scratch{"romux-sig"};
        const std::string trace = scratch.path + "/trace.txt";
        e2e::TmuxSession session({ROMUX_BIN}, e2e::SessionOptions{{{"ROMUX_DELAY_NS", "0"}, {"ROMUX_TRACE", trace}}});
        ASSERT_TRUE(session.WaitFor("ASCII").Contains("ASCII"));
        session.SendKey("Right");
        session.SendKey("Enter");
        ASSERT_TRUE(session.WaitFor("Load file from disk").Contains("Load file from disk"));
        session.SendKey("Down");
        session.SendKey("Down");
        session.SendKey("Enter");
        ASSERT_TRUE(session.WaitFor("Start Address").Contains("Start Address"));
        const std::uintmax_t before = SizeOf(trace);
        session.SendText("0\r1FFFF\rA5\r");
        // The fill is on its way once the trace grows; the signal comes at a
        // different moment of it in every run.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (SizeOf(trace) <= before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_GT(SizeOf(trace), before) << "the fill did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(run * 7 % 60));
        const int program = session.PanePid();
        ASSERT_GT(program, 0);
        const auto signalled = std::chrono::steady_clock::now();
        kill(program, SIGTERM);
        const bool ended = Ends(program, 3s);
        const auto took = std::chrono::steady_clock::now() - signalled;
        EXPECT_TRUE(ended) << "the program did not end";
        EXPECT_LT(took, 1s);
        EXPECT_TRUE(WholeLines(testkit::FileText(trace)));
        if (!ended) kill(program, SIGKILL);
    }
}

// A trace into a pipe whose reader has stopped reading: Ctrl+C or a kill
// still ends the load within a second, and the trace's last line says it
// was cut there. A pair's two threads write the trace too.
TEST(SignalsE2e, AStopWhileTheTracePipeIsFullCutsTheTrace)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } loads[] = {{"load", {"fw.bin", "-v"}}, {"pair load", {"fw.bin", "-p", "-v"}}};
    for (const auto& load : loads) {
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(load.name) + ", " + strsignal(signal));
            testkit::ScratchDir scratch{"romux-sigtrace"};
            const std::string trace = scratch.path + "/trace.fifo";
            ASSERT_EQ(mkfifo(trace.c_str(), 0600), 0);
            testkit::WriteFile(scratch.path + "/fw.bin", std::string(0x20000, '\x5A'));
            const int reader = open(trace.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            const pid_t pid = fork();
            if (pid == 0) {
                if (chdir(scratch.path.c_str()) != 0) _exit(126);
                const int null = open("/dev/null", O_RDWR);
                dup2(null, 0), dup2(null, 1), dup2(null, 2);
                const std::string state = "XDG_STATE_HOME=" + scratch.path, traced = "ROMUX_TRACE=" + trace;
                const std::string lpt1 = "ROMUX_LPT1=sim:" + scratch.path + "/b1.ram";
                const std::string lpt2 = "ROMUX_LPT2=sim:" + scratch.path + "/b2.ram";
                const char* env[] = {"PATH=/usr/bin:/bin", state.c_str(), traced.c_str(), lpt1.c_str(), lpt2.c_str(),
                                     "ROMUX_LPT3=none",    "ROMUX_DELAY_NS=0", nullptr};
                std::vector<char*> argv{const_cast<char*>(ROMUX_BIN)};
                for (const std::string& a : load.arguments) argv.push_back(const_cast<char*>(a.c_str()));
                argv.push_back(nullptr);
                execve(ROMUX_BIN, argv.data(), const_cast<char* const*>(env));
                _exit(127);
            }
            // Full once what waits in it stops growing.
            int unread = -1, before = -2;
            for (int tries = 0; tries < 200 && (unread <= 0 || unread != before); ++tries) {
                before = unread;
                std::this_thread::sleep_for(50ms);
                ioctl(reader, FIONREAD, &unread);
            }
            ASSERT_GT(unread, 0) << "the trace never filled the pipe";
            const auto signalled = std::chrono::steady_clock::now();
            kill(pid, signal);
            int status = 0;
            bool ended = false;
            while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() - signalled < 3s)
                std::this_thread::sleep_for(5ms);
            const auto took = std::chrono::steady_clock::now() - signalled;
            if (!ended) kill(pid, SIGKILL), waitpid(pid, &status, 0);
            EXPECT_TRUE(ended);
            EXPECT_LT(took, 1s);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            std::string text;
            char chunk[65536];
            ssize_t got;
            while ((got = read(reader, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
            close(reader);
            ASSERT_TRUE(WholeLines(text));
            const size_t lastLine = text.rfind('\n', text.size() - 2);
            EXPECT_EQ(text.substr(lastLine + 1), "cut: the program was stopped while the trace could not be written\n");
        }
    }
}

}  // namespace
