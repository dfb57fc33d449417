// SPDX-License-Identifier: GPL-2.0-or-later
// Turns what a terminal sends into the keys a PC keyboard gives: an
// ordinary key as its character (code page 437), an extended key as
// character 0 and its scan code. It reads from a small source, so the same
// code decodes curses input and strings in tests.
#pragma once
#include <cstdint>

// One unit of terminal input: a character (Unicode code point) or a curses
// function key code (KEY_UP, ...), as get_wch tells them apart.
struct TermInput {
    int value;
    bool functionKey;
};

struct KeySource {
    void* context;
    // The next input; false when none comes. With wait false it only takes
    // what has already arrived (that is how a lone Esc is told from a
    // sequence); with wait true, false means the input has ended.
    bool (*next)(void* context, bool wait, TermInput& input);
    // Puts one input back to be read first.
    void (*unget)(void* context, TermInput input);
};

struct PcKey {
    uint8_t character;  // 0 for an extended key
    uint8_t scanCode;   // 0 for an ordinary key
};

enum class Decoded {
    Key,      // key holds a key
    Nothing,  // input was used but means no PC key (an unknown sequence, swallowed whole)
    End,      // the source has ended
};

Decoded DecodeKey(const KeySource& source, PcKey& key);

// Adds a curses key code learnt at run time (terminfo's extended keys such
// as kHOM5, or codes given to define_key) with the key it stands for.
void MapFunctionKey(int code, PcKey key);
