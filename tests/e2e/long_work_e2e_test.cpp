// SPDX-License-Identifier: GPL-2.0-or-later
// Long work in the menu program, driven in tmux on the real romux: Esc
// stops a load, named pipes wait and can always be stopped, Save keeps to the
// board's 128 KB, and a port that is not there says so.
#include "tmux_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t MemorySize = 0x20000;

class LongWorkEndToEnd : public ::testing::Test {
protected:
    void Start(std::vector<std::pair<std::string, std::string>> environment = {})
    {
        environment.emplace_back("ROMUX_DELAY_NS", "0");
        session.emplace(std::vector<std::string>{ROMUX_BIN}, e2e::SessionOptions{environment});
        ASSERT_TRUE(WaitFor("ASCII"));
    }
    ::testing::AssertionResult WaitFor(const std::string& text, std::chrono::milliseconds timeout = 5s)
    {
        e2e::Screen screen = session->WaitFor(text, timeout);
        if (screen.Contains(text)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << text << "\" on the screen:\n" << screen.Text();
    }
    // The File pull-down from the start screen, then its item (0 Load, 1 Save).
    ::testing::AssertionResult OpenFileItem(int downs, const std::string& title)
    {
        session->SendKey("Right");
        session->SendKey("Enter");
        if (auto shown = WaitFor("Load file from disk"); !shown) return shown;
        for (int i = 0; i < downs; ++i) session->SendKey("Down");
        session->SendKey("Enter");
        return WaitFor(title);
    }
    std::string InDirectory(const std::string& name) const { return session->Directory() + "/" + name; }
    std::string BoardBytes() const { return testkit::FileText(session->BoardFile()); }

    std::optional<e2e::TmuxSession> session;
};

TEST_F(LongWorkEndToEnd, LoadOnAPortThatIsNotInstalledSaysSo)
{
    Start({{"ROMUX_LPT1", "none"}});
    ASSERT_TRUE(OpenFileItem(0, "LOAD FILE"));
    testkit::WriteFile(InDirectory("rom.bin"), std::string("\x12\x34"));
    session->SendText(InDirectory("rom.bin") + "\r\r");
    EXPECT_TRUE(WaitFor(" Printer port LPT1 not installed"));
    EXPECT_FALSE(session->Capture().Contains("Loading")) << "nothing was loaded";
}

// Another program holds the board file: the reason shown before the screen
// is the one the Load box gives, not " not installed".
TEST_F(LongWorkEndToEnd, LoadOnABoardInUseGivesTheReasonOnly)
{
    testkit::ScratchDir held;
    const std::string board = held / "held.ram";
    const int holder = open(board.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    session.emplace(std::vector<std::string>{ROMUX_BIN}, e2e::SessionOptions{{{"ROMUX_LPT1", "sim:" + board}}});
    ASSERT_TRUE(WaitFor("romux: LPT1 board file " + board + ": in use by another program"));
    session->SendKey("Enter");
    ASSERT_TRUE(WaitFor("ASCII"));
    ASSERT_TRUE(OpenFileItem(0, "LOAD FILE"));
    testkit::WriteFile(InDirectory("rom.bin"), std::string("\x12\x34"));
    session->SendText(InDirectory("rom.bin") + "\r\r");
    const e2e::Screen screen = session->WaitFor("in use by another program");
    EXPECT_TRUE(screen.Contains(" Printer port LPT1: in use by another program")) << screen.Text();
    EXPECT_FALSE(screen.Contains("not installed")) << screen.Text();
    close(holder);
}

// Esc ends a wait on a pipe: one with no writer yet, and one whose writer
// is open but gives nothing. Neither is an empty file that loads at once.
TEST_F(LongWorkEndToEnd, EscStopsALoadFromAPipeThatGivesNothing)
{
    for (bool writerOpen : {false, true}) {
        SCOPED_TRACE(writerOpen ? "idle writer" : "no writer");
        Start();
        const std::string pipe = InDirectory(writerOpen ? "idle.bin" : "none.bin");
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        const int writer = writerOpen ? open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
        ASSERT_TRUE(OpenFileItem(0, "LOAD FILE"));
        session->SendText(pipe + "\r\r");
        EXPECT_TRUE(WaitFor(" Loading..."));
        std::this_thread::sleep_for(500ms);
        EXPECT_FALSE(session->Capture().Contains("Stopped")) << "the load waits";
        const auto pressed = std::chrono::steady_clock::now();
        session->SendKey("Escape");
        EXPECT_TRUE(WaitFor(" Loading... Stopped", 3s));
        EXPECT_LT(std::chrono::steady_clock::now() - pressed, 1s);
        if (writer >= 0) close(writer);
        session.reset();
    }
}

// A Save into a pipe whose reader takes nothing, or that has no reader at
// all, ends on Esc; the board's file is no part of it.
TEST_F(LongWorkEndToEnd, EscStopsASaveIntoAPipeNobodyReads)
{
    for (bool readerOpen : {true, false}) {
        SCOPED_TRACE(readerOpen ? "stalled reader" : "no reader");
        Start();
        // The program runs in the session's folder; the name field is short.
        const std::string name = readerOpen ? "stalled.bin" : "none.bin";
        const std::string pipe = InDirectory(name);
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        const int reader = readerOpen ? open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        ASSERT_TRUE(OpenFileItem(1, "SAVE to FILE"));
        session->SendText("0\r1FFFF\r");
        ASSERT_TRUE(WaitFor("FILE NAME : "));
        session->SendText(name + "\r");
        if (readerOpen) {
            ASSERT_TRUE(WaitFor("is exist Over write Y/N"));
            session->SendText("y");
            ASSERT_TRUE(WaitFor(" Writing..."));
        }
        std::this_thread::sleep_for(500ms);
        const auto pressed = std::chrono::steady_clock::now();
        session->SendKey("Escape");
        if (readerOpen) {
            EXPECT_TRUE(WaitFor(" Stopped", 3s));
        } else {
            e2e::Screen closed =
                session->WaitUntil([](const e2e::Screen& screen) { return !screen.Contains("SAVE to FILE"); }, 3s);
            EXPECT_FALSE(closed.Contains("SAVE to FILE")) << closed.Text();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - pressed, 1s);
        if (reader >= 0) close(reader);
        session.reset();
    }
}

// A reader that goes away is the Save's write error; the program carries on.
TEST_F(LongWorkEndToEnd, SavePipesReaderLeavingIsAWriteError)
{
    Start();
    const std::string pipe = InDirectory("leaving.bin");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(OpenFileItem(1, "SAVE to FILE"));
    session->SendText("0\r1FFFF\r");
    ASSERT_TRUE(WaitFor("FILE NAME : "));
    session->SendText("leaving.bin\r");
    ASSERT_TRUE(WaitFor("is exist Over write Y/N"));
    session->SendText("y");
    ASSERT_TRUE(WaitFor(" Writing..."));
    char some[1000];
    EXPECT_GT(read(reader, some, sizeof some), 0);
    close(reader);
    EXPECT_TRUE(WaitFor("Write Error or Disk Full"));
    const int program = session->PanePid();
    EXPECT_EQ(kill(program, 0), 0) << "the program is still there";
    session->SendKey("Enter");
    e2e::Screen after = session->WaitUntil([](const e2e::Screen& s) { return !s.Contains("SAVE to FILE"); });
    EXPECT_FALSE(after.Contains("SAVE to FILE")) << after.Text();
    EXPECT_TRUE(after.Contains("Quit")) << after.Text();
}

TEST_F(LongWorkEndToEnd, EscStopsALoadFedSlowlyThroughANamedPipe)
{
    Start();
    const std::string pipe = InDirectory("slow.bin");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The test holds a writer from the start, so the load waits for bytes
    // instead of finding an empty file; it feeds 128 bytes every 20 ms.
    int writer = open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        const std::string chunk(128, '\x5A');
        for (int i = 0; feeding && i < 1000; ++i) {
            if (write(writer, chunk.data(), chunk.size()) < 0 && errno != EAGAIN) break;
            std::this_thread::sleep_for(20ms);
        }
    });
    ASSERT_TRUE(OpenFileItem(0, "LOAD FILE"));
    session->SendText(pipe + "\r\r");
    EXPECT_TRUE(WaitFor(" Loading..."));
    std::this_thread::sleep_for(300ms);
    session->SendKey("Escape");
    EXPECT_TRUE(WaitFor(" Loading... Stopped"));
    EXPECT_TRUE(WaitFor(" FILE NAME :")) << "the dialog asks for the next file";
    feeding = false;
    feeder.join();
    close(writer);
    const std::string board = BoardBytes();
    ASSERT_EQ(board.size(), 2 * MemorySize);
    EXPECT_EQ(board[0], '\x5A');
    EXPECT_EQ(board[MemorySize - 1], '\xFF') << "the load did not run to the end of the stream";
}

