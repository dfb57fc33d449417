// SPDX-License-Identifier: GPL-2.0-or-later
// What the Intel hex and S-record handlers share: the state of one load and
// the taking of fields and data bytes off the current line. Both formats put
// their fields at fixed positions, so a handler is a sequence of takes. The
// fields are read in place from the line; nothing is allocated per field.
#pragma once
#include "images/image_sink.h"
#include "images/text_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Widths in characters of the fields the handlers take.
constexpr int ByteField = 2;
constexpr int WordField = 4;
constexpr int Address24Field = 6;
constexpr int Address32Field = 8;

// The most byte fields a record line holds, count to checksum: Intel's 255
// data bytes and five more.
constexpr unsigned MaxFrameBytes = 260;

// One load, from the open to the closing text.
struct HexLoad {
    TextReader reader;
    std::string line;       // the current line; the handler takes fields off it
    std::size_t next = 0;   // position of the next field in line
    uint32_t lineNumber = 0;  // of the current line, from 1, empty lines counted
    int32_t offset = 0;
    uint32_t base = 0;      // Intel extended segment or linear address
    const ImageSink* sink = nullptr;
    Outcome outcome;        // Ok until a line is refused or a byte is not taken
    bool endRecord = false; // the format's end record (or a count that matched) was read
    uint32_t dataRecords = 0;  // S1-S3 records so far, for an S5/S6 count
    uint8_t frame[MaxFrameBytes];  // the checked record's byte fields, count first
};

// The next field of up to width characters (fewer when the line ends
// first), in 32 bits.
uint32_t TakeHexField(HexLoad& load, int width);

// "Invalid file type": the load stops at this line.
void RefuseLine(HexLoad& load);

// Checks the frame of the current record: from countAt the line must hold
// exactly pairs byte fields (count to checksum) of two hex digits each,
// followed by blanks at most, and the low byte of their sum must be sum;
// they are left in load.frame. A short or overlong record, or one with a
// character in its fields that is no hex digit, is refused like a line of
// another format; a bad sum stops the load with "Checksum error in line N";
// false in all these cases.
bool CheckFrame(HexLoad& load, std::size_t countAt, unsigned pairs, uint8_t sum);

// The emulator's 128 KB wrap of a record's start.
uint32_t WrappedAddress(uint32_t address);

// The first record that has an address is where the load began.
void TakeFirstRecord(HexLoad& load, uint32_t start);

// Hands count data bytes of the checked record, from load.frame[first], to
// the sink, from start up (imageStart: the same place before the wrap);
// false when the sink refused one (the load stops there).
bool WriteRecordBytes(HexLoad& load, unsigned first, uint32_t imageStart, uint32_t start, unsigned count);
