// SPDX-License-Identifier: GPL-2.0-or-later
// What the dialog boxes share: their title and frame colours, the hex
// address field, the range error and the key prompt.
#pragma once
#include "platform/console/console.h"

#include <cstdint>
#include <string_view>

inline constexpr int DialogTitleColour = Yellow;
inline constexpr int DialogTitleBackground = 11;  // the console keeps the low three bits: cyan
inline constexpr uint8_t DialogFrameColour = White;

// Every address field takes five hex digits: 0 to 1FFFFh and a little more.
inline constexpr uint8_t AddressFieldLength = 5;

// Writes title at column x, row y of the text window, on the frame line.
void WriteDialogTitle(int x, int y, std::string_view title);

// Reads an address at the cursor; an empty field gives 0. False when the
// field was left with Esc.
bool ReadAddressField(int32_t& address);

// "Range error press any key..." at column x, row y of the text window in
// yellow, three beeps, and the key that answers it.
char ShowRangeError(int x, int y);

// Waits for a key and gives its character. An extended key is taken whole,
// so that its scan code cannot turn up as a typed character in the next field.
char WaitForKey();
