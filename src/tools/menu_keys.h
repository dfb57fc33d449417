// How a pull-down menu of the menu bar was left, and the step that gives the
// main menu loop.
#pragma once
#include <cstdint>

#include "screen/keys.h"

// PullDownMenu leaves the scan code of Left or Right in its key variable.
constexpr char PullDownLeft = 0x4B;
constexpr char PullDownRight = 0x4D;

inline bool LeavesPullDown(char key) { return key == KeyEsc || key == PullDownLeft || key == PullDownRight; }

// Esc (and Exit) stay on the bar's item; Left and Right walk to a neighbour.
inline int16_t StepFromKey(char key) { return key == PullDownLeft ? -1 : key == PullDownRight ? 1 : 0; }
