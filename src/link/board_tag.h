// SPDX-License-Identifier: GPL-2.0-or-later
// The program's tag of a board: a few bytes of its own in the board's last
// 256 bytes (3FF00h-3FFFFh), which the 18 address lines reach and no EPROM
// of 128 KB or less reads, named again in the board's record. A load that
// left the board holding its image puts a new one on both; a delta load
// trusts the record only while the board still shows the tag it names, so
// that a record restored from a backup, copied from another board, or kept
// while the board lost power or took another program's load is not taken
// for the board.
#pragma once
#include "link/link.h"

#include <cstdint>

constexpr uint32_t BoardTagArea = 0x3FF00;  // up to the top of the board
constexpr int32_t BoardTagAddress = 0x3FF00;
constexpr int BoardTagBytes = 8;
// What a record names instead of a tag: none was ever put on the board (the
// sample alone decides), or the one it had may be gone (a load landed on
// it, or tagging did not end), so that nothing of the record is trusted.
constexpr uint64_t NoTag = 0;
constexpr uint64_t TagLost = 1;

// A new tag on the board and in its record, unless this run's own bytes
// landed where the tag lives (they stay; the record then trusts nothing).
// A board on which the tag's address reaches an EPROM's range (no A17)
// keeps no tag: what the tag's bytes overwrote there is put back.
void TagBoard(const Board& board);
// The board shows the tag its record names (read back, a few bytes); true
// for a record that names none.
bool BoardTagMatches(const Board& board);
