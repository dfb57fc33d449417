// SPDX-License-Identifier: GPL-2.0-or-later
// How a load of a file ended, and the words its texts give it.
#pragma once
#include "platform/status.h"

#include <cstdint>
#include <string>

// What a load ends with: its status, and where in the file when a line of
// it was refused (counted from 1, empty lines too).
struct Outcome {
    Status status = Status::Ok;
    uint32_t line = 0;
    bool opened = false;        // the file was opened and its bytes began
    bool placed = false;        // a record had an address: the first one is start
    int32_t start = 0;          // where the load began (binary: the start address)
    bool changed = false;       // the board's memory may have been written
    uint32_t base = 0;          // taken off every address before the offset (-z)
    bool endMissing = false;    // a text file without its end record: it may be cut short
    uint32_t countSaid = 0;     // CountMismatch: the count record's number,
    uint32_t countFound = 0;    // and the data records the file held before it
};

// What a hex or S-record load writes of a refused line or byte
// ("Invalid file type", "Checksum error in line N", "Record count error
// in line N", "Writing ROMUX error..."); empty for any other outcome.
std::string RefusalText(const Outcome& outcome);
// The outcome in the words its load shows, without leading blanks:
// "Complete" (complete for a hex file), the refusal, "Stopped", or the
// disk error's message.
std::string OutcomeWords(const Outcome& outcome, bool hexFile);
