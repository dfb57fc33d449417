// SPDX-License-Identifier: GPL-2.0-or-later
// Faults the simulated board can be given, so that the diagnostics can be
// tried on it: an address or data line stuck at 0 or 1, and a board slower
// than the settle delays it is given.
#pragma once
#include <cstdint>
#include <string>

struct SimFaults {
    int addressLine = -1;     // A0..A17 stuck at addressLevel; -1 none
    bool addressLevel = false;
    int dataLine = -1;        // D0..D7 stuck at dataLevel, whether written or read; -1 none
    bool dataLevel = false;
    unsigned long long slowNanoseconds = 0;  // a clock held for less takes the wrong bit; 0 none
    int32_t flakyAddress = -1;  // the cell whose every other read gives a different value; -1 none
};

// "addr=A12:0", "data=D3:1", "slow=300" or "flaky=1F00"; false when the option is none of
// these (or says one badly).
bool ParseSimFault(const std::string& option, SimFaults& faults);
// The address the board's RAM sees for the one the link sent.
uint32_t FaultyAddress(const SimFaults& faults, uint32_t address);
// The byte after the RAM's data lines, on its way in or out.
uint8_t FaultyData(const SimFaults& faults, uint8_t value);
// The byte the RAM gives out at address on its reads-th fetch of that cell
// (counted from 1): an unstable cell gives a different value every other time.
uint8_t FlakyData(const SimFaults& faults, uint32_t address, unsigned long long reads, uint8_t value);
// True when a clock held for that long is too short for the board.
bool ClockTooShort(const SimFaults& faults, unsigned long long nanoseconds);
