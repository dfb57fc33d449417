// SPDX-License-Identifier: GPL-2.0-or-later
// PlatformStart and PlatformStop with real board files, trace files and
// signals.
#include "tools/board_port.h"
#include "state/settings.h"
#include "link/link.h"
#include "platform/cleanup.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/port_startup.h"
#include "platform/trace_policy.h"
#include "state/product.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/direct_io.h"
#include "platform/ports/ports.h"
#include "platform/ports/sim_board.h"
#include "platform/ports/trace.h"
#include "board_on_lpt.h"
#include "other_user.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <csignal>
#include <sstream>
#include <fcntl.h>
#include <pwd.h>
#include <regex>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

using namespace testkit;

class Platform : public ::testing::Test {
protected:
    std::string Start() { return platform_.Start(); }
    static std::vector<uint16_t> Bases() { return {BiosPrinterBase(1), BiosPrinterBase(2), BiosPrinterBase(3)}; }

    ScratchDir dir_;
    StartedPlatform platform_{dir_ / "state"};
    ScopedEnv& env_ = platform_.env;
};

// Every write of the link's sequences sent while it lives, even one that
// changes no line: each operation then has the same number of trace lines.
struct EveryLinkStep {
    EveryLinkStep() { LinkSendEveryStep(true); }
    ~EveryLinkStep() { LinkSendEveryStep(false); }
    EveryLinkStep(const EveryLinkStep&) = delete;
    EveryLinkStep& operator=(const EveryLinkStep&) = delete;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(Platform, BoardsFromTheEnvironmentAndTheTrace)
{
    env_.Set("ROMUX_LPT1", "sim:" + dir_ / "one.ram");
    env_.Set("ROMUX_LPT3", "sim:" + dir_ / "three.ram");
    env_.Set("ROMUX_TRACE", dir_ / "trace");
    // Every step of the sequences goes out, so that each has its fixed length.
    EveryLinkStep everyStep;
    for (int run = 1; run <= 2; ++run) {
        EXPECT_EQ(Start(), "");
        EXPECT_EQ(Bases(), (std::vector<uint16_t>{0x378, 0, 0x3BC}));
        EXPECT_FALSE(UsingDefaultBoard());
        SelectPort(1);
        LinkWriteByte(CurrentBoard(), 0x12345, 0xA5);
        EXPECT_EQ(LinkReadValue(CurrentBoard(), 0x12345), 0xA5);
        PlatformStop();
    }
    EXPECT_EQ(FileBytes(dir_ / "one.ram")[0x12345], 0xA5);
    EXPECT_EQ(FileBytes(dir_ / "three.ram")[0x12345], 0xFF);

    // Each run appends: 197 lines a write, 229 a read, and as it ended on a
    // read, 195 of the park (the write's lines but the commit's two).
    const std::vector<std::string> lines = Lines(FileText(dir_ / "trace"));
    ASSERT_EQ(lines.size(), 2u * (197 + 229 + 195));
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"out 378 03", "out 37a 03", "delay 2", "out 37a 00", "out 378 01"}));
    EXPECT_EQ(lines[196], "out 37a 08");
    // A5h = 10100101: the first bit is on the line before any read clock.
    EXPECT_EQ(lines[197 + 229 - 25], "in 379 80");
    EXPECT_EQ(lines[197 + 229 - 22], "in 379 00");
}

TEST_F(Platform, DefaultBoardWhenThereIsNoPrinterPort)
{
    if (access("/dev/parport0", F_OK) == 0) GTEST_SKIP() << "this machine has a printer port";
    env_.Unset("ROMUX_LPT1");
    EXPECT_EQ(Start(), "");
    EXPECT_TRUE(UsingDefaultBoard());
    EXPECT_STREQ(DefaultBoardPath(), (dir_ / "state/romux/board.ram").c_str());
    EXPECT_EQ(Bases(), (std::vector<uint16_t>{0x378, 0, 0}));
    PlatformStop();
    EXPECT_EQ(FileBytes(dir_ / "state/romux/board.ram"), std::vector<unsigned char>(BoardSize, 0xFF));
}

