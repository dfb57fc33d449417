// SPDX-License-Identifier: GPL-2.0-or-later
// A load as the board's lines see it: the trace of a 4 KB load with verify
// by the real program holds, at every settle delay and every status read,
// the line levels of the protocol's full step list for the same
// operations, and the same edges in the same order; only writes that
// change no line are left out.
#include "scratch.h"
#include "tmux_harness.h"
#include "trace_levels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testkit;

constexpr unsigned Lpt1 = 0x378;
constexpr int32_t ImageBytes = 4096;

TEST(TraceLevels, ALoadWithVerifyHasTheFullSequencesLevelsAtEveryWait)
{
    ScratchDir scratch{"romux-e2e-levels"};
    const std::string image = RandomBytes<std::string>(ImageBytes, 35);
    WriteFile(scratch.path + "/rom.bin", image);
    const struct {
        const char* program;
        unsigned delayScale;
    } programs[] = {{ROMUX_BIN, 1}, {ROMUXPP_BIN, 2}};
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        const std::string trace = scratch.path + "/trace";
        std::remove(trace.c_str());
        int status = -1;
        e2e::RunCommand({"env", "-i", "PATH=/usr/bin:/bin", "XDG_STATE_HOME=" + scratch.path,
                         "ROMUX_LPT1=sim:" + scratch.path + "/board.ram", "ROMUX_LPT2=none", "ROMUX_LPT3=none",
                         "ROMUX_DELAY_NS=0", "ROMUX_TRACE=" + trace, p.program, scratch.path + "/rom.bin", "-v"},
                        &status);
        ASSERT_EQ(status, 0);
        const std::vector<TraceStep> traced = ParseTrace(FileText(trace));

        // The image's bytes, each written and read back at once, in order,
        // each operation with its 24 high clocks (a board never calibrated).
        const std::vector<TracedOperation> operations = DecodeOperations(traced, Lpt1);
        std::vector<TracedOperation> load;
        for (const TracedOperation& op : operations)
            if (op.address < ImageBytes && op.kind != TracedOperation::Park) load.push_back(op);
        ASSERT_EQ(load.size(), 2u * ImageBytes);
        for (int32_t a = 0; a < ImageBytes; ++a) {
            const auto byte = static_cast<uint8_t>(image[static_cast<size_t>(a)]);
            ASSERT_EQ(load[2 * a], (TracedOperation{TracedOperation::Write, a, byte, 24})) << a;
            ASSERT_EQ(load[2 * a + 1], (TracedOperation{TracedOperation::Read, a, byte, 24})) << a;
        }

        std::vector<TraceStep> reads;
        for (const TraceStep& step : traced)
            if (step.kind == TraceStep::In) reads.push_back(step);
        const std::vector<TraceStep> full = FullSequence(operations, Lpt1, p.delayScale, reads);
        const std::vector<std::string> levels = LevelsAtWaits(traced, Lpt1);
        const std::vector<std::string> fullLevels = LevelsAtWaits(full, Lpt1);
        ASSERT_EQ(levels.size(), fullLevels.size());
        for (size_t i = 0; i < levels.size(); ++i) ASSERT_EQ(levels[i], fullLevels[i]) << "wait or read " << i;

        // The same edges in the same order: the trace is the full list with
        // only its writes that change nothing taken out.
        const std::vector<TraceStep> lines = LineSteps(traced, Lpt1), fullLines = LineSteps(full, Lpt1);
        ASSERT_EQ(lines.size(), fullLines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].kind, fullLines[i].kind) << i;
            ASSERT_EQ(lines[i].port, fullLines[i].port) << i;
            ASSERT_EQ(lines[i].value, fullLines[i].value) << i;
        }
        EXPECT_LT(traced.size(), full.size()) << "writes that change nothing are left out";
    }
}

}  // namespace
