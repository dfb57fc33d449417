// SPDX-License-Identifier: GPL-2.0-or-later
// The target on a reset line, as a user wires it: the real program on a
// simulated board whose port has reset=, each run traced and decoded, and
// the simulated target's log of its reset pin.
#include "command_line_fixture.h"
#include "port_trace.h"
#include "records.h"
#include "tmux_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace cmdline;
using testkit::DataReplay;

constexpr uint16_t Lpt1 = 0x378;
constexpr uint16_t Lpt2 = 0x278;
constexpr std::size_t ImageSize = 4096;

// The two senses of a line: active high on D7, active low on D5.
struct ResetWiring {
    const char* option;
    const char* name;
    uint8_t mask;
    uint8_t held;  // the line's bit while it holds the target
    uint8_t Running() const { return static_cast<uint8_t>(held ^ mask); }
};
constexpr ResetWiring wirings[] = {{",reset=D7:1", "D7", 0x80, 0x80}, {",reset=D5:0", "D5", 0x20, 0x00}};

struct PinChange {
    unsigned long long microseconds;
    std::string word;  // held or running
};

class ResetLineE2e : public CommandLineE2e {
protected:
    std::string trace = dir + "/trace";

    RunResult RunOn(const std::string& options, const std::vector<std::string>& arguments)
    {
        std::remove(trace.c_str());
        SetVariable("ROMUX_LPT1=sim:" + board + options);
        SetVariable("ROMUX_TRACE=" + trace);
        return Run(arguments);
    }
    DataReplay Replay(uint16_t base = Lpt1) const { return testkit::ReplayData(testkit::ReadTrace(trace), base); }
    // The line's level found at start-up: the first read of the data register.
    uint8_t Sensed(const ResetWiring& w) const
    {
        const DataReplay replay = Replay();
        return replay.reads.empty() ? 0xFF : replay.reads.front() & w.mask;
    }
    std::vector<PinChange> Pin() const
    {
        std::vector<PinChange> changes;
        std::istringstream in(ReadFile(board + ".reset"));
        for (PinChange change; in >> change.microseconds >> change.word;) changes.push_back(change);
        return changes;
    }
};

std::string Pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256 + seed) & 0xFF);
    return bytes;
}

// An ELF file with one PT_LOAD segment of bytes at physical address paddr.
std::string ElfOf(const std::string& bytes, uint32_t paddr)
{
    constexpr uint32_t HeaderSize = 52, SegmentHeaderSize = 32;
    std::string file(HeaderSize + SegmentHeaderSize, '\0');
    auto put = [&](std::size_t at, uint32_t value, int width) {
        for (int i = 0; i < width; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
    };
    file.replace(0, 7, "\x7F" "ELF\x01\x01\x01");
    put(16, 2, 2);  // ET_EXEC
    put(18, 3, 2);
    put(20, 1, 4);
    put(28, HeaderSize, 4);
    put(40, HeaderSize, 2);
    put(42, SegmentHeaderSize, 2);
    put(44, 1, 2);
    put(HeaderSize, 1, 4);  // PT_LOAD
    put(HeaderSize + 4, HeaderSize + SegmentHeaderSize, 4);
    put(HeaderSize + 8, paddr, 4);
    put(HeaderSize + 12, paddr, 4);
    put(HeaderSize + 16, static_cast<uint32_t>(bytes.size()), 4);
    put(HeaderSize + 20, static_cast<uint32_t>(bytes.size()), 4);
    return file + bytes;
}

std::string HexOf(const std::string& bytes, uint16_t address)
{
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 16)
        text += testkit::IntelLine(static_cast<uint16_t>(address + at), testkit::HexDigits(bytes.substr(at, 16)));
    return text + ":00000001FF\r\n";
}

