// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/board_tag.h"

#include "link/known_contents.h"

#include <random>

namespace {

// Where the tag's bytes land on a board whose A17 does not reach its RAM.
constexpr int32_t HighestLine = 0x20000;
constexpr int32_t AliasAddress = BoardTagAddress & ~HighestLine;

using TagBytes = uint8_t[BoardTagBytes];

uint64_t Mixed(uint64_t x)
{
    x = (x ^ (x >> 30)) * 0xBF58'476D'1CE4'E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D0'49BB'1331'11EBULL;
    return x ^ (x >> 31);
}

// A record's first tag is drawn at random, so that no two boards share
// one; each later one follows from the one before, so that a record kept
// from before a load (a backup) names an earlier tag than the board shows,
// and two runs from the same board and record send the same bytes.
uint64_t NextTag(uint64_t previous)
{
    uint64_t tag = previous;
    if (tag == NoTag || tag == TagLost) {
        std::random_device source;
        tag = (uint64_t{source()} << 32) | source();
    }
    do tag = Mixed(tag + 1);
    while (tag == NoTag || tag == TagLost);
    return tag;
}

bool ReadBytes(const Board& board, int32_t address, TagBytes& bytes)
{
    for (int i = 0; i < BoardTagBytes; ++i)
        if (LinkReadByte(board, address + i, bytes[i]) != Status::Ok) return false;
    return true;
}

bool WriteBytes(const Board& board, int32_t address, const TagBytes& bytes)
{
    for (int i = 0; i < BoardTagBytes; ++i)
        if (LinkWriteByte(board, address + i, bytes[i]) != Status::Ok) return false;
    return true;
}

void TagBytesOf(uint64_t tag, TagBytes& bytes)
{
    for (int i = 0; i < BoardTagBytes; ++i) bytes[i] = static_cast<uint8_t>(tag >> (8 * i));
}

bool SameBytes(const TagBytes& a, const TagBytes& b)
{
    for (int i = 0; i < BoardTagBytes; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

// The record names the tag lost while it goes on, so that a stop half-way
// leaves nothing trusted. The cells the tag would overwrite on a board
// without A17 are read before and after.
void TagBoard(const Board& board)
{
    if (!HasKnownRecord(board) || LandedOnTag(board)) return;
    TagBytes before, tag, after;
    if (!ReadBytes(board, AliasAddress, before)) return;
    const uint64_t value = NextTag(RecordTagOf(board));
    SetRecordTag(board, TagLost);
    TagBytesOf(value, tag);
    NoteTagging(true);
    const bool written = WriteBytes(board, BoardTagAddress, tag);
    NoteTagging(false);
    if (!written || !ReadBytes(board, AliasAddress, after)) return;
    if (!SameBytes(before, after)) {
        WriteBytes(board, AliasAddress, before);
        NoteTagging(true);
        for (int i = 0; i < BoardTagBytes; ++i) ForgetKnownByte(board, BoardTagAddress + i);
        NoteTagging(false);
        SetRecordTag(board, NoTag);
        return;
    }
    // A board that did not keep it fails the next delta load's check.
    SetRecordTag(board, value);
}

bool BoardTagMatches(const Board& board)
{
    const uint64_t expected = RecordTagOf(board);
    if (expected == NoTag) return true;
    if (expected == TagLost) return false;
    TagBytes tag, shown;
    TagBytesOf(expected, tag);
    return ReadBytes(board, BoardTagAddress, shown) && SameBytes(shown, tag);
}