// The row of the box that holds " Loading...", or 0.
int LoadingRow(const e2e::Screen& screen)
{
    for (int y = 1; y <= static_cast<int>(screen.cells.size()); ++y)
        if (screen.Row(y).find(" Loading...") != std::string::npos) return y;
    return 0;
}

// What the box's row y holds between its frame, trailing blanks cut, and
// the column (from 1) where that begins.
std::string InsideBox(const e2e::Screen& screen, int y, int* left = nullptr)
{
    const std::u32string& row = screen.cells[y - 1];
    const std::size_t start = row.find(U'\u2551');
    const std::size_t end = start == std::u32string::npos ? start : row.find(U'\u2551', start + 1);
    if (end == std::u32string::npos) return {};
    std::string text;
    for (std::size_t x = start + 1; x < end; ++x) text += row[x] < 0x80 ? static_cast<char>(row[x]) : '?';
    if (left) *left = static_cast<int>(start) + 2;
    return text.erase(text.find_last_not_of(' ') + 1);
}

// How far the file has been read stands after " Loading..." in the box,
// and nothing else of the box moves; it is gone before the outcome.
TEST_F(LongWorkEndToEnd, LoadShowsItsPercentageBesideLoadingOnly)
{
    Start();
    // Large enough (it wraps at 128 KB) that the load lasts a few seconds.
    testkit::WriteFile(InDirectory("big.bin"), std::string(16 << 20, '\x3C'));
    ASSERT_TRUE(OpenFileItem(0, "LOAD FILE"));
    session->SendText(InDirectory("big.bin") + "\r");
    const e2e::Screen asked = session->WaitFor("Start Address :");
    session->SendText("\r");
    const std::regex note("^ Loading\\.\\.\\. ([0-9]|[1-9][0-9])%$");
    const e2e::Screen loading = session->WaitUntil(
        [&](const e2e::Screen& s) {
            const int y = LoadingRow(s);
            return y != 0 && std::regex_search(InsideBox(s, y), note);
        },
        20s);
    session->SendKey("Escape");
    const int y = LoadingRow(loading);
    ASSERT_NE(y, 0) << loading.Text();
    int left = 0;
    ASSERT_TRUE(std::regex_search(InsideBox(loading, y, &left), note)) << loading.Text();
    for (int row = 1; row <= static_cast<int>(loading.cells.size()); ++row) {
        if (row == y) continue;
        EXPECT_EQ(loading.Row(row), asked.Row(row)) << "row " << row;
    }
    const int textEnd = left + static_cast<int>(std::string(" Loading...").size());
    EXPECT_EQ(loading.cells[y - 1].substr(0, left - 1), asked.cells[y - 1].substr(0, left - 1));
    EXPECT_EQ(loading.cells[y - 1].substr(left + 47), asked.cells[y - 1].substr(left + 47)) << "the frame";
    EXPECT_EQ(loading.cursorX, textEnd) << "the cursor stays after the text";
    EXPECT_EQ(loading.cursorY, y);

    const e2e::Screen stopped = session->WaitFor(" Loading... Stopped");
    const int stoppedRow = LoadingRow(stopped);
    ASSERT_NE(stoppedRow, 0) << stopped.Text();
    EXPECT_EQ(InsideBox(stopped, stoppedRow), " Loading... Stopped") << stopped.Text();
    EXPECT_EQ(stopped.Text().find('%'), std::string::npos) << stopped.Text();
}

TEST_F(LongWorkEndToEnd, SaveWithEndFFFFFWritesTheBoardsMemoryOnly)
{
    Start();
    ASSERT_TRUE(OpenFileItem(1, "SAVE to FILE"));
    session->SendText("0\rFFFFF\r");
    ASSERT_TRUE(WaitFor("FILE NAME : "));
    const std::string saved = InDirectory("all.bin");
    session->SendText(saved + "\r");
    e2e::Screen closed =
        session->WaitUntil([](const e2e::Screen& s) { return !s.Contains("SAVE to FILE"); }, 60s);
    ASSERT_FALSE(closed.Contains("SAVE to FILE")) << closed.Text();
    std::string found;
    for (const auto& entry : fs::directory_iterator(session->Directory()))
        if (entry.path().filename() == "ALL.BIN" || entry.path().filename() == "all.bin") found = entry.path();
    ASSERT_FALSE(found.empty()) << "no saved file";
    const std::string bytes = testkit::FileText(found);
    EXPECT_EQ(bytes.size(), MemorySize);
    EXPECT_EQ(bytes, BoardBytes().substr(0, MemorySize));
}

}  // namespace
