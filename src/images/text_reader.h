// SPDX-License-Identifier: GPL-2.0-or-later
// Text files as the hex loaders read them: lines cut at CR, LF or CR LF and
// kept whole, the text ended by 1Ah or the end of the file.
#pragma once
#include "images/image_sink.h"
#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The file, read in blocks and cut into lines here: the DOS text reader did
// the same, and it keeps every line end convention under our control.
// Blocks larger than the DOS reader's: a read per 512 bytes cost more than
// parsing them.
constexpr uint16_t TextBlockSize = 0x2000;
// Far beyond any record (srec_cat's longest are 521 characters): a line
// this long is no record, and an endless one (a device, a stream) must not
// take all memory first.
constexpr std::size_t MaxTextLine = 0x100000;

struct TextReader {
    DosFile file;
    uint8_t block[TextBlockSize];
    uint16_t filled = 0;
    uint16_t next = 0;
    bool ended = false;
    uint8_t error = 0;  // I/O code of a failed read after the open
    bool overlong = false;  // the last line went past MaxTextLine
    const ImageSink* sink = nullptr;  // told how much of the file was read
    uint64_t length = 0;
    uint64_t read = 0;
};

// Readies an opened file for ReadTextLine; each block read is told to sink.
void StartReading(TextReader& reader, const ImageSink& sink);
// The next line, without its end; false when no line is left. A line cut
// off by a read error is dropped, not half loaded. A line past MaxTextLine
// is given cut there, with overlong set.
bool ReadTextLine(TextReader& reader, std::string& line);
