// SPDX-License-Identifier: GPL-2.0-or-later
// The ppdev backend against a fake parport device behind its system calls.
#include "app/command_line.h"
#include "state/settings.h"
#include "platform/cleanup.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/port_startup.h"
#include "state/product.h"
#include "platform/ports/ppdev.h"
#include "platform/ports/ports.h"
#include "platform/ports/sim_board.h"
#include "board_on_lpt.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace {

using namespace testkit;

constexpr int FakeFd = 42;
constexpr const char* Device = "/dev/parport7";  // no /proc entry: base 378h

struct FakeParport {
    int openErrno = 0;
    unsigned long failRequest = 0;
    int failErrno = 0;
    uint8_t status = 0x80;
    std::vector<std::string> calls;
    uint8_t control = 0;        // what the port's control register holds
    uint8_t data = 0;           // and its data register
    void* board = nullptr;      // a simulated board on the cable, if any
};

FakeParport fake;

std::string RequestName(unsigned long request)
{
    const struct {
        unsigned long request;
        const char* name;
    } names[] = {{PPEXCL, "PPEXCL"},         {PPCLAIM, "PPCLAIM"},       {PPRELEASE, "PPRELEASE"},
                 {PPDATADIR, "PPDATADIR"},   {PPWDATA, "PPWDATA"},       {PPWCONTROL, "PPWCONTROL"},
                 {PPRSTATUS, "PPRSTATUS"},   {PPRDATA, "PPRDATA"},       {PPRCONTROL, "PPRCONTROL"}};
    for (const auto& n : names)
        if (n.request == request) return n.name;
    return "ioctl?";
}

constexpr uint8_t ClaimControl = 0x0C;

void WriteFakeControl(uint8_t value)
{
    fake.control = value;
    if (fake.board) simBoardBackend.write(fake.board, ControlRegister, value);
}

int FakeOpen(const char* path, int)
{
    fake.calls.push_back(std::string("open ") + path);
    if (fake.openErrno) {
        errno = fake.openErrno;
        return -1;
    }
    return FakeFd;
}

int FakeIoctl(int fd, unsigned long request, void* argument)
{
    std::string call = RequestName(request);
    if (fd != FakeFd) call += " on a wrong fd";
    if (request == PPWDATA || request == PPWCONTROL) call += " " + std::to_string(*static_cast<unsigned char*>(argument));
    if (request == PPDATADIR) call += " " + std::to_string(*static_cast<int*>(argument));
    fake.calls.push_back(call);
    if (fd != FakeFd) {
        errno = EBADF;
        return -1;
    }
    if (request == fake.failRequest) {
        errno = fake.failErrno;
        return -1;
    }
    const auto byte = [&] { return *static_cast<unsigned char*>(argument); };
    // The kernel's claim puts the port in its initial state: INIT high,
    // SELECT IN low.
    if (request == PPCLAIM) WriteFakeControl(ClaimControl);
    if (request == PPWCONTROL) WriteFakeControl(byte());
    if (request == PPWDATA) fake.data = byte();
    if (request == PPRDATA) *static_cast<unsigned char*>(argument) = fake.data;
    if (request == PPWDATA && fake.board) simBoardBackend.write(fake.board, DataRegister, byte());
    if (request == PPRSTATUS)
        *static_cast<unsigned char*>(argument) =
            fake.board ? simBoardBackend.read(fake.board, StatusRegister) : fake.status;
    return 0;
}

int FakeClose(int fd)
{
    fake.calls.push_back(fd == FakeFd ? "close" : "close of a wrong fd");
    return 0;
}

constexpr PpdevSystem fakeSystem{FakeOpen, FakeIoctl, FakeClose};

class PpdevPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = FakeParport{};
        SetPpdevSystem(&fakeSystem);
        platform_.Port(1, Device);
    }
    void TearDown() override
    {
        // The fake must still be there when the platform lets go of the port.
        platform_.Stop();
        SetPpdevSystem(nullptr);
    }
    // PlatformStart's messages on standard error.
    std::string Start() { return platform_.Start(); }

    ScratchDir state_;
    StartedPlatform platform_{state_.path};
};

TEST_F(PpdevPort, ClaimsDrivesAndReleases)
{
    fake.status = 0x5A;
    EXPECT_EQ(Start(), "");
    ASSERT_EQ(BiosPrinterBase(1), 0x378);
    PortOut(0x378, 0x03);
    PortOut(0x37A, 0x08);
    EXPECT_EQ(PortIn(0x379), 0x5A);
    PlatformStop();
    PlatformStop();
    const std::vector<std::string> expected = {
        "open /dev/parport7", "PPEXCL", "PPCLAIM", "PPDATADIR 0", "PPWDATA 3", "PPWCONTROL 8",
        "PPRSTATUS", "PPWCONTROL 8", "PPRELEASE", "close"};
    EXPECT_EQ(fake.calls, expected);
    EXPECT_EQ(BiosPrinterBase(1), 0);
}