TEST_F(Platform, DefaultBoardPathFollowsXdgElseHome)
{
    env_.Set("HOME", dir_ / "home");
    const struct {
        const char* xdg;
        std::string path;
    } cases[] = {
        {"/xdg", "/xdg/romux/board.ram"},
        {"", dir_ / "home/.local/state/romux/board.ram"},
        {"relative", dir_ / "home/.local/state/romux/board.ram"},  // not absolute: ignored
    };
    for (const auto& c : cases) {
        env_.Set("XDG_STATE_HOME", c.xdg);
        EXPECT_EQ(DefaultBoardPath(), c.path) << c.xdg;
    }
}

// Every way the default board cannot be had leaves LPT1 not installed, with
// the reason; a mode that needs no board touches no file at all.
TEST_F(Platform, DefaultBoardThatCannotBeMadeSaysWhy)
{
    if (access("/dev/parport0", F_OK) == 0) GTEST_SKIP() << "this machine has a printer port";
    env_.Unset("ROMUX_LPT1");
    WriteFile(dir_ / "file", "not a folder");
    env_.Set("XDG_STATE_HOME", dir_ / "file");  // a fault root cannot pass by
    EXPECT_EQ(Start(), "romux: LPT1 board file " + dir_ / "file/romux/board.ram" + ": cannot make the folder " +
                           dir_ / "file/romux" + ": Not a directory\n");
    EXPECT_EQ(Bases(), (std::vector<uint16_t>{0, 0, 0}));
    EXPECT_FALSE(UsingDefaultBoard());

    env_.Set("XDG_STATE_HOME", dir_ / "state");
    testing::internal::CaptureStderr();
    PlatformStart(product.programName, PortUse::None);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Bases(), (std::vector<uint16_t>{0, 0, 0}));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "state"));
}

// The trace appends to its file: naming a board file or the file to load
// would ruin the one and feed the other its own traffic.
TEST_F(Platform, TraceThatWouldEatItsInputsIsNeverWritten)
{
    const std::string board = dir_ / "board.ram";
    env_.Set("ROMUX_LPT1", "sim:" + board);
    for (bool boardExisted : {false, true}) {
        env_.Set("ROMUX_TRACE", board);
        EXPECT_EQ(Start(), "romux: ROMUX_TRACE " + board + " is LPT1's board file; no trace is written\n")
            << boardExisted;
        EXPECT_FALSE(TraceOn());
        SelectPort(1);
        LinkWriteByte(CurrentBoard(), 0x100, 0x5A);
        PlatformStop();
        const std::vector<uint8_t> bytes = FileBytes(board);
        ASSERT_EQ(bytes.size(), BoardSize);
        EXPECT_EQ(bytes[0x100], 0x5A);
    }

    const std::string trace = dir_ / "trace.hex";
    WriteFile(trace, ":00000001FF\n");
    env_.Set("ROMUX_TRACE", trace);
    EXPECT_EQ(Start(), "");
    EXPECT_FALSE(TraceOffForFile(ResolveFileName(dir_ / "other.hex")));
    EXPECT_TRUE(TraceOn());
    SelectPort(1);
    LinkWriteByte(CurrentBoard(), 0x100, 0x5A);  // buffered: must not reach the file either
    testing::internal::CaptureStderr();
    EXPECT_TRUE(TraceOffForFile(ResolveFileName(dir_ / "TRACE.HEX")));  // as the dialogs spell it
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "romux: ROMUX_TRACE " + trace + " is the file to load; no trace is written\n");
    EXPECT_FALSE(TraceOn());
    PlatformStop();
    EXPECT_EQ(FileText(trace), ":00000001FF\n");
}

