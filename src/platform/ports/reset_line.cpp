// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/reset_line.h"

namespace {

constexpr int DataLines = 8;
constexpr int FirstSpareLine = 2;
constexpr const char* Expected = "expected Dn:L, n 2 to 7, L 0 or 1";

// Counts up to the lowest set bit, so mask 0x80 gives 7; a mask of 0 stops at DataLines and gives
// 8.
int LineNumber(uint8_t mask)
{
    int n = 0;
    while (n < DataLines && !(mask & (1u << n))) ++n;
    return n;
}

bool Refuse(const std::string& reason, std::string& error)
{
    error = reason;
    return false;
}

}  // namespace

bool ParseResetLine(const std::string& text, ResetLine& line, std::string& error)
{
    const size_t colon = text.find(':');
    const bool lineLetter = !text.empty() && (text[0] == 'D' || text[0] == 'd');
    // The letter check comes first, so a colon found here is at index 1 or later and colon - 1
    // cannot wrap: "D7:1" gives "7".
    const std::string number = lineLetter ? text.substr(1, colon == std::string::npos ? colon : colon - 1) : "";
    if (!lineLetter || colon == std::string::npos || number.empty() || number.size() > 2 ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return Refuse(Expected, error);
    // One or two digits are left by now, so stoi cannot throw; "07" passes as 7.
    const int n = std::stoi(number);
    if (n >= DataLines) return Refuse("no data line D" + number + " (" + Expected + ")", error);
    if (n < FirstSpareLine) return Refuse("D" + number + " carries the link's own bits (" + Expected + ")", error);
    const std::string level = text.substr(colon + 1);
    if (level != "0" && level != "1") return Refuse("level " + level + " is neither 0 nor 1 (" + Expected + ")", error);
    // The caller's line is written only once every check has passed, so refused text leaves it
    // unchanged.
    line.mask = static_cast<uint8_t>(1u << n);
    line.holdsHigh = level == "1";
    return true;
}

std::string ResetLineName(ResetLine line) { return "D" + std::to_string(LineNumber(line.mask)); }
