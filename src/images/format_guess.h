// SPDX-License-Identifier: GPL-2.0-or-later
// What a file is, found from its bytes. A hex file sent as binary puts its
// ASCII text on the board, an ELF file its headers and debug sections, and
// the load still says Complete: the command line loads a file that is
// plainly one of the formats as that format, and a binary load of one says
// what it reads as.
#pragma once
#include "images/image_types.h"

#include <cstddef>
#include <cstdint>
#include <string>

// How many of the first bytes the hint looks at.
constexpr std::size_t GuessBytes = 16;

struct FormatGuess {
    const char* name;    // "Intel hex"; null: none but binary
    const char* option;  // "-h"
    FileType type = Binary;
};

// The type that head (the file's first count bytes) looks like, for a hint
// after a binary load.
FormatGuess GuessFormat(const uint8_t* head, std::size_t count);

// The type a whole file reads as: ELF by its magic, Intel hex or S-records
// when every line (empty ones aside, up to a 1Ah) is one record of that
// format with a right checksum; else a null name (binary).
FormatGuess RecogniseFormat(const uint8_t* bytes, std::size_t count);

// RecogniseFormat of a regular file's bytes; a null name for a stream, a
// file that cannot be read, or one too large to be a hex image.
FormatGuess RecogniseFile(const std::string& fileName);