TEST_F(Platform, TraceThatCannotBeWrittenIsReportedAtTheEnd)
{
    env_.Set("ROMUX_LPT1", "sim:" + dir_ / "board.ram");
    env_.Set("ROMUX_TRACE", "/dev/full");
    EXPECT_EQ(Start(), "");
    SelectPort(1);
    LinkWriteByte(CurrentBoard(), 0x100, 0x5A);
    testing::internal::CaptureStderr();
    PlatformStop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "romux: ROMUX_TRACE /dev/full: No space left on device; the trace is incomplete\n");

    env_.Set("ROMUX_TRACE", dir_ / "trace");
    EXPECT_EQ(Start(), "");
    LinkWriteByte(CurrentBoard(), 0x100, 0x5A);
    testing::internal::CaptureStderr();
    PlatformStop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Platform, UnusablePortsAreReportedOnceAndNotInstalled)
{
    const std::string locked = dir_ / "locked.ram";
    std::string error;
    void* holder = OpenSimBoard(SimBoardOptions{locked}, error);
    ASSERT_NE(holder, nullptr) << error;

    env_.Set("ROMUX_LPT1", "lpt1");
    env_.Set("ROMUX_LPT2", "sim:" + locked);
    env_.Set("ROMUX_LPT3", "sim:" + dir_ / "no-such-dir/b.ram");
    const std::vector<std::string> expected = {
        "romux: LPT1: ROMUX_LPT1=lpt1: unknown port form (expected /dev/parportN, io:0x378, sim:PATH or none)",
        "romux: LPT2 board file " + locked + ": in use by another program",
        "romux: LPT3 board file " + dir_ / "no-such-dir/b.ram" + ": No such file or directory",
    };
    EXPECT_EQ(Lines(Start()), expected);
    EXPECT_EQ(Bases(), (std::vector<uint16_t>{0, 0, 0}));
    EXPECT_FALSE(UsingDefaultBoard());
    simBoardBackend.close(holder);
}

TEST_F(Platform, PortsThatWouldShareAddressesAreRefused)
{
    env_.Set("ROMUX_LPT1", "sim:" + dir_ / "a.ram");
    env_.Set("ROMUX_LPT3", "sim:" + dir_ / "c.ram");
    env_.Set("ROMUX_LPT2", "io:0x379");
    testing::internal::CaptureStderr();
    PlatformStart(product.programName);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "romux: LPT2 io:0x379: base 379 overlaps LPT1's; port not used\n");
    EXPECT_EQ(Bases(), (std::vector<uint16_t>{0x378, 0, 0x3BC}));
}

std::vector<int> undone;
void UndoOne() { undone.push_back(1); }
void UndoTwo() { undone.push_back(2); }

TEST_F(Platform, CleanupsRunLastFirstAndOnce)
{
    undone.clear();
    EXPECT_EQ(Start(), "");
    PushCleanup(UndoOne);
    PushCleanup(UndoTwo);
    EXPECT_EQ(Start(), "");  // starting again undoes nothing of others
    EXPECT_TRUE(undone.empty());
    PlatformStop();
    PlatformStop();
    EXPECT_EQ(undone, (std::vector<int>{2, 1}));
}

// A programming fault, so it must not pass quietly: the program stops with
// a line that says why.
TEST_F(Platform, CleanupStackThatOverflowsStopsTheProgram)
{
    EXPECT_DEATH(
        {
            for (int i = 0; i <= 64; ++i) PushCleanup(UndoOne);
        },
        "^romux: more than 64 undo steps\n");
}

// A simulated board takes every line change at once: even with a settle
// unit of a second its port needs no wait, while a port that is not such a
// board does (the handle the link resolves for each byte says which).
TEST_F(Platform, SimulatedBoardIsNotWaitedFor)
{
    env_.Set("ROMUX_LPT1", "sim:" + dir_ / "board.ram");
    env_.Set("ROMUX_DELAY_NS", "1000000000");
    EXPECT_EQ(Start(), "");
    EXPECT_FALSE(PortHandleOf(0x378).settles);
    const PortBackend waited{"waited", [](void*, int, uint8_t) {}, [](void*, int) -> uint8_t { return 0xFF; },
                             nullptr};
    AttachPort(2, 0x278, &waited, nullptr);
    EXPECT_TRUE(PortHandleOf(0x278).settles);
    AttachPort(2, 0, nullptr, nullptr);
    SelectPort(1);
    LinkWriteByte(CurrentBoard(), 0x1234, 0x5A);
    EXPECT_EQ(LinkReadValue(CurrentBoard(), 0x1234), 0x5A);
}

int markerFd = -1;
void WriteMarker()
{
    if (write(markerFd, "undone", 6) != 6) _exit(3);
}

