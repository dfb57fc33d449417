// SPDX-License-Identifier: GPL-2.0-or-later
// Screen rows as text for output that outlives the screen: the page
// printer's plain pages and the page left on the terminal at exit.
#pragma once
#include <cstdint>
#include <string>

// Row y (from 1) of the current video memory in UTF-8, trailing blanks left out.
std::string RowText(int y);
// The same with SGR colour and blink; trailing blanks on black left out.
// brightColours: SGR 90-97 for bright foregrounds, else bold.
std::string RowTextWithColours(int y, bool brightColours);
// The SGR sequence that sets a PC attribute from scratch.
std::string SgrForAttribute(uint8_t attribute, bool brightColours);
