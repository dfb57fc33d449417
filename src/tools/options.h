// The item operations of the Options menu, for tests.
#pragma once
#include <cstdint>

// Each steps one setting, stores the item's new text in optionsMenu and
// writes it at the item's row, one column right of left.
void CyclePort(int16_t item, int left);
void CycleLoadMethod(int16_t item, int left);
void CycleFileType(int16_t item, int left);
void ToggleVerify(int16_t item, int left);
