// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console/console_mute.h"

#include "platform/console/console.h"

#include <cstring>

// Collects console output as text without showing it: MuteConsole copies cells, window, cursor,
// attribute and device into the caller's struct before changing them, and UnmuteConsole gathers
// the rows before the saved cells overwrite them.
void MuteConsole(MutedConsole& saved)
{
    saved.device = CurrentConsoleDevice();
    std::memcpy(saved.cells, ActiveVideoMemory(), sizeof saved.cells);
    saved.left = WindowLeft();
    saved.top = WindowTop();
    saved.right = WindowRight();
    saved.bottom = WindowBottom();
    saved.x = WhereX();
    saved.y = WhereY();
    saved.attribute = textAttr;
    UseConsoleDevice(nullptr);
    SetWindow(1, 1, ScreenColumns, ScreenRows);
    ClearScreen();
}

std::vector<std::string> UnmuteConsole(const MutedConsole& saved)
{
    std::vector<std::string> rows;
    const uint16_t* cells = ActiveVideoMemory();
    for (int y = 0; y < WhereY(); ++y) {
        std::string row;
        for (int x = 0; x < ScreenColumns; ++x) row += static_cast<char>(cells[y * ScreenColumns + x] & 0xFF);
        // The length 2 makes NUL count as a blank; a row of blanks gives npos, and npos + 1 is 0,
        // so all is erased.
        row.erase(row.find_last_not_of(" \0", std::string::npos, 2) + 1);
        rows.push_back(row);
    }
    std::memcpy(ActiveVideoMemory(), saved.cells, sizeof saved.cells);
    SetWindow(saved.left, saved.top, saved.right, saved.bottom);
    // Must follow SetWindow, which moves the cursor to (1,1).
    GotoXY(saved.x, saved.y);
    textAttr = saved.attribute;
    UseConsoleDevice(saved.device);
    return rows;
}
