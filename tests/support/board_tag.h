// SPDX-License-Identifier: GPL-2.0-or-later
// A load that leaves its image on the board puts the program's tag of the
// board in the board's last 256 bytes, where no EPROM reads: what a load
// put on a board is compared outside the tag.
#pragma once
#include <cstddef>

namespace testkit {

constexpr std::size_t BoardTagAt = 0x3FF00;
constexpr std::size_t BoardTagBytes = 8;

// The board's bytes with the tag's as an erased board holds them.
template <class Bytes>
Bytes WithoutTag(Bytes board)
{
    for (std::size_t at = BoardTagAt; at < BoardTagAt + BoardTagBytes && at < board.size(); ++at)
        board[at] = static_cast<typename Bytes::value_type>(0xFF);
    return board;
}

}  // namespace testkit
