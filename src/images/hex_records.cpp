// SPDX-License-Identifier: GPL-2.0-or-later
#include "images/hex_records.h"

#include "images/image_types.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

namespace {

// Fields are read in place, a character at a time through this table. The
// frame check has made sure that every character of a record's fields is a
// hex digit: a blank, NUL or letter that stood for one would move a record
// and could still pass the checksum.
constexpr uint8_t NotDigit = 0xFF;
constexpr uint8_t DigitMask = 0x0F;

constexpr std::array<uint8_t, 256> HexDigits()
{
    std::array<uint8_t, 256> table{};
    for (unsigned ch = 0; ch < table.size(); ++ch) {
        if (ch >= '0' && ch <= '9') table[ch] = static_cast<uint8_t>(ch - '0');
        else if (ch >= 'A' && ch <= 'F') table[ch] = static_cast<uint8_t>(ch - 'A' + 10);
        else if (ch >= 'a' && ch <= 'f') table[ch] = static_cast<uint8_t>(ch - 'a' + 10);
        else table[ch] = NotDigit;
    }
    return table;
}

constexpr std::array<uint8_t, 256> hexDigits = HexDigits();

const uint8_t* LineBytes(const HexLoad& load) { return reinterpret_cast<const uint8_t*>(load.line.data()); }

// The value of the digits from..to (a character that is not one counts as
// 0: only the count is taken before the frame check, which then refuses it).
uint32_t FieldValue(const uint8_t* from, const uint8_t* to)
{
    uint32_t value = 0;
    for (; from < to; ++from) {
        const uint8_t digit = hexDigits[*from];
        value = value << 4 | (digit == NotDigit ? 0 : digit);
    }
    return value;
}

// One byte field; false when either character is not a hex digit.
bool PairValue(const uint8_t* at, uint8_t& value)
{
    uint8_t high = hexDigits[at[0]], low = hexDigits[at[1]];
    if (((high | low) & ~DigitMask) != 0) return false;
    value = static_cast<uint8_t>(high << 4 | low);
    return true;
}

// Eight characters at once, as four byte values, when all eight are hex
// digits: each byte of the word is tested for 0-9, A-F and a-f (no test
// carries into the next byte, as all run on 7-bit values) and turned into
// its digit value, and the digit pairs are packed. lanes gets the four
// values in 16-bit lanes, for summing.
static_assert(std::endian::native == std::endian::little, "the first character is the low byte");

constexpr uint64_t Each(uint8_t byte) { return uint64_t{0x0101010101010101} * byte; }
constexpr uint64_t LowBytes = 0x00FF00FF00FF00FF;

bool EightDigits(const uint8_t* text, uint64_t& lanes, uint8_t* out)
{
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    uint64_t low7 = word & Each(0x7F);
    uint64_t digit = (low7 + Each(0x80 - '0')) & ~(low7 + Each(0x7F - '9'));
    uint64_t folded = low7 | Each('a' - 'A');
    uint64_t letter = (folded + Each(0x80 - 'a')) & ~(folded + Each(0x7F - 'f'));
    if (((digit | letter) & ~word & Each(0x80)) != Each(0x80)) return false;
    // Letters have bit 6 set, digits not: 'A' is 1 + 9.
    uint64_t nibbles = (word & Each(DigitMask)) + ((word >> 6) & Each(1)) * 9;
    lanes = (nibbles & LowBytes) << 4 | ((nibbles >> 8) & LowBytes);
    uint64_t packed = (lanes | lanes >> 8) & 0x0000FFFF0000FFFF;
    auto values = static_cast<uint32_t>(packed | packed >> 16);
    std::memcpy(out, &values, sizeof values);
    return true;
}

// What may follow a record's checksum: editors and mail leave blanks.
bool OnlyBlanks(std::string_view rest)
{
    return rest.find_first_not_of(" \t") == std::string_view::npos;
}

void Refuse(HexLoad& load, Status status)
{
    load.outcome.status = status;
    load.outcome.line = load.lineNumber;
}

}  // namespace

uint32_t TakeHexField(HexLoad& load, int width)
{
    std::size_t at = std::min(load.next, load.line.size());
    std::size_t end = std::min(at + static_cast<std::size_t>(width), load.line.size());
    load.next = end;
    const uint8_t* text = LineBytes(load);
    return FieldValue(text + at, text + end);
}

void RefuseLine(HexLoad& load) { Refuse(load, Status::InvalidFile); }

bool CheckFrame(HexLoad& load, std::size_t countAt, unsigned pairs, uint8_t sum)
{
    std::size_t end = countAt + std::size_t{pairs} * ByteField;
    if (pairs > MaxFrameBytes || load.line.size() < end ||
        !OnlyBlanks(std::string_view(load.line).substr(end))) {
        RefuseLine(load);
        return false;
    }
    const uint8_t* text = LineBytes(load) + countAt;
    constexpr unsigned PairsAtOnce = 4;
    uint64_t laneSum = 0;  // at most 65 times 255 in a lane: no carry
    unsigned total = 0;
    unsigned i = 0;
    while (i < pairs) {
        uint64_t lanes = 0;
        if (i + PairsAtOnce <= pairs && EightDigits(text + std::size_t{i} * ByteField, lanes, load.frame + i)) {
            laneSum += lanes;
            i += PairsAtOnce;
            continue;
        }
        if (!PairValue(text + std::size_t{i} * ByteField, load.frame[i])) {
            RefuseLine(load);
            return false;
        }
        total += load.frame[i++];
    }
    total += static_cast<unsigned>((laneSum * 0x0001000100010001) >> 48);
    if (static_cast<uint8_t>(total) != sum) {
        Refuse(load, Status::ChecksumError);
        return false;
    }
    return true;
}

uint32_t WrappedAddress(uint32_t address)
{
    return address & static_cast<uint32_t>(MemoryTop);
}

void TakeFirstRecord(HexLoad& load, uint32_t start)
{
    if (load.outcome.placed) return;
    load.outcome.start = static_cast<int32_t>(start);
    load.outcome.placed = true;
}

bool WriteRecordBytes(HexLoad& load, unsigned first, uint32_t imageStart, uint32_t start, unsigned count)
{
    if (count == 0) return true;
    const ImageRun run{static_cast<int32_t>(start), imageStart, load.frame + first, count, load.lineNumber};
    const RunTaken taken = SinkWriteRun(*load.sink, run);
    if (taken.count == count) return true;
    load.outcome.status = taken.status;
    load.outcome.line = load.lineNumber;
    return false;
}
