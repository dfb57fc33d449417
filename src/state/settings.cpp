// SPDX-License-Identifier: GPL-2.0-or-later
#include "state/settings.h"


// Zero-filled: lpt is 0, outside 1..3, until SelectPort or ResetSettings runs.
Settings settings{};
int32_t viewAddress = 0;
uint8_t memoryChanged = 0;
int16_t mainMenuItem = 1;
uint8_t initialCursorStart = 6;
uint8_t initialCursorEnd = 7;

void SelectPort(int lpt) { settings.lpt = lpt; }

// Leaves the menu tables alone; their labels and selections go back through ResetMenus.
void ResetSettings()
{
    mainMenuItem = 1;
    initialCursorStart = 6;
    initialCursorEnd = 7;
    viewAddress = 0;
    memoryChanged = 0;
    settings.loadMethod = All;
    settings.fileType = Binary;
    settings.verify = 0;
    SelectPort(1);
}
