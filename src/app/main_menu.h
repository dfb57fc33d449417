// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
#include "screen/menus.h"

void MainMenuLoop();

// Runs the bar's item mainMenuItem, which the bar has just chosen after
// menuStep; the step the loop takes next. Help leaves the step as it came,
// so that walking on from Help still opens a pull-down at once.
MenuStep RunMainItem(MenuStep menuStep);