std::string LowerCase(std::string text)
{
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

std::string HeldLine(const ResetWiring& w, const std::string& file)
{
    return "romux: the target is held in reset (" + std::string(w.name) + "): the board does not hold " + file + "\n";
}

// Every command-line load, good or not, with the target on either sense of
// line: every store while it is held; after a good load it runs and the
// closing line says so, after a failed one it stays held and stderr says
// why.
TEST_F(ResetLineE2e, LoadHoldsTheTargetAndLetsItRunOnlyOnTheImage)
{
    Image("rom.bin", Pattern(ImageSize, 3));
    Image("rom.hex", HexOf(Pattern(256, 5), 0x100));
    Image("rom.elf", ElfOf(Pattern(512, 9), 0x2000));
    Image("conflict.hex", HexOf("\x11\x22", 0x10) + HexOf("\x33", 0x11));
    std::string damaged = HexOf(Pattern(64, 1), 0);
    damaged[damaged.find("\r\n") - 1] ^= 1;  // the first line's checksum
    Image("damaged.hex", damaged);
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* board;  // the simulated board's own options
        bool loads;
        const char* file;
    } cases[] = {
        {"verify difference on a stuck cell", {"rom.bin", "-v"}, ",stuck=0100-0100", false, "rom.bin"},
        {"binary with verify", {"rom.bin", "-v"}, "", true, "rom.bin"},
        {"Intel hex", {"rom.hex", "-h", "-v"}, "", true, "rom.hex"},
        {"ELF, zero based", {"rom.elf", "-f", "-z", "-v"}, "", true, "rom.elf"},
        {"delta after the full load", {"rom.bin", "-d", "-v"}, "", true, "rom.bin"},
        {"address conflict", {"conflict.hex", "-h", "-v"}, "", false, "conflict.hex"},
        {"damaged file", {"damaged.hex", "-h", "-v"}, "", false, "damaged.hex"},
    };
    for (const ResetWiring& w : wirings) {
        std::filesystem::remove(board);
        std::filesystem::remove(board + ".reset");
        Image("rom.bin", Pattern(ImageSize, 3));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(w.option) + " " + c.name);
            if (std::string(c.name).starts_with("delta")) Image("rom.bin", Pattern(ImageSize, 4));
            const RunResult r = RunOn(w.option + std::string(c.board), c.arguments);
            const DataReplay replay = Replay();
            ASSERT_GE(replay.last, 0);
            EXPECT_FALSE(replay.atStores.empty() && c.loads);
            EXPECT_TRUE(replay.StoresWith(w.mask, w.held));
            EXPECT_EQ(replay.Last() & w.mask, c.loads ? w.Running() : w.held);
            if (c.loads) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_NE(r.out.find(" Target running\n"), std::string::npos) << r.out;
                EXPECT_EQ(r.err.find("held in reset"), std::string::npos) << r.err;
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out.find("Target running"), std::string::npos) << r.out;
                EXPECT_NE(r.err.find(HeldLine(w, c.file)), std::string::npos) << r.err;
            }
        }
    }
}

