// SPDX-License-Identifier: GPL-2.0-or-later
// Program-wide settings and the state that the tools share.
#pragma once
#include "images/image_types.h"

#include <cstdint>

struct Settings {
    int lpt;  // the printer port the menu program works on, 1..3
    LoadMethod loadMethod;
    FileType fileType;
    uint8_t verify;
};

extern Settings settings;
extern int32_t viewAddress;     // page at which the dump opens next
extern uint8_t memoryChanged;   // a load or Fill wrote emulator memory
extern int16_t mainMenuItem;    // 1 Help, 2 File, 3 Edit, 4 Option, 5 Quit
extern uint8_t initialCursorStart;
extern uint8_t initialCursorEnd;

// Selects printer port LPTn (1..3).
void SelectPort(int lpt);

// Start-up values of everything above.
void ResetSettings();
