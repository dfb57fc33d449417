// SPDX-License-Identifier: GPL-2.0-or-later
// The target's reset on a spare data line (reset=Dn:L): D2 to D7 are free,
// since the link clocks its bits on D0 and D1 alone. Through an
// open-collector stage on the target's /RESET, one level of the line holds
// the target in reset and the other lets it run.
#pragma once
#include <cstdint>
#include <string>

struct ResetLine {
    uint8_t mask = 0;        // its bit of the data register; 0: no line is wired
    bool holdsHigh = false;  // level 1 holds the target, level 0 lets it run
};

// A target held in reset, or running.
enum class Target : uint8_t { Running, Held };

constexpr bool IsWired(ResetLine line) { return line.mask != 0; }
// The line's bit of the data register for the target so.
constexpr uint8_t ResetLevelBits(ResetLine line, Target target)
{
    return (target == Target::Held) == line.holdsHigh ? line.mask : 0;
}

// "D7:1" (what follows reset=): false with the reason for the user.
bool ParseResetLine(const std::string& text, ResetLine& line, std::string& error);
// "D7" for the messages.
std::string ResetLineName(ResetLine line);
