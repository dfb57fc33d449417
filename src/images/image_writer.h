// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes of a range of board memory as a file of one of the three formats:
// binary as they are, Intel hex and S-records as the toolchains write them
// (16 data bytes a record, lines ended by LF), so that srec_cat, objcopy and
// this program's own loaders read them back. The writer gathers the bytes
// into records and gives back the text to append; it writes no file itself.
#pragma once
#include "images/image_types.h"

#include <cstdint>
#include <string>

constexpr unsigned RecordDataBytes = 16;

struct ImageWriter {
    FileType type = Binary;
    uint32_t highest = 0;     // the highest address to come: S1 or S2 records
    uint32_t upper = 0;       // Intel hex: the base of the last 04 record (0: none needed)
    uint32_t pendingAt = 0;   // address of pending[0]
    unsigned pendingCount = 0;
    uint8_t pending[RecordDataBytes] = {};
};

// A writer for addresses up to highest; the text that opens the file (an
// S-record file's S0 header, nothing for the others).
std::string StartImageWriter(ImageWriter& writer, FileType type, uint32_t highest);
// The text for count bytes from address; bytes that do not fill a record
// wait for the next call, or for the end.
std::string ImageWriterBytes(ImageWriter& writer, uint32_t address, const uint8_t* data, std::size_t count);
// The last record and the end record.
std::string EndImageWriter(ImageWriter& writer);

// The record lines of each text format (images/intel_hex_writer.cpp,
// images/srec_writer.cpp); address and data make one record.
std::string IntelHexDataLines(ImageWriter& writer, uint32_t address, const uint8_t* data, unsigned count);
std::string IntelHexEndLine();
std::string SRecordHeaderLine();
std::string SRecordDataLine(const ImageWriter& writer, uint32_t address, const uint8_t* data, unsigned count);
std::string SRecordEndLine(const ImageWriter& writer);
