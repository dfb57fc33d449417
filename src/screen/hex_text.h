// SPDX-License-Identifier: GPL-2.0-or-later
// Hexadecimal text conversions. Text is CP437 bytes in std::string.
#pragma once
#include <cstdint>
#include <string>

void UpperCaseText(std::string& text);
void HexToLong(const std::string& text, int32_t& value);
uint16_t HexToWord(const std::string& text);
std::string ByteToHex(uint8_t value);
std::string WordToHex(uint16_t value);
void AddressText(int32_t value, std::string& text);
// A value as the program's messages write it: digits wide, then h ("01F00h").
std::string HexNumberText(uint32_t value, int digits);

// A hexadecimal number as toolchains write it: 1F00, 0x1F00, 1F00h or $1F00.
// digits gets the hex digits with the notation taken off; false when there
// are none, or anything else is left.
bool HexDigitsOf(const std::string& text, std::string& digits);
// The same number's value; false as above, or for more than eight digits.
bool ParseHexArgument(const std::string& text, uint32_t& value);
