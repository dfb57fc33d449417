// SPDX-License-Identifier: GPL-2.0-or-later
// Program-wide settings and the state that the tools share.
#pragma once
#include "images/image_types.h"

#include <cstdint>

struct Settings {
    uint16_t dataPort;
    uint16_t controlPort;
    uint16_t statusPort;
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

// Selects printer port LPTn (1..3) by its BIOS base word; keeps the
// status/control invariant.
void SelectPort(uint16_t base);

// Start-up values of everything above.
void ResetSettings();