// In a child: the signal must run the cleanups (trace flushed, board file
// released) and still end the process by that signal.
TEST_F(Platform, SignalsRunTheCleanupsAndStillKill)
{
    env_.Set("ROMUX_LPT1", "sim:" + dir_ / "board.ram");
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGSEGV, SIGABRT}) {
        const std::string marker = dir_ / ("marker" + std::to_string(signal));
        const std::string trace = dir_ / ("trace" + std::to_string(signal));
        env_.Set("ROMUX_TRACE", trace);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            markerFd = open(marker.c_str(), O_WRONLY | O_CREAT, 0600);
            LinkSendEveryStep(true);  // a write of fixed length
            PlatformStart(product.programName);
            PushCleanup(WriteMarker);
            SelectPort(1);
            LinkWriteByte(CurrentBoard(), static_cast<int32_t>(signal), 0x42);
            std::raise(signal);
            _exit(2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << " status " << status;
        EXPECT_EQ(FileText(marker), "undone") << signal;
        EXPECT_EQ(Lines(FileText(trace)).size(), 197u) << signal;
        EXPECT_EQ(FileBytes(dir_ / "board.ram")[static_cast<size_t>(signal)], 0x42) << signal;
    }
}

// Port access must be refused to an ordinary user; as root it may be
// granted, so the child is unprivileged first.
TEST(DirectIoPort, RefusedWithAReason)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!testkit::BecomeUnprivileged()) _exit(2);
        std::string error;
        const std::string result = OpenDirectPort(0x378, error) ? "opened" : error;
        _exit(write(pipeFds[1], result.data(), result.size()) < 0 ? 3 : 0);
    }
    close(pipeFds[1]);
    char text[256] = {};
    const ssize_t n = read(pipeFds[0], text, sizeof text - 1);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(text).rfind("cannot get port access: ", 0), 0u) << text;
}

TEST(SettleDelay, NeverShorterThanAsked)
{
    const PortBackend quiet{"quiet", [](void*, int, uint8_t) {}, [](void*, int) -> uint8_t { return 0; }, nullptr};
    AttachPort(1, 0x378, &quiet, nullptr);
    SetDelayUnit(10000);
    const PortHandle port = PortHandleOf(0x378);
    const auto start = std::chrono::steady_clock::now();
    SettleDelay(port, 20);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    SetDelayUnit(0);
    AttachPort(1, 0, nullptr, nullptr);
    EXPECT_GE(elapsed, std::chrono::microseconds(200));
}

// What a backend says of itself is what the platform acts on.
struct FakePort {
    std::vector<std::string> events;
    const char* failure = nullptr;
};

void FakeWrite(void* context, int reg, uint8_t value)
{
    static_cast<FakePort*>(context)->events.push_back("write " + std::to_string(reg) + " " + std::to_string(value));
}
uint8_t FakeRead(void*, int) { return 0; }
void FakeClose(void* context) { static_cast<FakePort*>(context)->events.push_back("close"); }
const char* FakeFailure(void* context) { return static_cast<FakePort*>(context)->failure; }
void FakeSettled(void* context, unsigned long long nanoseconds)
{
    static_cast<FakePort*>(context)->events.push_back("settled " + std::to_string(nanoseconds));
}
FakePort* reportedPort = nullptr;
void NoteReport(const char* reason) { reportedPort->events.push_back(std::string("report ") + reason); }

TEST(PortCapabilities, WaitsFailuresAndTheRestingLevel)
{
    const PortBackend fake{"fake", FakeWrite, FakeRead, FakeClose, true, FakeFailure, FakeSettled};
    FakePort port;
    reportedPort = &port;
    AttachPort(2, 0x278, &fake, &port);
    SetDelayUnit(1000000000);  // latches at once: never waited for
    const PortHandle handle = PortHandleOf(0x278);
    PortOut(handle, ControlRegister, 0x03);
    SettleDelay(handle, 3);
    SetDelayUnit(0);
    EXPECT_FALSE(PortFailed(0x278));
    port.failure = "/dev/fake: printer port stopped working";
    EXPECT_TRUE(PortFailed(0x278));
    EXPECT_FALSE(PortFailed(0x378));
    DetachAllPorts(NoteReport);
    EXPECT_EQ(port.events, (std::vector<std::string>{"write 2 3", "settled 3000000000", "write 2 8", "close",
                                                     "report /dev/fake: printer port stopped working"}));
    EXPECT_EQ(AttachedBase(2), 0);
}

