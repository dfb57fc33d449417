// The Options menu.
#pragma once
#include <cstdint>

void OptionsMenuLoop(int16_t& step);

// The item operations, for tests.

// Each steps one setting, stores the item's new text in optionsMenu and
// writes it at the item's row, one column right of left.
void CyclePort(int16_t item, int left);
void CycleLoadMethod(int16_t item, int left);
void CycleFileType(int16_t item, int left);
void ToggleVerify(int16_t item, int left);
