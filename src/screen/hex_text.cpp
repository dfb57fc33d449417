// SPDX-License-Identifier: GPL-2.0-or-later
// Hexadecimal text in and out. The two readers differ on purpose: HexToLong
// gives every character a digit value (so a stray letter carries into the
// higher digits), HexToWord skips whatever is not a hex digit.
#include "screen/hex_text.h"

#include <cctype>
#include <string_view>

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr uint8_t CaseBit = 0x20;
constexpr int32_t HighBankStart = 0x10000;

bool IsLowerLetter(uint8_t ch) { return ch >= 'a' && ch <= 'z'; }
bool IsDecimalDigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }

uint8_t UpperCaseChar(uint8_t ch) { return IsLowerLetter(ch) ? static_cast<uint8_t>(ch - CaseBit) : ch; }

// Digit value as HexToLong sees it: '0'..'9' as usual, everything else
// counted from 'A' = 10 in 8-bit arithmetic, so 'G' is 16 and a blank 233.
uint8_t LongDigitValue(uint8_t ch)
{
    return IsDecimalDigit(ch) ? static_cast<uint8_t>(ch - '0') : static_cast<uint8_t>(ch - ('A' - 10));
}

}  // namespace

void UpperCaseText(std::string& text)
{
    for (char& ch : text) ch = static_cast<char>(UpperCaseChar(static_cast<uint8_t>(ch)));
}

void HexToLong(const std::string& text, int32_t& value)
{
    value = 0;
    std::string digits = text;
    UpperCaseText(digits);
    uint32_t accumulator = 0;  // unsigned: the sum wraps modulo 2^32 by design
    for (char ch : digits) accumulator = accumulator * 16u + LongDigitValue(static_cast<uint8_t>(ch));
    value = static_cast<int32_t>(accumulator);
}

uint16_t HexToWord(const std::string& text)
{
    uint16_t accumulator = 0;
    for (char raw : text) {
        uint8_t ch = UpperCaseChar(static_cast<uint8_t>(raw));
        int digit;
        if (IsDecimalDigit(ch))
            digit = ch - '0';
        else if (ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        else
            continue;
        accumulator = static_cast<uint16_t>(accumulator << 4 | digit);
    }
    return accumulator;
}

std::string ByteToHex(uint8_t value) { return {HexDigits[value >> 4], HexDigits[value & 0x0F]}; }

std::string WordToHex(uint16_t value)
{
    return ByteToHex(static_cast<uint8_t>(value >> 8)) + ByteToHex(static_cast<uint8_t>(value));
}

void AddressText(int32_t value, std::string& text)
{
    text = (value >= HighBankStart ? "1" : " ") + WordToHex(static_cast<uint16_t>(value));
}

std::string HexNumberText(uint32_t value, int digits)
{
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = HexDigits[value & 0x0F];
    return text + 'h';
}

bool HexDigitsOf(const std::string& text, std::string& digits)
{
    std::string_view rest(text);
    if (rest.starts_with("0x") || rest.starts_with("0X"))
        rest.remove_prefix(2);
    else if (rest.starts_with('$'))
        rest.remove_prefix(1);
    else if (rest.ends_with('h') || rest.ends_with('H'))
        rest.remove_suffix(1);
    digits = rest;
    if (digits.empty()) return false;
    for (char ch : digits)
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    return true;
}

bool ParseHexArgument(const std::string& text, uint32_t& value)
{
    constexpr std::size_t MaxDigits = 8;
    std::string digits;
    if (!HexDigitsOf(text, digits) || digits.size() > MaxDigits) return false;
    value = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    return true;
}
