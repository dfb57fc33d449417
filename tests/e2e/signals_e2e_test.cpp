// SPDX-License-Identifier: GPL-2.0-or-later
// Signals in the middle of traced link work, on the real menu program in
// tmux: the program ends by the signal within a second, every run, and the
// trace holds whole lines only.
#include "tmux_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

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

}  // namespace
