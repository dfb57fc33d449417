// SPDX-License-Identifier: GPL-2.0-or-later
#include "images/format_guess.h"

#include "images/elf.h"
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace {

constexpr FormatGuess IntelFormat{"Intel hex", "-h", IntelHex};
constexpr FormatGuess SRecordFormat{"S-records", "-s", MotorolaS};
constexpr FormatGuess ElfFormat{"ELF", "-f", ElfImage};
constexpr FormatGuess NoFormat{nullptr, nullptr, Binary};

// Enough digits for a record's count, address and type: no binary image
// begins that way by chance.
constexpr std::size_t IntelDigits = 8;
constexpr std::size_t SRecordDigits = 6;

// The text of 128 KB as Intel hex records of one data byte is under 2 MB;
// a larger file is no image of this board in either format.
constexpr uint64_t MaxRecordText = 0x400000;
constexpr uint16_t ReadPiece = 0x8000;
constexpr char EndOfText = '\x1A';

bool HexRun(const uint8_t* text, std::size_t count, std::size_t digits)
{
    if (count < digits) return false;
    for (std::size_t i = 0; i < digits; ++i)
        if (!std::isxdigit(text[i])) return false;
    return true;
}

int DigitValue(char ch)
{
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// How a record of a format is framed: its lead character, where its count
// stands, how many byte fields the count makes (count to checksum) and what
// they sum to.
struct RecordFrame {
    FormatGuess format;
    char lead;
    std::size_t countAt;
    unsigned pairsBeyondCount;  // fields from count to checksum, less the count's value
    uint8_t sum;
};

constexpr RecordFrame intelFrame{IntelFormat, ':', 1, 5, 0x00};
constexpr RecordFrame sRecordFrame{SRecordFormat, 'S', 2, 1, 0xFF};

// The line as the loader reads a sound record: the fields from the count
// on are hex digit pairs, as many as the count says, summing right, with
// blanks at most after them.
bool IsRecord(std::string_view line, const RecordFrame& frame)
{
    if (line.size() < frame.countAt + 2 || line[0] != frame.lead) return false;
    if (frame.lead == 'S' && !std::isdigit(static_cast<unsigned char>(line[1]))) return false;
    const int countHigh = DigitValue(line[frame.countAt]), countLow = DigitValue(line[frame.countAt + 1]);
    if (countHigh < 0 || countLow < 0) return false;
    const std::size_t pairs = static_cast<std::size_t>(countHigh << 4 | countLow) + frame.pairsBeyondCount;
    const std::size_t end = frame.countAt + 2 * pairs;
    if (line.size() < end || line.find_first_not_of(" \t", end) != std::string_view::npos) return false;
    unsigned sum = 0;
    for (std::size_t at = frame.countAt; at < end; at += 2) {
        const int high = DigitValue(line[at]), low = DigitValue(line[at + 1]);
        if (high < 0 || low < 0) return false;
        sum += static_cast<unsigned>(high << 4 | low);
    }
    return static_cast<uint8_t>(sum) == frame.sum;
}

// Lines end at CR, LF or both, as the loaders cut them; empty ones are
// passed over, and at least one record must be there.
bool AllRecords(std::string_view text, const RecordFrame& frame)
{
    bool any = false;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        if (!line.empty()) {
            if (!IsRecord(line, frame)) return false;
            any = true;
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return any;
}

}  // namespace

FormatGuess GuessFormat(const uint8_t* head, std::size_t count)
{
    if (count > 1 && head[0] == ':' && HexRun(head + 1, count - 1, IntelDigits)) return IntelFormat;
    if (count > 2 && (head[0] == 'S' || head[0] == 's') && std::isdigit(head[1]) &&
        HexRun(head + 2, count - 2, SRecordDigits))
        return SRecordFormat;
    if (StartsAsElf(head, count)) return ElfFormat;
    return NoFormat;
}

FormatGuess RecogniseFormat(const uint8_t* bytes, std::size_t count)
{
    if (StartsAsElf(bytes, count)) return ElfFormat;
    std::string_view text(reinterpret_cast<const char*>(bytes), count);
    text = text.substr(0, text.find(EndOfText));
    for (const RecordFrame* frame : {&intelFrame, &sRecordFrame})
        if (AllRecords(text, *frame)) return frame->format;
    return NoFormat;
}

FormatGuess RecogniseFile(const std::string& fileName)
{
    // A stream gives its bytes once, and they belong to the load.
    if (!IsRegularFile(fileName)) return NoFormat;
    DosFile file;
    if (FileOpenRead(file, fileName) != 0) return NoFormat;
    const uint64_t length = FileLength(file);
    // An ELF file is told by its head, however large.
    const bool large = length > MaxRecordText;
    const uint64_t wanted = large ? GuessBytes : length;
    std::vector<uint8_t> bytes;
    uint8_t code = 0;
    while (code == 0 && bytes.size() < wanted) {
        const std::size_t at = bytes.size();
        const auto piece = static_cast<uint16_t>(std::min<uint64_t>(ReadPiece, wanted - at));
        bytes.resize(at + piece);
        uint16_t done = 0;
        code = FileRead(file, bytes.data() + at, piece, done);
        bytes.resize(at + done);
        if (done == 0) break;
    }
    FileClose(file);
    if (code != 0) return NoFormat;
    if (large) return StartsAsElf(bytes.data(), bytes.size()) ? ElfFormat : NoFormat;
    return RecogniseFormat(bytes.data(), bytes.size());
}
