// SPDX-License-Identifier: GPL-2.0-or-later
// The data lines on which a byte read differs from the byte meant, named as
// the line test names them: a bit that every difference has wrong the same
// way points at a stuck line, which a verify pass cannot tell (it reads
// back through the same line).
#pragma once
#include <cstdint>
#include <string>

// "D3 read as 1", "D0 and D5 read as 1, D3 read as 0"; empty when the two
// bytes are equal.
std::string WrongLinesWords(uint8_t meant, uint8_t read);

// What the differences of a compare have in common, gathered one by one.
struct WrongLines {
    long differences = 0;
    uint8_t wrong = 0;       // the bits the first difference had wrong
    bool sameBits = true;    // every difference had the same bits wrong
    uint8_t readAnd = 0xFF;  // of the bytes read
    uint8_t readOr = 0;
};
void NoteWrongLines(WrongLines& lines, uint8_t meant, uint8_t read);

// The one data line that every difference (two at least) had wrong, and
// that alone, always read as the same level: its number, and readAs; -1
// when there is none.
int CommonWrongLine(const WrongLines& lines, int& readAs);
