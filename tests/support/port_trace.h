// SPDX-License-Identifier: GPL-2.0-or-later
// A ROMUX_TRACE file read back and replayed port by port: what the data
// register held at every store strobe, each change of a data line, and
// where the register was left, the way a logic analyser on the cable would
// show them.
#pragma once
#include "scratch.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace testkit {

struct TraceAccess {
    enum Kind { Out, In, Delay } kind;
    uint16_t port = 0;    // the register's address; none for a delay
    unsigned value = 0;   // the byte, or a delay's units
};

inline std::vector<TraceAccess> ReadTrace(const std::string& path)
{
    std::vector<TraceAccess> accesses;
    std::istringstream in(FileText(path));
    for (std::string verb; in >> verb;) {
        TraceAccess access{verb == "out" ? TraceAccess::Out : verb == "in" ? TraceAccess::In : TraceAccess::Delay};
        if (access.kind != TraceAccess::Delay) in >> std::hex >> access.port;
        in >> std::hex >> access.value;
        accesses.push_back(access);
    }
    return accesses;
}

// One port's data register through a trace.
struct DataReplay {
    std::vector<uint8_t> atStores;  // the data register at each rise of INIT (a store strobe)
    std::vector<uint8_t> writes;    // every value written to it, in order
    std::vector<uint8_t> reads;     // every value read back from it
    int controlWrites = 0;
    int statusReads = 0;
    int last = -1;  // the register's value as last written or read back; -1 never

    // The register as the port was left.
    uint8_t Last() const { return static_cast<uint8_t>(last); }
    // Writes that changed the lines in mask, from where start puts them.
    int Changes(uint8_t mask, uint8_t start) const
    {
        int changes = 0;
        for (uint8_t value : writes) {
            if ((value ^ start) & mask) ++changes;
            start = value;
        }
        return changes;
    }
    // Every store strobe with the lines in mask at level.
    bool StoresWith(uint8_t mask, uint8_t level) const
    {
        for (uint8_t value : atStores)
            if ((value & mask) != level) return false;
        return true;
    }
};

constexpr uint8_t TraceInitBit = 0x04;

inline DataReplay ReplayData(const std::vector<TraceAccess>& trace, uint16_t base)
{
    DataReplay replay;
    uint8_t data = 0, control = 0;
    for (const TraceAccess& access : trace) {
        const auto value = static_cast<uint8_t>(access.value);
        if (access.kind == TraceAccess::Delay || access.port < base || access.port > base + 2) continue;
        const int reg = access.port - base;
        if (access.kind == TraceAccess::In) {
            if (reg == 0) {
                replay.reads.push_back(value);
                replay.last = data = value;
            }
            if (reg == 1) ++replay.statusReads;
            continue;
        }
        if (reg == 0) {
            replay.last = data = value;
            replay.writes.push_back(value);
        } else if (reg == 2) {
            ++replay.controlWrites;
            if (!(control & TraceInitBit) && (value & TraceInitBit)) replay.atStores.push_back(data);
            control = value;
        }
    }
    return replay;
}

}  // namespace testkit
