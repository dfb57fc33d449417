// SPDX-License-Identifier: GPL-2.0-or-later
// Console output that nobody sees: for a load run only for what it hands to
// the image writer, and for a load whose texts are put together into one
// line. The output goes on into video memory, which is put back afterwards.
#pragma once
#include "platform/console/video.h"

#include <cstdint>
#include <string>
#include <vector>

struct ConsoleDevice;

struct MutedConsole {
    const ConsoleDevice* device;
    uint16_t cells[ScreenCells];
    int left, top, right, bottom;
    int x, y;
    uint8_t attribute;
};

// From here on nothing is shown; output starts at the top left of a cleared
// whole screen.
void MuteConsole(MutedConsole& saved);
// The rows written while muted (code page 437, trailing blanks cut), and the
// screen, window, cursor, colours and device as they were.
std::vector<std::string> UnmuteConsole(const MutedConsole& saved);