TEST_F(PpdevPort, FailuresAreOneLineAndLeaveNoPort)
{
    const std::string prefix = "romux: LPT1 /dev/parport7: ";
    const std::string noDevice = "cannot open: no such device (module ppdev or parport_pc not loaded?)\n";
    const struct {
        int openErrno;
        unsigned long failRequest;
        int failErrno;
        std::string message;
        std::vector<std::string> calls;
    } cases[] = {
        {ENOENT, 0, 0, noDevice, {"open /dev/parport7"}},
        {ENXIO, 0, 0, noDevice, {"open /dev/parport7"}},
        {ENODEV, 0, 0, noDevice, {"open /dev/parport7"}},
        {EACCES, 0, 0, "cannot open: permission denied (user not in group lp?)\n", {"open /dev/parport7"}},
        {0, PPEXCL, EBUSY, "cannot claim: busy (another driver such as lp holds it)\n",
         {"open /dev/parport7", "PPEXCL", "close"}},
        {0, PPCLAIM, EBUSY, "cannot claim: busy (another driver such as lp holds it)\n",
         {"open /dev/parport7", "PPEXCL", "PPCLAIM", "close"}},
        // what the kernel answers when lp has registered on the port first
        {0, PPCLAIM, ENXIO,
         "cannot claim: busy or no such port (another driver such as lp holds it, or parport_pc not loaded?)\n",
         {"open /dev/parport7", "PPEXCL", "PPCLAIM", "close"}},
        {0, PPDATADIR, EINVAL, std::string("cannot set data lines forward: ") + std::strerror(EINVAL) + "\n",
         {"open /dev/parport7", "PPEXCL", "PPCLAIM", "PPDATADIR 0", "PPRELEASE", "close"}},
    };
    for (const auto& c : cases) {
        fake = FakeParport{};
        fake.openErrno = c.openErrno;
        fake.failRequest = c.failRequest;
        fake.failErrno = c.failErrno;
        EXPECT_EQ(Start(), prefix + c.message);
        EXPECT_EQ(BiosPrinterBase(1), 0) << c.message;
        PortOut(0x378, 0x01);  // goes nowhere
        PlatformStop();
        EXPECT_EQ(fake.calls, c.calls) << c.message;
    }
}

TEST_F(PpdevPort, PortThatStopsAnsweringIsDroppedAndReportedAtTheEnd)
{
    EXPECT_EQ(Start(), "");
    fake.failRequest = PPWCONTROL;
    fake.failErrno = EIO;
    PortOut(0x37A, 0x03);
    PortOut(0x378, 0x01);
    EXPECT_EQ(PortIn(0x379), 0xFF);
    testing::internal::CaptureStderr();
    PlatformStop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("romux: /dev/parport7: printer port stopped working (PPWCONTROL: ") + std::strerror(EIO) + ")\n");
    const std::vector<std::string> afterClaim(fake.calls.begin() + 4, fake.calls.end());
    EXPECT_EQ(afterClaim, (std::vector<std::string>{"PPWCONTROL 3", "PPRELEASE", "close"}));
}

// A status read that fails (the adapter pulled out mid-dump) drops the port
// as a failed write does: later reads float high, nothing more is sent, and
// the reason is given at the end.
TEST_F(PpdevPort, StatusReadThatFailsDropsThePortAndIsReported)
{
    EXPECT_EQ(Start(), "");
    fake.failRequest = PPRSTATUS;
    fake.failErrno = ENODEV;
    EXPECT_EQ(PortIn(0x379), 0xFF);
    fake.failRequest = 0;
    EXPECT_EQ(PortIn(0x379), 0xFF);
    PortOut(0x378, 0x01);
    testing::internal::CaptureStderr();
    PlatformStop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("romux: /dev/parport7: printer port stopped working (PPRSTATUS: ") + std::strerror(ENODEV) +
                  ")\n");
    const std::vector<std::string> afterClaim(fake.calls.begin() + 4, fake.calls.end());
    EXPECT_EQ(afterClaim, (std::vector<std::string>{"PPRSTATUS", "PPRELEASE", "close"}));
}

// The resting level is written as the port is given up, straight to the
// device: the trace shows only the program's own traffic.
TEST_F(PpdevPort, ClosingLeavesTheControlRegisterAtRestOutsideTheTrace)
{
    ScratchDir dir;
    platform_.env.Set("ROMUX_TRACE", dir / "trace");
    EXPECT_EQ(Start(), "");
    PortOut(0x37A, 0x03);
    PlatformStop();
    const std::vector<std::string> afterClaim(fake.calls.begin() + 4, fake.calls.end());
    EXPECT_EQ(afterClaim, (std::vector<std::string>{"PPWCONTROL 3", "PPWCONTROL 8", "PPRELEASE", "close"}));
    EXPECT_EQ(FileText(dir / "trace"), "out 37a 03\n");
}

