// SPDX-License-Identifier: GPL-2.0-or-later
// The port trace of one printer port as its lines see it: what the data and
// control lines hold at every settle delay and every status read, the byte
// operations that the clocks carry, and the full step list of those
// operations as the protocol gives it, write for write, to hold a trace
// against. The link leaves out every write that changes no line, so a
// trace and the full list differ in their writes but never in their levels.
#pragma once
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace testkit {

// One line of a trace: "out 378 03", "in 379 80", "delay 2".
struct TraceStep {
    enum Kind { Out, In, Delay } kind;
    unsigned port = 0;   // the register's address (out and in)
    unsigned value = 0;  // the byte, or the delay's units
};

inline std::vector<TraceStep> ParseTrace(const std::string& text)
{
    std::vector<TraceStep> steps;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        TraceStep step{TraceStep::Delay};
        if (word == "delay") {
            in >> std::hex >> step.value;
        } else {
            step.kind = word == "out" ? TraceStep::Out : TraceStep::In;
            in >> std::hex >> step.port >> step.value;
        }
        steps.push_back(step);
    }
    return steps;
}

// The steps of the port at base, every write of a register dropped that
// leaves it as it was: the edges, waits and reads in order, as the board
// sees them. Nothing is known of the registers before the first write.
inline std::vector<TraceStep> LineSteps(const std::vector<TraceStep>& steps, unsigned base)
{
    int held[3] = {-1, -1, -1};
    std::vector<TraceStep> kept;
    for (const TraceStep& step : steps) {
        if (step.kind != TraceStep::Delay && (step.port < base || step.port > base + 2)) continue;
        if (step.kind == TraceStep::Out) {
            int& before = held[step.port - base];
            if (before == static_cast<int>(step.value)) continue;
            before = static_cast<int>(step.value);
        }
        kept.push_back(step);
    }
    return kept;
}

// The data and control register values at each settle delay (with its
// units) and at each status read, in order: "03 03 d2", "02 08 in".
inline std::vector<std::string> LevelsAtWaits(const std::vector<TraceStep>& steps, unsigned base)
{
    unsigned data = 0x100, control = 0x100;  // 100: not yet written
    std::vector<std::string> levels;
    char text[32];
    for (const TraceStep& step : steps) {
        if (step.kind == TraceStep::Out && step.port == base) data = step.value;
        if (step.kind == TraceStep::Out && step.port == base + 2) control = step.value;
        if (step.kind == TraceStep::Delay)
            std::snprintf(text, sizeof text, "%02x %02x d%u", data, control, step.value);
        else if (step.kind == TraceStep::In && step.port == base + 1)
            std::snprintf(text, sizeof text, "%02x %02x in", data, control);
        else
            continue;
        levels.push_back(text);
    }
    return levels;
}

// One byte operation as its clocks carried it.
struct TracedOperation {
    enum Kind { Write, Read, Park } kind = Park;  // a park: shifted in, neither stored nor read
    int32_t address = 0;
    uint8_t value = 0;      // written, or read (from the status reads)
    int highClocks = 0;     // 24, or 0 where the board kept its high word
    bool operator==(const TracedOperation&) const = default;
};

// The operations of the port at base, from the levels at its clock edges:
// D0 complemented at each of the 24 byte clocks (A16 also on D1 at the
// first), A16 and A17 complemented at the first high clock, a commit, or
// the eight bits read. The 25th byte clock starts the next operation.
inline std::vector<TracedOperation> DecodeOperations(const std::vector<TraceStep>& steps, unsigned base)
{
    std::vector<TracedOperation> operations;
    unsigned data = 0, control = 0x100;
    uint32_t bits = 0;
    int byteClocks = 0, reads = 0;
    unsigned high = 0;
    TracedOperation op;
    const auto finish = [&] {
        if (byteClocks == 0) return;
        op.address = static_cast<int32_t>((high << 16) | (bits >> 8));
        if (op.kind != TracedOperation::Read) op.value = static_cast<uint8_t>(bits);
        operations.push_back(op);
        op = TracedOperation{};
        bits = 0;
        byteClocks = reads = 0;
    };
    for (const TraceStep& step : steps) {
        if (step.kind == TraceStep::In && step.port == base + 1 && op.kind == TracedOperation::Read && reads < 8) {
            op.value = static_cast<uint8_t>(op.value << 1 | ((step.value >> 7) & 1));
            ++reads;
        }
        if (step.kind != TraceStep::Out) continue;
        if (step.port == base) data = step.value;
        if (step.port != base + 2 || step.value == control) continue;
        control = step.value;
        if (control == 0x03) {
            if (byteClocks == 24) finish();
            bits = (bits << 1) | (~data & 1);
            ++byteClocks;
        } else if (control == 0x01) {
            if (op.highClocks++ == 0) high = ~data & 3;
        } else if (control == 0x04) {
            op.kind = TracedOperation::Write;
        } else if (control == 0x0A) {
            op.kind = TracedOperation::Read;
        }
    }
    finish();
    return operations;
}

// The full step list of the operations as the protocol gives them, every
// write in it, delays scaled (2 for the program whose delays are twice as
// long), each status read taken from reads in turn.
inline std::vector<TraceStep> FullSequence(const std::vector<TracedOperation>& operations, unsigned base,
                                           unsigned delayScale, const std::vector<TraceStep>& reads)
{
    std::vector<TraceStep> steps;
    size_t nextRead = 0;
    const auto out = [&](unsigned reg, unsigned value) { steps.push_back({TraceStep::Out, base + reg, value}); };
    const auto wait = [&](unsigned units) { steps.push_back({TraceStep::Delay, 0, units * delayScale}); };
    const auto byte = [&](uint8_t b, unsigned s) {
        unsigned x = static_cast<uint8_t>(~b);
        for (int k = 0; k < 8; ++k, x <<= 1) {
            out(0, ((x >> 7) & 1) | (k == 0 ? s << 1 : 0));
            out(2, 0x03);
            wait(2);
            out(2, 0x00);
        }
    };
    for (const TracedOperation& op : operations) {
        const auto a = static_cast<uint32_t>(op.address);
        byte(static_cast<uint8_t>(a >> 8), (a >> 16) & 1);
        byte(static_cast<uint8_t>(a), 0);
        byte(op.kind == TracedOperation::Write || op.kind == TracedOperation::Park ? op.value : 0, 0);
        out(2, 0x02);
        out(2, 0x00);
        for (int k = 0; k < 24; ++k) {
            out(0, k == 0 ? (~(a >> 16) & 3) : 3);
            out(2, 0x01);
            wait(2);
            out(2, 0x00);
        }
        if (op.kind == TracedOperation::Write) {
            out(2, 0x04);
            wait(4);
            out(2, 0x08);
        } else if (op.kind == TracedOperation::Read) {
            out(2, 0x00);
            wait(2);
            out(0, 0x02);
            wait(1);
            out(2, 0x00);
            out(0, 0x00);
            out(0, 0x02);
            out(2, 0x0A);
            wait(2);
            out(2, 0x08);
            for (int k = 0; k < 8; ++k) {
                steps.push_back(nextRead < reads.size() ? reads[nextRead++] : TraceStep{TraceStep::In, base + 1, 0});
                out(2, 0x08);
                out(2, 0x09);
            }
            out(2, 0x08);
        } else {
            out(2, 0x08);
        }
    }
    return steps;
}

}  // namespace testkit
