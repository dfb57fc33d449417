// SPDX-License-Identifier: GPL-2.0-or-later
#include "images/text_reader.h"


#include <cstddef>
#include <cstring>

namespace {

constexpr uint8_t EndOfText = 0x1A;  // DOS editors close text files with it
constexpr uint8_t CarriageReturn = 0x0D;
constexpr uint8_t LineFeed = 0x0A;

bool FillBlock(TextReader& reader)
{
    uint16_t done = 0;
    uint8_t code = FileRead(reader.file, reader.block, TextBlockSize, done);
    reader.read += done;
    SinkProgress(*reader.sink, reader.read, reader.length);
    reader.next = 0;
    reader.filled = done;
    if (code != 0) reader.error = code;
    return code == 0 && done > 0;
}

// True while the text has a character at reader.next; reads the next
// block when the last one is used up.
bool CharWaiting(TextReader& reader)
{
    if (!reader.ended && reader.next == reader.filled && !FillBlock(reader)) reader.ended = true;
    return !reader.ended;
}

bool EndsLine(uint8_t ch)
{
    return ch == CarriageReturn || ch == LineFeed || ch == EndOfText;
}

// Every line end is below 1Bh: eight characters at a time are passed over
// while none of them is (a word with a byte below 1Bh has that byte's top
// bit set in the test; borrows only ever add false alarms above a true
// one, and the byte loop settles those).
constexpr uint64_t EachByte = 0x0101010101010101;
constexpr uint64_t TopBits = 0x8080808080808080;
constexpr uint64_t BelowLineEnds = EachByte * (EndOfText + 1);

bool MayHoldLineEnd(uint64_t word)
{
    return ((word - BelowLineEnds) & ~word & TopBits) != 0;
}

const uint8_t* FindLineEnd(const uint8_t* from, const uint8_t* to)
{
    uint64_t word;
    while (from < to) {
        if (to - from >= static_cast<std::ptrdiff_t>(sizeof word)) {
            std::memcpy(&word, from, sizeof word);
            if (!MayHoldLineEnd(word)) {
                from += sizeof word;
                continue;
            }
        }
        if (*from <= EndOfText && EndsLine(*from)) break;
        ++from;
    }
    return from;
}

}  // namespace

void StartReading(TextReader& reader, const ImageSink& sink)
{
    reader.sink = &sink;
    reader.length = FileLength(reader.file);
    reader.read = 0;
    reader.filled = 0;
    reader.next = 0;
    reader.ended = false;
    reader.error = 0;
    reader.overlong = false;
}

// Toolchains on Linux write LF alone, so a lone LF ends a line too. A line
// is kept whole: srec_cat writes records of 521 characters.
bool ReadTextLine(TextReader& reader, std::string& line)
{
    line.clear();
    while (CharWaiting(reader)) {
        const uint8_t* from = reader.block + reader.next;
        const uint8_t* to = reader.block + reader.filled;
        const uint8_t* stop = FindLineEnd(from, to);
        line.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(stop - from));
        reader.next = static_cast<uint16_t>(stop - reader.block);
        if (line.size() > MaxTextLine) {
            reader.overlong = true;
            return true;
        }
        if (stop == to) continue;
        if (*stop == EndOfText) {
            reader.ended = true;
            break;
        }
        ++reader.next;
        if (*stop == CarriageReturn && CharWaiting(reader) && reader.block[reader.next] == LineFeed) ++reader.next;
        return true;
    }
    return !line.empty() && reader.error == 0;
}
