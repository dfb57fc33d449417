// SPDX-License-Identifier: GPL-2.0-or-later
// The target on a reset line, as a user wires it: the real program on a
// simulated board whose port has reset=, each run traced and decoded, and
// the simulated target's log of its reset pin.
#include "command_line_fixture.h"
#include "port_trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

using namespace cmdline;
using testkit::DataReplay;

constexpr uint16_t Lpt1 = 0x378;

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
    DataReplay Replay() const { return testkit::ReplayData(testkit::ReadTrace(trace), Lpt1); }
    std::vector<PinChange> Pin() const
    {
        std::vector<PinChange> changes;
        std::istringstream in(ReadFile(board + ".reset"));
        for (PinChange change; in >> change.microseconds >> change.word;) changes.push_back(change);
        return changes;
    }
};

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