// The load's own texts cannot know that the port went away part-way; the
// exit status must.
TEST_F(PpdevPort, CommandLineLoadFailsWhenThePortStopsAnswering)
{
    EXPECT_EQ(Start(), "");
    ResetConsole();
    UseHeadlessConsole();
    ScratchDir dir;
    std::ofstream(dir / "one.bin", std::ios::binary) << 'Z';
    ResetSettings();
    EXPECT_EQ(RunCommandLine({dir / "one.bin"}), 0);
    fake.failRequest = PPWCONTROL;
    fake.failErrno = EIO;
    ResetSettings();
    EXPECT_EQ(RunCommandLine({dir / "one.bin"}), 1);
    testing::internal::CaptureStderr();
    PlatformStop();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("printer port stopped working"), std::string::npos);
}

// A port that stops answering mid-load leaves the target on its reset line
// held: the hold went out before the load's first byte, the release never.
TEST_F(PpdevPort, PortThatStopsLeavesTheTargetHeld)
{
    platform_.Port(1, std::string(Device) + ",reset=D7:1");
    EXPECT_EQ(Start(), "");
    ResetConsole();
    UseHeadlessConsole();
    ScratchDir dir;
    std::ofstream(dir / "one.bin", std::ios::binary) << 'Z';
    ResetSettings();
    EXPECT_EQ(RunCommandLine({dir / "one.bin"}), 0);
    EXPECT_EQ(fake.data & 0x80, 0);
    fake.failRequest = PPWCONTROL;
    fake.failErrno = EIO;
    ResetSettings();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunCommandLine({dir / "one.bin"}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "romux: the target is held in reset (D7): the board does not hold " + dir / "one.bin"),
              std::string::npos);
    EXPECT_EQ(fake.data & 0x80, 0x80);
    testing::internal::CaptureStderr();
    PlatformStop();
    testing::internal::GetCapturedStderr();
}

}  // namespace

// A board on which every rise of INIT stores the chain, behind the fake: the
// next claim's 0Ch must find a parked chain, or the cell last read takes 00h.
class ParkedPort : public PpdevPort {
protected:
    void SetUp() override
    {
        PpdevPort::SetUp();
        std::string error;
        fake.board = OpenSimBoard(SimBoardOptions{.path = dir_ / "board.ram", .initStore = true}, error);
        ASSERT_NE(fake.board, nullptr) << error;
        for (size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<char>(0x80 | (i * 37));  // never 00h
        std::ofstream(dir_ / "rom.bin", std::ios::binary) << image_;
    }
    void TearDown() override
    {
        SetDelayObserver(nullptr);
        PpdevPort::TearDown();
        simBoardBackend.close(fake.board);
    }
    void VerifyLoad()
    {
        EXPECT_EQ(Start(), "");
        ResetConsole();
        UseHeadlessConsole();
        ResetSettings();
        RunCommandLine({dir_ / "rom.bin", "-v"});
        PlatformStop();
    }
    // The next program claims the port: its 0Ch reaches the board.
    std::string BoardAfterTheNextClaim()
    {
        EXPECT_EQ(Start(), "");
        PlatformStop();
        return FileText(dir_ / "board.ram").substr(0, image_.size());
    }

    ScratchDir dir_;
    std::string image_ = std::string(256, '\0');
};

TEST_F(ParkedPort, VerifyLoadSurvivesTheNextClaim)
{
    VerifyLoad();
    EXPECT_EQ(BoardAfterTheNextClaim(), image_);
}

long delaysLeft = 0;
void StopWhenDue(unsigned)
{
    if (--delaysLeft == 0) PlatformStop();  // what the signal handler does
}

// Stopped in the verify of byte 100 (its write took 49 delays, its read takes
// 51): the board already holds the image, and the cell being read must keep
// its byte.
TEST_F(ParkedPort, StopInTheMiddleOfAVerifySurvivesTheNextClaim)
{
    for (long delayInRead : {6L, 30L, 50L, 51L}) {
        const int fd = open((dir_ / "board.ram").c_str(), O_WRONLY);
        ASSERT_EQ(pwrite(fd, image_.data(), image_.size(), 0), static_cast<ssize_t>(image_.size()));
        close(fd);
        delaysLeft = 100 * 100 + 49 + delayInRead;
        SetDelayObserver(StopWhenDue);
        VerifyLoad();
        SetDelayObserver(nullptr);
        EXPECT_EQ(BoardAfterTheNextClaim(), image_) << "stopped at delay " << delayInRead << " of the read";
    }
}
