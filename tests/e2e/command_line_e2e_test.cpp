// SPDX-License-Identifier: GPL-2.0-or-later
// romux and romuxpp run as a user runs them from a shell, on board files of
// their own: stdout is a pipe, so the line device prints whole rows.
#include "records.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "command_line_fixture.h"

namespace {

using namespace cmdline;

const std::string sixBytes = "\x11\x22\x33\x44\x55\x66";

TEST_F(CommandLineE2e, LoadPrintsBannerProgressAndComplete)
{
    const struct {
        const char* program;
        const std::string& expectedBanner;
    } programs[] = {{ROMUX_BIN, banner}, {ROMUXPP_BIN, romuxppBanner}};
    for (const auto& p : programs) {
        std::remove(board.c_str());
        RunResult r = Run({Image("rom.bin", sixBytes)}, p.program);
        EXPECT_EQ(r.status, 0) << p.program;
        EXPECT_EQ(r.out, "\n" + p.expectedBanner + "\n Loading...  Complete\a\n\n") << p.program;
        EXPECT_EQ(r.err, "") << p.program;
        std::string ram = Board();
        ASSERT_EQ(ram.size(), BoardSize);
        EXPECT_EQ(ram.substr(0, 7), sixBytes + "\xFF");
    }
}

TEST_F(CommandLineE2e, LanesAndOffsets)
{
    Image("rom.bin", sixBytes);
    const struct {
        std::vector<std::string> arguments;
        std::size_t address;
        std::string expected;  // from address on
    } cases[] = {
        {{"rom.bin", "-e", "100", "-v"}, 0x100, "\x11\x33\x55\xFF"},
        {{"rom.bin", "-o", "abc"}, 0xABC, "\x22\x44\x66\xFF"},
        {{"rom.bin", "-E", "-O", "-v", "1fffe"}, 0x1FFFE, "\x22\x44\x66\xFF"},
        {{"rom.bin", "0012345"}, 0x12345, sixBytes + "\xFF"},
    };
    for (const auto& c : cases) {
        std::remove(board.c_str());
        RunResult r = Run(c.arguments);
        EXPECT_EQ(r.status, 0) << c.arguments[1];
        EXPECT_EQ(r.out, "\n" + banner + "\n Loading...  Complete\a\n\n") << c.arguments[1];
        std::string ram = Board();
        ASSERT_EQ(ram.size(), BoardSize);
        EXPECT_EQ(ram.substr(c.address, c.expected.size()), c.expected) << c.arguments[1];
        EXPECT_EQ(ram[c.address - 1], '\xFF') << c.arguments[1];
    }
}

TEST_F(CommandLineE2e, LaneFollowsFilePositionAcrossBlocks)
{
    std::string bytes;
    for (int p = 0; p < 513; ++p) bytes += static_cast<char>(p * 7 + 3);
    Image("block.bin", bytes);
    for (const char* lane : {"-e", "-o"}) {
        std::remove(board.c_str());
        ASSERT_EQ(Run({"block.bin", lane, "-v"}).status, 0);
        std::string expected;
        for (std::size_t p = lane[1] == 'e' ? 0 : 1; p < bytes.size(); p += 2) expected += bytes[p];
        std::string ram = Board();
        ASSERT_EQ(ram.size(), BoardSize);
        EXPECT_EQ(ram.substr(0, expected.size() + 1), expected + "\xFF") << lane;
    }
}

TEST_F(CommandLineE2e, FailuresAreReportedAndExitOne)
{
    Image("rom.bin", sixBytes);
    RunResult missing = Run({"nosuch.bin"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "\n" + banner + " File Not Found\n\n");

    SetVariable("ROMUX_LPT1=sim:" + board + ",stuck=102-102");
    RunResult verify = Run({"rom.bin", "100", "-v"});
    EXPECT_EQ(verify.status, 1);
    EXPECT_EQ(verify.out, "\n" + banner + "\n Loading...Writing ROMUX error...\a\a\n");
    std::string ram = Board();
    ASSERT_EQ(ram.size(), BoardSize);
    EXPECT_EQ(ram.substr(0x100, 6), std::string("\x11\x22\xFF\xFF\xFF\xFF"));

    RunResult absent = Run({"rom.bin", "-2"});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.out, "\n" + banner + " Printer port LPT2 not installed\n\n");
}

// Reads what the program printed until it has printed lines lines, it
// ends, or ten seconds pass.
void ReadLines(int fd, std::string& text, long lines)
{
    char chunk[256];
    pollfd wait{fd, POLLIN, 0};
    while (std::count(text.begin(), text.end(), '\n') < lines && poll(&wait, 1, 10000) > 0) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

// Whatever happens to the test, the first program does not outlive it.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

TEST_F(CommandLineE2e, RecordFilesReportOnlyWhatWentWrong)
{
    Image("rom.hex", ":040000001122334452\r\n:00000001FF\r\n");
    Image("rom.s19", "S00600004844521B\nS1070000AABBCCDDEA\nS9030000FC\n");
    const std::string complete = "\n Loading...  complete       \n\a\n";
    const std::string refused = "\n Loading...Invalid file type\a\n\a\n";
    SetVariable("ROMUX_LPT1=sim:" + board + ",stuck=2001-2001");
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string afterBanner;
    } cases[] = {
        {{"rom.hex", "-h", "-v", "1000"}, 0, complete},
        {{"rom.s19", "-S", "200"}, 0, complete},
        {{"rom.s19", "-h"}, 1, refused},  // another format is refused by its first line
        {{"rom.hex", "-s"}, 1, refused},
        {{"rom.hex", "-h", "-v", "2000"}, 1, "\n Loading...Writing ROMUX error...\a\n\a\n"},
        {{"rom.hex", "-h", "2000"}, 0, complete},  // unverified, the stuck byte goes unnoticed
        {{"nosuch.hex", "-h"}, 1, " File Not Found\n"},
    };
    for (const auto& c : cases) {
        RunResult r = Run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments[0] << " " << c.arguments[1];
        EXPECT_EQ(r.out, "\n" + banner + c.afterBanner) << c.arguments[0] << " " << c.arguments[1];
    }
    std::string ram = Board();
    ASSERT_EQ(ram.size(), BoardSize);
    EXPECT_EQ(ram.substr(0x1000, 5), "\x11\x22\x33\x44\xFF");
    EXPECT_EQ(ram.substr(0x200, 5), "\xAA\xBB\xCC\xDD\xFF");
    EXPECT_EQ(ram.substr(0, 4), "\xFF\xFF\xFF\xFF");
}

// An Intel hex file that ends before its end record (cut at a line
// boundary, or a line end slipped to 1Ah, the text's end) is no complete
// load: its records up to there stay written, the exit status is 1 and one
// line names the file and its last line read. An S-record file without its
// end record loads what it holds and says it may be cut short; a file with
// its end record says nothing of the kind.
TEST_F(CommandLineE2e, RecordFileWithoutItsEndRecordIsNoCompleteLoad)
{
    std::string slipped;
    for (uint16_t at = 0; at < 0x1000; at += 16)
        slipped += testkit::IntelLine(at, testkit::HexDigits(std::string(16, static_cast<char>(at >> 4))));
    slipped += ":00000001FF\r\n";
    const std::size_t lineEnd = slipped.find("\r\n", 51 * 45);  // the end of line 52
    slipped[lineEnd] = '\x1A';
    Image("slipped.hex", slipped);
    Image("whole.hex", ":040000001122334452\r\n:00000001FF\r\n");
    Image("cut.hex", ":040000001122334452\r\n");
    Image("whole.s19", "S1070000AABBCCDDEA\nS9030000FC\n");
    Image("cut.s19", "S00600004844521B\nS1070000AABBCCDDEA\n");
    const struct {
        const char* name;
        int status;
        std::string err;
    } cases[] = {
        {"whole.hex", 0, ""},
        {"cut.hex", 1, "romux: cut.hex: no end record after line 1 (the file may be cut short); the records before it "
                       "are loaded\n"},
        {"slipped.hex", 1, "romux: slipped.hex: no end record after line 52 (the file may be cut short); the records "
                           "before it are loaded\n"},
        {"whole.s19", 0, ""},
        {"cut.s19", 0, "romux: cut.s19: no end record; the file may be cut short\n"},
    };
    for (const auto& c : cases) {
        const std::string file = c.name;
        SCOPED_TRACE(file);
        RunResult r = Run({file, file.ends_with(".hex") ? "-h" : "-s"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.status != 0) {
            EXPECT_NE(r.out.find(" Loading...No end record after line"), std::string::npos) << r.out;
        }
        if (file == "slipped.hex") {
            // The 52 records before the slip are on the board, nothing after.
            const std::string ram = Board();
            for (int record = 0; record < 52; ++record)
                EXPECT_EQ(ram.substr(record * 16, 16), std::string(16, static_cast<char>(record))) << record;
            EXPECT_EQ(ram.substr(52 * 16, 16), std::string(16, '\xFF'));
        }
    }
    EXPECT_EQ(Board().substr(0, 4), "\xAA\xBB\xCC\xDD");
}

// A pipe's writer that comes late, pauses in mid-line, or stops there: the
// load waits for it and takes what it gave, a cut line refused.
TEST_F(CommandLineE2e, PipeWriterThatComesLatePausesOrStopsMidLine)
{
    using namespace std::chrono_literals;
    const std::string first = ":040000001122334452\r\n";
    const std::string second = ":04001000AABBCCDDDE\r\n";
    const std::string end = ":00000001FF\r\n";
    struct Case {
        const char* name;
        std::vector<std::pair<std::chrono::milliseconds, std::string>> pieces;  // a pause, then text
        int status;
        bool secondLoaded;
    } cases[] = {
        {"opens late", {{300ms, first + second + end}}, 0, true},
        {"pauses in mid-line", {{0ms, first + second.substr(0, 7)}, {300ms, second.substr(7) + end}}, 0, true},
        {"stops in mid-line", {{0ms, first + second.substr(0, 7)}, {300ms, ""}}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(board.c_str());
        const std::string fifo = dir + "/in.hex";
        std::remove(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer([&] {
            int fd = -1;
            for (const auto& [pause, text] : c.pieces) {
                std::this_thread::sleep_for(pause);
                // The program is the reader: until it has opened, there is none.
                for (int tries = 0; fd < 0 && tries < 500; ++tries) {
                    fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd < 0) std::this_thread::sleep_for(10ms);
                }
                if (fd >= 0 && !text.empty()) {
                    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
                }
            }
            if (fd >= 0) close(fd);
        });
        RunResult r = Run({"in.hex", "-h"});
        writer.join();
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_EQ(r.err, "romux: in.hex: invalid file type in line 2\n");
        }
        const std::string ram = Board();
        EXPECT_EQ(ram.substr(0, 4), "\x11\x22\x33\x44");
        EXPECT_EQ(ram.substr(0x10, 4), c.secondLoaded ? "\xAA\xBB\xCC\xDD" : "\xFF\xFF\xFF\xFF");
    }
}

// An endless line is no record: refused after a bound, not read until the
// memory runs out.
TEST_F(CommandLineE2e, EndlessLineIsRefused)
{
    for (const char* option : {"-h", "-s"}) {
        RunResult r = Run({"/dev/zero", option});
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.out, "\n" + banner + "\n Loading...Invalid file type\a\n\a\n") << option;
        EXPECT_EQ(r.err, "romux: /dev/zero: invalid file type in line 1\n") << option;
    }
}

TEST_F(CommandLineE2e, SecondProgramOnABoardInUseIsRefused)
{
    // The first romux holds the board while it waits for its image (a FIFO
    // whose writer, the test, has not written yet).
    std::string fifo = dir + "/slow.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // Linux opens a FIFO so without a reader
    ASSERT_GE(writer, 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    int devNull = open("/dev/null", O_WRONLY);
    ChildGuard first{Spawn(ROMUX_BIN, {"slow.bin"}, pipeFds[1], devNull)};
    close(pipeFds[1]);
    close(devNull);
    std::string firstOut;
    ReadLines(pipeFds[0], firstOut, 8);  // up to the line feed before " Loading..."
    ASSERT_EQ(firstOut, "\n" + banner + "\n");

    // One line says why, and nothing contradicts it (" not installed").
    RunResult second = Run({"slow.bin"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "romux: LPT1 board file " + board + ": in use by another program\n");
    EXPECT_EQ(second.out, "\n" + banner + "\n");

    ASSERT_EQ(write(writer, "\x5A", 1), 1);
    close(writer);
    ReadLines(pipeFds[0], firstOut, 10);  // up to the closing empty line
    close(pipeFds[0]);
    int status = 0;
    waitpid(first.pid, &status, 0);
    first.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(firstOut, "\n" + banner + "\n Loading...  Complete\a\n\n");
    EXPECT_EQ(Board().substr(0, 1), "\x5A");
}

// Ctrl+C or a kill during a load: the progress line ends in " Stopped" and
// the program ends by the signal. The image is a stream the test feeds, so
// the load is still running when the signal comes.
TEST_F(CommandLineE2e, SignalDuringALoadEndsTheLineWithStopped)
{
    const std::string stream = dir + "/stream.bin";
    ASSERT_EQ(mkfifo(stream.c_str(), 0600), 0);
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        std::remove(board.c_str());
        int writer = open(stream.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        int devNull = open("/dev/null", O_WRONLY);
        ChildGuard program{Spawn(ROMUX_BIN, {"stream.bin"}, pipeFds[1], devNull)};
        close(pipeFds[1]);
        close(devNull);
        const std::string first(512, '\x5A');  // one block: the loader has it whole
        ASSERT_EQ(write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
        // Taken from the pipe, written to the board, then the read waits.
        ASSERT_TRUE(testkit::WaitUntilPipeRead(writer)) << "the load never read the stream";
        usleep(200000);
        kill(program.pid, signal);
        std::string out;
        ReadLines(pipeFds[0], out, 100);
        close(pipeFds[0]);
        int status = 0;
        waitpid(program.pid, &status, 0);
        program.pid = 0;
        close(writer);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(out, "\n" + banner + "\n Loading... Stopped\a\n\n");
        EXPECT_EQ(Board().substr(0, first.size() + 1), first + "\xFF");
    }
}

// The whole board's worth of bytes, none of them 00h (a board file just
// made) or FFh (one filled): the simulated board takes a good part of a
// second for them, a real one minutes.
std::string WholeBoardImage()
{
    std::string bytes(BoardSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 % 254 + 1);
    return bytes;
}

// Waits until byte at of the file is value; false after 10 s.
bool WaitForByte(const std::string& path, std::size_t at, char value)
{
    for (int tries = 0; tries < 10000; ++tries) {
        const std::string bytes = testkit::FileText(path);
        if (bytes.size() > at && bytes[at] == value) return true;
        usleep(1000);
    }
    return false;
}

// Output to its end and the exit, or SIGKILL after 10 s when the program
// does not end (the test then fails).
int EndOf(ChildGuard& program, int outFd, std::string& out)
{
    ReadLines(outFd, out, 100);
    close(outFd);
    int status = 0;
    for (int tries = 0; tries < 10000 && waitpid(program.pid, &status, WNOHANG) == 0; ++tries) usleep(1000);
    if (waitpid(program.pid, &status, WNOHANG) == 0) {
        kill(program.pid, SIGKILL);
        waitpid(program.pid, &status, 0);
    }
    program.pid = 0;
    return status;
}

// Ctrl+C while the bytes go out, a file being no stream: the load stops at
// the next byte, not at the file's end.
TEST_F(CommandLineE2e, SignalWhileBytesAreWrittenStopsTheLoadAtTheNextByte)
{
    const std::string bytes = WholeBoardImage();
    Image("rom.bin", bytes);
    WriteFile(board, std::string(BoardSize, '\xFF'));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int devNull = open("/dev/null", O_WRONLY);
    ChildGuard program{Spawn(ROMUX_BIN, {"rom.bin", "-v"}, pipeFds[1], devNull)};
    close(pipeFds[1]);
    close(devNull);
    ASSERT_TRUE(WaitForByte(board, 0, bytes[0])) << "the load never began";
    kill(program.pid, SIGINT);
    std::string out;
    const int status = EndOf(program, pipeFds[0], out);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(out, "\n" + banner + "\n Loading... Stopped\a\n\n");
    const std::string after = Board();
    const std::size_t written = after.find('\xFF');
    ASSERT_LT(written, bytes.size()) << "the load ran to the file's end";
    EXPECT_TRUE(after.compare(0, written, bytes, 0, written) == 0) << "what was written is the file's start";
    EXPECT_EQ(after.find_first_not_of('\xFF', written), std::string::npos) << "nothing after the stop";
}

// The same for a compare, which only reads: it says how far it got. The
// file holds the board's bytes eight times over (the addresses wrap), so
// that the compare takes seconds.
TEST_F(CommandLineE2e, SignalWhileBytesAreComparedStopsTheCompareAtTheNextByte)
{
    const std::string image = WholeBoardImage();
    std::string bytes;
    for (int copy = 0; copy < 8; ++copy) bytes += image;
    Image("rom.bin", bytes);
    WriteFile(board, image);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int devNull = open("/dev/null", O_WRONLY);
    ChildGuard program{Spawn(ROMUX_BIN, {"rom.bin", "-c"}, pipeFds[1], devNull)};
    close(pipeFds[1]);
    close(devNull);
    std::string out;
    ReadLines(pipeFds[0], out, 7);  // the banner: the compare begins
    ASSERT_TRUE(out.starts_with("\n" + banner)) << out;
    usleep(300000);  // well into the seconds it takes
    kill(program.pid, SIGINT);
    const int status = EndOf(program, pipeFds[0], out);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    const std::size_t stopped = out.find(" Compare: stopped after ");
    ASSERT_NE(stopped, std::string::npos) << out;
    const unsigned long compared = std::stoul(out.substr(stopped + 24));
    EXPECT_GT(compared, 0u) << out;
    EXPECT_LT(compared, bytes.size()) << "the compare ran to the file's end: " << out;
    EXPECT_NE(out.find(std::to_string(compared) + " bytes, 0 differ\n"), std::string::npos) << out;
}

// The port accesses of LinkWriteByte(12345h, A5h), clock by clock, and with
// verify those of the LinkReadByte(12345h) that reads the A5h back, then the
// park of a port whose last operation was a read: 12345h and A5h shifted in
// with no commit. Each step as the sequences give it, but that a write of
// the value its register already holds changes no line and is not sent.
std::string ExpectedTrace(unsigned delayScale, bool verify)
{
    const int addressValues[16] = {3, 1, 0, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0};
    const int a5Values[8] = {0, 1, 0, 1, 1, 0, 1, 0};
    std::ostringstream t;
    t << std::hex;
    std::map<unsigned, int> held;  // what each register holds in this operation
    auto out = [&](unsigned port, int value) {
        if (held.count(port) && held[port] == value) return;
        held[port] = value;
        t << "out " << port << ' ' << (value < 16 ? "0" : "") << value << '\n';
    };
    auto in = [&](int value) { t << "in 379 " << (value < 16 ? "0" : "") << value << '\n'; };
    auto delay = [&](unsigned units) { t << "delay " << units * delayScale << '\n'; };
    auto byteClock = [&](int value) {
        out(0x378, value);
        out(0x37A, 0x03);
        delay(2);
        out(0x37A, 0x00);
    };
    auto addressAnd = [&](const int (&valueClocks)[8]) {
        for (int value : addressValues) byteClock(value);
        for (int value : valueClocks) byteClock(value);
        out(0x37A, 0x02);
        out(0x37A, 0x00);
        for (int clock = 0; clock < 24; ++clock) {
            out(0x378, clock == 0 ? 0x02 : 0x03);
            out(0x37A, 0x01);
            delay(2);
            out(0x37A, 0x00);
        }
    };
    addressAnd(a5Values);
    out(0x37A, 0x04);
    delay(4);
    out(0x37A, 0x08);
    if (!verify) return t.str();

    const int zeroValues[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    addressAnd(zeroValues);
    out(0x37A, 0x00);
    delay(2);
    out(0x378, 0x02);
    delay(1);
    out(0x37A, 0x00);
    out(0x378, 0x00);
    out(0x378, 0x02);
    out(0x37A, 0x0A);
    delay(2);
    out(0x37A, 0x08);
    for (int bit = 7; bit >= 0; --bit) {
        in((0xA5 >> bit) & 1 ? 0x80 : 0x00);
        out(0x37A, 0x08);
        out(0x37A, 0x09);
    }
    out(0x37A, 0x08);
    // The board's tag follows: its own clocks leave the chain as a park
    // after the read would.
    return t.str();
}

std::string LowerCase(std::string text)
{
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

TEST_F(CommandLineE2e, TraceOfOneByteMatchesTheProtocol)
{
    Image("a5.bin", "\xA5");
    SetVariable("ROMUX_DELAY_NS=");
    const struct {
        const char* program;
        unsigned delayScale;
    } programs[] = {{ROMUX_BIN, 1}, {ROMUXPP_BIN, 2}};
    for (const auto& p : programs) {
        for (bool verify : {false, true}) {
            std::string trace = dir + "/trace-" + std::to_string(p.delayScale) + (verify ? "-v" : "");
            SetVariable("ROMUX_TRACE=" + trace);
            std::vector<std::string> arguments{"a5.bin", "12345"};
            if (verify) arguments.push_back("-v");
            RunResult r = Run(arguments, p.program);
            EXPECT_EQ(r.status, 0) << p.program;
            // The board's tag follows the byte.
            const std::string expected = ExpectedTrace(p.delayScale, verify);
            EXPECT_EQ(LowerCase(ReadFile(trace)).substr(0, expected.size()), expected) << p.program << " " << verify;
            EXPECT_EQ(Board().substr(0x12345, 1), "\xA5");
        }
    }
}

// A trace into a pipe: one without a reader neither holds the start nor
// stops the load, and one whose reader leaves turns the trace off; either
// is said in its one line, and the image is loaded in full.
TEST_F(CommandLineE2e, TracePipeWithoutOrLosingItsReaderTurnsTheTraceOff)
{
    const std::string image(0x400, '\x5A');
    Image("rom.bin", image);
    const std::string fifo = dir + "/trace.pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    SetVariable("ROMUX_TRACE=" + fifo);

    RunResult alone = Run({"rom.bin"});
    EXPECT_EQ(alone.status, 0);
    EXPECT_NE(alone.err.find("ROMUX_TRACE " + fifo + ": a pipe that nobody reads; no trace is written"),
              std::string::npos) << alone.err;
    EXPECT_EQ(Board().substr(0, image.size()), image);

    std::remove(board.c_str());
    // The reader is there before the program starts, and leaves after the
    // first 64 bytes.
    const int readerFd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readerFd, 0);
    std::thread reader([readerFd] {
        pollfd wait{readerFd, POLLIN, 0};
        char first[64];
        if (poll(&wait, 1, 5000) == 1) {
            ssize_t got = read(readerFd, first, sizeof first);
            (void)got;
        }
        close(readerFd);
    });
    RunResult left = Run({"rom.bin"});
    reader.join();
    EXPECT_EQ(left.status, 0) << left.err;
    EXPECT_NE(left.err.find("ROMUX_TRACE " + fifo + ": Broken pipe; the trace is incomplete"), std::string::npos)
        << left.err;
    EXPECT_EQ(std::count(left.err.begin(), left.err.end(), '\n'), 1) << left.err;
    EXPECT_EQ(Board().substr(0, image.size()), image);
}

TEST_F(CommandLineE2e, SelfCheckWarnsOnAnAlteredCopyOnly)
{
    std::string program = ReadFile(ROMUX_BIN);
    std::size_t maker = program.find("Made by the ROMUX developers, 1995");
    ASSERT_NE(maker, std::string::npos);
    std::string altered = program;
    altered[maker] ^= 0x20;  // a byte of text: the copy still runs
    const std::string alteredPath = dir + "/romux-altered", strippedPath = dir + "/romux-stripped";
    WriteFile(alteredPath, altered);
    chmod(alteredPath.c_str(), 0755);
    ASSERT_EQ(std::system(("strip -o '" + strippedPath + "' '" + ROMUX_BIN + "'").c_str()), 0);
    Image("rom.bin", sixBytes);

    RunResult original = Run({"rom.bin"});
    EXPECT_EQ(original.err, "");
    RunResult copy = Run({"rom.bin"}, alteredPath);
    EXPECT_EQ(copy.status, 0);
    EXPECT_EQ(std::count(copy.err.begin(), copy.err.end(), '\n'), 1) << copy.err;
    EXPECT_NE(copy.err.find("romux: warning:"), std::string::npos) << copy.err;
    EXPECT_NE(copy.out.find("  Complete"), std::string::npos);
    RunResult stripped = Run({"rom.bin"}, strippedPath);
    EXPECT_EQ(stripped.status, 0);
    EXPECT_EQ(stripped.err, "");
}

TEST_F(CommandLineE2e, DefaultBoardIsNamedOnStandardError)
{
    if (access("/dev/parport0", F_OK) == 0) GTEST_SKIP() << "this machine has a printer port";
    SetVariable("ROMUX_LPT1=");
    RunResult r = Run({Image("rom.bin", sixBytes)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "romux: no printer port found; using the simulated board in " + dir + "/romux/board.ram\n");
    EXPECT_EQ(r.out, "\n" + banner + "\n Loading...  Complete\a\n\n");
    EXPECT_EQ(ReadFile(dir + "/romux/board.ram").substr(0, 6), sixBytes);

    // A load that goes to another port has nothing to say about the default board.
    SetVariable("ROMUX_LPT2=sim:" + dir + "/second.ram");
    r = Run({"rom.bin", "-2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir + "/second.ram").substr(0, 6), sixBytes);
}

TEST_F(CommandLineE2e, MenuProgramWithoutATerminalSaysSo)
{
    RunResult r = Run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("needs a terminal"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace
