// SPDX-License-Identifier: GPL-2.0-or-later
// What a file's first bytes say it is, for a hint when it is loaded as the
// wrong type: a hex file sent as binary puts its ASCII text on the board,
// and the load still says Complete.
#pragma once
#include <cstddef>
#include <cstdint>

// How many of the first bytes the guess looks at.
constexpr std::size_t GuessBytes = 16;

struct FormatGuess {
    const char* name;    // "Intel hex"
    const char* option;  // "-h"
};

// The type that head (the file's first count bytes) reads as, or a null
// name when it reads as no text format.
FormatGuess GuessFormat(const uint8_t* head, std::size_t count);