// A pair holds the target through both halves: the line on LPT1 holds it
// before the first store on either port and lets it run after the last
// access to either.
TEST_F(ResetLineE2e, PairHoldsThroughBothHalves)
{
    Image("rom.bin", Pattern(ImageSize, 6));
    SetVariable("ROMUX_LPT2=sim:" + dir + "/odd.ram");
    for (const ResetWiring& w : wirings) {
        SCOPED_TRACE(w.option);
        const RunResult r = RunOn(w.option, {"rom.bin", "-p", "-v"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(" Target running\n"), std::string::npos) << r.out;
        const std::vector<testkit::TraceAccess> accesses = testkit::ReadTrace(trace);
        std::size_t held = accesses.size(), released = 0, firstOdd = accesses.size(), lastOdd = 0;
        for (std::size_t i = 0; i < accesses.size(); ++i) {
            const testkit::TraceAccess& a = accesses[i];
            if (a.kind == testkit::TraceAccess::Out && a.port == Lpt1 && (a.value & w.mask) == w.held && held == accesses.size())
                held = i;
            if (a.kind == testkit::TraceAccess::Out && a.port == Lpt1 && (a.value & w.mask) == w.Running()) released = i;
            if (a.kind != testkit::TraceAccess::Delay && a.port >= Lpt2 && a.port <= Lpt2 + 2) {
                firstOdd = std::min(firstOdd, i);
                lastOdd = i;
            }
        }
        const DataReplay even = Replay(Lpt1);
        EXPECT_TRUE(even.StoresWith(w.mask, w.held));
        EXPECT_EQ(even.Last() & w.mask, w.Running());
        EXPECT_LT(held, firstOdd);
        EXPECT_GT(released, lastOdd);
    }
}

// Ctrl+C or a kill while the image still streams in: the target stays
// held, and the line says why before the program ends by the signal.
TEST_F(ResetLineE2e, SignalDuringALoadLeavesTheTargetHeld)
{
    const std::string stream = dir + "/stream.bin";
    ASSERT_EQ(mkfifo(stream.c_str(), 0600), 0);
    SetVariable("ROMUX_TRACE=" + trace);
    for (const ResetWiring& w : wirings) {
        for (int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(w.option) + " " + strsignal(signal));
            std::remove(trace.c_str());
            SetVariable("ROMUX_LPT1=sim:" + board + w.option);
            const int writer = open(stream.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            const std::string errPath = dir + "/stderr-signal";
            const int out = open("/dev/null", O_WRONLY);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const pid_t pid = Spawn(ROMUX_BIN, {"stream.bin", "-v"}, out, err);
            close(out);
            close(err);
            const std::string first(512, '\x5A');
            ASSERT_EQ(write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
            ASSERT_TRUE(testkit::WaitUntilPipeRead(writer));
            usleep(200000);
            kill(pid, signal);
            int status = 0;
            waitpid(pid, &status, 0);
            close(writer);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_NE(ReadFile(errPath).find(HeldLine(w, "stream.bin")), std::string::npos) << ReadFile(errPath);
            const DataReplay replay = Replay();
            EXPECT_FALSE(replay.atStores.empty());
            EXPECT_TRUE(replay.StoresWith(w.mask, w.held));
            EXPECT_EQ(replay.Last() & w.mask, w.held);
        }
    }
}

// What only reads the board, and the line test that puts every cell back,
// never move the line: every data register value carries the level found
// at start-up.
TEST_F(ResetLineE2e, ReadsComparesChecksumsAndTheLineTestNeverMoveTheLine)
{
    Image("rom.bin", Pattern(ImageSize, 7));
    const std::vector<std::vector<std::string>> commands = {
        {"-r", "dump.bin", "0", "FFF"}, {"rom.bin", "-c"}, {"rom.bin", "-c", "-k"}, {"-t"}};
    for (const ResetWiring& w : wirings) {
        for (const char* start : {"held", "running"}) {
            // The level a former run left on the port.
            WriteFile(board + ".reset", std::string("1 ") + start + "\n");
            for (const auto& arguments : commands) {
                SCOPED_TRACE(std::string(w.option) + " " + start + " " + arguments[0] + " " + arguments.back());
                RunOn(w.option, arguments);
                const DataReplay replay = Replay();
                const uint8_t level = std::string(start) == "held" ? w.held : w.Running();
                EXPECT_EQ(Sensed(w), level);
                EXPECT_GT(replay.writes.size(), 0u);
                EXPECT_EQ(replay.Changes(w.mask, level), 0);
            }
        }
    }
}

TEST_F(ResetLineE2e, MenuDumpNeverMovesTheLine)
{
    for (const ResetWiring& w : wirings) {
        SCOPED_TRACE(w.option);
        std::remove(trace.c_str());
        {
            e2e::TmuxSession session({ROMUX_BIN}, e2e::SessionOptions{{{"ROMUX_DELAY_NS", "0"},
                                                                      {"ROMUX_TRACE", trace},
                                                                      {"ROMUX_LPT1", "sim:" + board + w.option}}});
            session.WaitFor("Quit");
            for (const char* key : {"Right", "Right", "Enter"}) session.SendKey(key);  // the dump editor
            session.WaitFor("Alt-A : Go to address");
            session.SendKey("PPage");
            session.Settle();
            for (const char* key : {"Escape", "Right", "Right", "Enter"}) session.SendKey(key);  // Quit
            EXPECT_NE(session.WaitForExit(), -1);
        }
        const DataReplay replay = Replay();
        ASSERT_FALSE(replay.reads.empty());
        const uint8_t level = replay.reads.front() & w.mask;
        EXPECT_GT(replay.writes.size(), 0u);
        EXPECT_EQ(replay.Changes(w.mask, level), 0);
    }
}

// Reads fd into text until it holds count copies of what, or five seconds
// pass without them.
bool ReadUntil(int fd, std::string& text, const std::string& what, int count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto copies = [&] {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    while (copies() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd wait{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[512];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) return false;
        text.append(chunk, static_cast<size_t>(got));
    }
    return true;
}

// A watch lets the target run after the first load and after each good
// reload, and a reload that fails verify leaves it held and says so.
TEST_F(ResetLineE2e, WatchLetsTheTargetRunOnEveryGoodReloadOnly)
{
    for (const ResetWiring& w : wirings) {
        SCOPED_TRACE(w.option);
        std::filesystem::remove(board);
        std::remove(trace.c_str());
        Image("rom.hex", HexOf(Pattern(64, 1), 0x100));
        SetVariable("ROMUX_LPT1=sim:" + board + ",stuck=0200-0200" + w.option);
        SetVariable("ROMUX_TRACE=" + trace);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string errPath = dir + "/stderr-watch";
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = Spawn(ROMUX_BIN, {"rom.hex", "-h", "-v", "-w"}, fds[1], err);
        close(fds[1]);
        close(err);
        std::string out;
        EXPECT_TRUE(ReadUntil(fds[0], out, " Target running\n", 1)) << out;
        usleep(300000);  // a change must come after the watch took the file's time
        Image("rom.hex", HexOf(Pattern(64, 2), 0x100));
        EXPECT_TRUE(ReadUntil(fds[0], out, " Target running\n", 2)) << out;
        usleep(300000);
        Image("rom.hex", HexOf(Pattern(64, 3), 0x1F0));  // through the stuck cell
        EXPECT_TRUE(ReadUntil(fds[0], out, "Writing ROMUX error...", 1)) << out;
        usleep(300000);
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_FALSE(ReadUntil(fds[0], out, " Target running\n", 3)) << out;
        close(fds[0]);
        EXPECT_NE(ReadFile(errPath).find(HeldLine(w, "rom.hex")), std::string::npos) << ReadFile(errPath);
        const DataReplay replay = Replay();
        EXPECT_TRUE(replay.StoresWith(w.mask, w.held));
        EXPECT_EQ(replay.Last() & w.mask, w.held);
        // Held, run, held, run, held: each move of the line is one write.
        EXPECT_EQ(replay.Changes(w.mask, replay.reads.front() & w.mask), w.held ? 5 : 4);
    }
}

// The line only adds its own bit and its own accesses: a 4 KB load with
// verify traced on a port with reset=D7:1 is the trace without it, once the
// line's reads of the data register (at start-up and before each move) and
// the write of each move are taken out and bit 7 is masked off.
TEST_F(ResetLineE2e, WithoutTheLineTheTrafficIsUnchanged)
{
    // No record is kept, so no board tag (a new one each time) follows the
    // load in either trace.
    SetVariable("XDG_STATE_HOME=/dev/null");
    Image("rom.bin", Pattern(ImageSize, 8));
    ASSERT_EQ(RunOn("", {"rom.bin", "-v"}).status, 0);
    const std::string plain = ReadFile(trace);
    std::filesystem::remove(board);
    ASSERT_EQ(RunOn(",reset=D7:1", {"rom.bin", "-v"}).status, 0);
    std::istringstream in(ReadFile(trace));
    std::string masked, line;
    bool afterRead = false;
    while (std::getline(in, line)) {
        const bool read = line.rfind("in 378 ", 0) == 0;
        const bool dataWrite = line.rfind("out 378 ", 0) == 0;
        if (read || (dataWrite && afterRead)) {
            afterRead = read;
            continue;
        }
        afterRead = false;
        if (dataWrite) line = "out 378 " + testkit::HexByte(std::stoul(line.substr(8), nullptr, 16) & 0x7F);
        masked += line + "\n";
    }
    EXPECT_GT(plain.size(), ImageSize * 100);
    EXPECT_TRUE(LowerCase(masked) == plain) << "the traces differ";
}

// The calibration's patterns are no image: the target is held through it
// and stays held, and a line says why.
TEST_F(ResetLineE2e, CalibrationLeavesTheTargetHeld)
{
    for (const ResetWiring& w : wirings) {
        SCOPED_TRACE(w.option);
        const RunResult r = RunOn(w.option, {"-a"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "romux: the target is held in reset (" + std::string(w.name) +
                             "): the board holds test patterns\n");
        const DataReplay replay = Replay();
        EXPECT_FALSE(replay.atStores.empty());
        EXPECT_TRUE(replay.StoresWith(w.mask, w.held));
        EXPECT_EQ(replay.Last() & w.mask, w.held);
    }
}

TEST_F(ResetLineE2e, PulseHoldsForItsLengthThenLetsRun)
{
    for (const ResetWiring& w : wirings) {
        SCOPED_TRACE(w.option);
        for (const char* length : {"50", ""}) {
            std::vector<std::string> arguments{"-x"};
            if (*length) arguments.push_back(length);
            const RunResult r = RunOn(w.option, arguments);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "Target held in reset (" + std::string(w.name) + ") for " + (*length ? length : "100") +
                                 " ms, now running\n");
            const std::vector<PinChange> pin = Pin();
            ASSERT_GE(pin.size(), 2u);
            EXPECT_EQ(pin.back().word, "running");
            EXPECT_EQ(pin[pin.size() - 2].word, "held");
            EXPECT_GE(pin.back().microseconds - pin[pin.size() - 2].microseconds, (*length ? 50000u : 100000u));
            const DataReplay replay = Replay();
            EXPECT_EQ(replay.Last() & w.mask, w.Running());
            EXPECT_TRUE(replay.atStores.empty());
        }
    }
}

TEST_F(ResetLineE2e, PulseNeedsAResetLineAndALength)
{
    const RunResult none = RunOn("", {"-x", "50"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "romux: LPT1 has no reset line: add reset=Dn:L to its ROMUX_LPT1, e.g. "
                        "ROMUX_LPT1=/dev/parport0,reset=D7:1\n");
    EXPECT_EQ(ReadFile(trace), "");

    std::filesystem::remove(board);
    const RunResult bad = RunOn(",reset=D7:1", {"-x", "50ms"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "romux: -x 50ms: not a number of milliseconds\n");
    EXPECT_FALSE(std::filesystem::exists(board));
}

// A form that names its line badly is refused at start-up, in one line
// naming it: no port is opened, so nothing reaches the board or the target.
TEST_F(ResetLineE2e, BadResetFormIsRefusedBeforeAnyPortAccess)
{
    Image("a.bin", std::string(16, '\x5A'));
    const char* forms[] = {",reset=D0:1", ",reset=D1:0", ",reset=D8:1", ",reset=D7:2", ",reset=D7",
                           ",reset=D7:1,reset=D6:0", ",reset=7:1"};
    for (const char* form : forms) {
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{"a.bin", "-v"}, {"-x", "50"}}) {
            SCOPED_TRACE(std::string(form) + " " + arguments[0]);
            const RunResult r = RunOn(form, arguments);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.rfind("romux: LPT1: ROMUX_LPT1=sim:" + board + form + ": ", 0), 0u) << r.err;
            EXPECT_EQ(ReadFile(trace), "");
            EXPECT_FALSE(std::filesystem::exists(board));
        }
    }
}

}  // namespace