// Both variables the platform reads for itself: a wrong value is said in one
// line each and counted, so that the full screen lets the user read them,
// and the delay falls back to its default rather than to what parsed.
TEST_F(Platform, BadDelayAndUnopenableTraceAreEachSaidInOneLine)
{
    const std::string trace = dir_ / "no-such-dir/trace";
    env_.Set("ROMUX_TRACE", trace);
    for (const char* delay : {"1us", "1000000001"}) {
        SCOPED_TRACE(delay);
        env_.Set("ROMUX_DELAY_NS", delay);
        const int warningsBefore = StartupWarnings();
        EXPECT_EQ(Lines(Start()),
                  (std::vector<std::string>{
                      "romux: ROMUX_DELAY_NS=" + std::string(delay) + " is not a number of nanoseconds; using 500",
                      "romux: ROMUX_TRACE " + trace + ": No such file or directory; no trace is written",
                  }));
        EXPECT_EQ(StartupWarnings() - warningsBefore, 2);

        const PortBackend fake{"fake", FakeWrite, FakeRead, nullptr, true, nullptr, FakeSettled};
        FakePort port;
        AttachPort(2, 0x278, &fake, &port);
        const PortHandle handle = PortHandleOf(0x278);
        PortOut(handle, ControlRegister, 0x03);
        SettleDelay(handle, 2);
        AttachPort(2, 0, nullptr, nullptr);
        EXPECT_EQ(port.events, (std::vector<std::string>{"write 2 3", "settled 1000"}));
        EXPECT_FALSE(std::filesystem::exists(trace));
        PlatformStop();
    }
}

// A whole load's trace is many times the trace's buffer: no line may be lost
// or cut where the buffer is written out. On a full disk only the trace is
// lost; the run goes on.
TEST_F(Platform, LongTraceKeepsEveryLineAndAFullDiskLosesOnlyTheTrace)
{
    constexpr int Bytes = 400;  // about 800 KB of trace
    env_.Set("ROMUX_LPT1", "sim:" + dir_ / "board.ram");
    EveryLinkStep everyStep;  // each operation of its fixed length
    for (const std::string& trace : {dir_ / "trace", std::string("/dev/full")}) {
        SCOPED_TRACE(trace);
        env_.Set("ROMUX_TRACE", trace);
        EXPECT_EQ(Start(), "");
        SelectPort(1);
        for (int a = 0; a < Bytes; ++a) LinkWriteByte(CurrentBoard(), a, static_cast<uint8_t>(a * 7));
        for (int a = 0; a < Bytes; a += 97) EXPECT_EQ(LinkReadValue(CurrentBoard(), a), static_cast<uint8_t>(a * 7)) << a;
        PlatformStop();
    }
    const std::vector<std::string> lines = Lines(FileText(dir_ / "trace"));
    // The last operation was a read, so the port is parked as it is let go:
    // one more pair shifted in without its store (195 lines).
    const size_t expected = Bytes * 197u + 5u * 229u + 195u;
    ASSERT_EQ(lines.size(), expected);
    const std::regex line("(out 37[8a]|in 379) [0-9a-f]{2}|delay [0-9a-f]+");
    for (size_t i = 0; i < lines.size(); ++i)
        if (!std::regex_match(lines[i], line)) {
            ADD_FAILURE() << "line " << i + 1 << ": " << lines[i];
            break;
        }
    // Every write is the same 197 steps: its first settle wait and its resting end stand in place.
    for (size_t k = 0; k < Bytes; ++k) {
        EXPECT_EQ(lines[197 * k + 2], "delay 2") << "write " << k;
        EXPECT_EQ(lines[197 * k + 196], "out 37a 08") << "write " << k;
    }
}

// Without HOME (a service, cron) the board file still has a home: the
// user's own directory from the password database.
TEST_F(Platform, DefaultBoardPathWithoutHome)
{
    env_.Unset("XDG_STATE_HOME");
    env_.Unset("HOME");
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(DefaultBoardPath(), std::string(user->pw_dir) + "/.local/state/romux/board.ram");
}

}  // namespace
