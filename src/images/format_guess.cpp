// SPDX-License-Identifier: GPL-2.0-or-later
#include "images/format_guess.h"

#include <cctype>

namespace {

// Enough digits for a record's count, address and type: no binary image
// begins that way by chance.
constexpr std::size_t IntelDigits = 8;
constexpr std::size_t SRecordDigits = 6;

bool HexRun(const uint8_t* text, std::size_t count, std::size_t digits)
{
    if (count < digits) return false;
    for (std::size_t i = 0; i < digits; ++i)
        if (!std::isxdigit(text[i])) return false;
    return true;
}

}  // namespace

FormatGuess GuessFormat(const uint8_t* head, std::size_t count)
{
    if (count > 1 && head[0] == ':' && HexRun(head + 1, count - 1, IntelDigits)) return {"Intel hex", "-h"};
    if (count > 2 && (head[0] == 'S' || head[0] == 's') && std::isdigit(head[1]) &&
        HexRun(head + 2, count - 2, SRecordDigits))
        return {"S-records", "-s"};
    return {nullptr, nullptr};
}
