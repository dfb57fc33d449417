// SPDX-License-Identifier: GPL-2.0-or-later
// The target's reset line as part of a port's state: found where the port
// holds it at start-up, carried by the port, and what the simulated
// target's reset pin saw.
#include "platform/port_startup.h"
#include "platform/ports/ports.h"
#include "platform/ports/sim_target.h"
#include "state/settings.h"
#include "tools/load_dialog.h"
#include "board_on_lpt.h"
#include "fixtures.h"
#include "port_trace.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

using namespace testkit;

constexpr uint16_t Lpt1 = 0x378;

// The words of the target's log, one a line.
std::vector<std::string> TargetLog(const std::string& board)
{
    std::vector<std::string> words;
    std::istringstream in(FileText(board + TargetLogSuffix));
    for (std::string time, word; in >> time >> word;) words.push_back(word);
    return words;
}

class ResetLinePort : public ::testing::Test {
protected:
    void Start(const std::string& options)
    {
        platform_.Port(1, "sim:" + board_ + options);
        EXPECT_EQ(platform_.Start(), "");
    }

    ScratchDir dir_;
    std::string board_ = dir_ / "b.ram";
    std::string trace_ = dir_ / "trace";
    StartedPlatform platform_{dir_ / "state"};
};

// A new board's data lines are low: the line at 0 holds, at 1 lets run.
// Either way start-up only reads where the line is and changes nothing.
TEST_F(ResetLinePort, StartUpKeepsTheLineWhereThePortHoldsIt)
{
    const struct {
        const char* options;
        Target found;
        uint8_t heldBits;
    } cases[] = {{",reset=D5:0", Target::Held, 0x00}, {",reset=D7:1", Target::Running, 0x80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        std::remove((board_ + TargetLogSuffix).c_str());
        std::remove(trace_.c_str());
        platform_.env.Set("ROMUX_TRACE", trace_);
        Start(c.options);
        EXPECT_EQ(TargetOnPort(Lpt1), c.found);
        EXPECT_EQ(PortHandleOf(Lpt1).resetBits, c.found == Target::Held ? c.heldBits : 0x80 - c.heldBits);
        PlatformStop();
        EXPECT_EQ(FileText(trace_), "in 378 00\n");
    }
}

// Driven, the line moves in one write that keeps D0 and D1, and the next
// run finds it there; without a line nothing is sent.
TEST_F(ResetLinePort, DrivenOnceAndFoundThereByTheNextRun)
{
    Start(",reset=D5:0");
    DriveTarget(Lpt1, Target::Running);
    DriveTarget(Lpt1, Target::Running);
    EXPECT_EQ(TargetOnPort(Lpt1), Target::Running);
    EXPECT_EQ(PortHandleOf(Lpt1).resetBits, 0x20);
    PortOut(Lpt1, 0x23);  // as a write leaves it
    platform_.env.Set("ROMUX_TRACE", trace_);
    PlatformStop();
    Start(",reset=D5:0");
    EXPECT_EQ(TargetOnPort(Lpt1), Target::Running);
    DriveTarget(Lpt1, Target::Held);
    EXPECT_EQ(TargetOnPort(Lpt1), Target::Held);
    PlatformStop();
    EXPECT_EQ(FileText(trace_), "in 378 20\nin 378 20\nout 378 00\n");
    EXPECT_EQ(TargetLog(board_), (std::vector<std::string>{"held", "running", "running", "held"}));

    std::remove(trace_.c_str());
    Start("");
    DriveTarget(Lpt1, Target::Held);
    EXPECT_EQ(TargetOnPort(Lpt1), Target::Running);
    EXPECT_EQ(PortHandleOf(Lpt1).resetBits, 0);
    PlatformStop();
    EXPECT_EQ(FileText(trace_), "");
}

}  // namespace

namespace {

using MenuLoadTarget = testkit::BoardSession;

// The menu's Load holds the target as a command-line load does: it runs on
// an image the board holds, and stays held after a load that failed.
TEST_F(MenuLoadTarget, RunsOnTheImageAndStaysHeldAfterAFailedLoad)
{
    Start(",reset=D7:1,stuck=0005-0005");
    testkit::WriteFile(dir + "/rom.bin", std::string(4, '\x42'));
    testkit::WriteFile(dir + "/long.bin", std::string(8, '\x42'));
    settings.verify = 1;
    const uint16_t base = BiosPrinterBase(1);
    EXPECT_EQ(TargetOnPort(base), Target::Running);
    EXPECT_EQ(LoadIntoMemory({dir + "/rom.bin", Binary, All, 0}).status, Status::Ok);
    EXPECT_EQ(TargetOnPort(base), Target::Running);
    EXPECT_EQ(LoadIntoMemory({dir + "/long.bin", Binary, All, 0}).status, Status::VerifyDifference);
    EXPECT_EQ(TargetOnPort(base), Target::Held);
    EXPECT_EQ(LoadIntoMemory({dir + "/none.bin", Binary, All, 0}).status, Status::FileNotFound);
    EXPECT_EQ(TargetOnPort(base), Target::Held);
    EXPECT_EQ(LoadIntoMemory({dir + "/rom.bin", Binary, All, 0}).status, Status::Ok);
    EXPECT_EQ(TargetOnPort(base), Target::Running);
    platform.reset();
    EXPECT_EQ(TargetLog(board), (std::vector<std::string>{"running", "held", "running", "held", "running"}));
}

}  // namespace
