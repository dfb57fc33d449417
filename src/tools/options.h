// SPDX-License-Identifier: GPL-2.0-or-later
// The Options menu.
#pragma once
#include "screen/menus.h"

#include <cstdint>

// Runs the Option pull-down until Esc, Exit, Left or Right; the step that
// ending gives the menu bar.
MenuStep OptionsMenuLoop();

// The item operations, for tests.

// Each steps one setting, stores the item's new text in optionsMenu and
// writes it at the item's row, one column right of left.
void CyclePort(int16_t item, int left);
void CycleLoadMethod(int16_t item, int left);
void CycleFileType(int16_t item, int left);
void ToggleVerify(int16_t item, int left);
