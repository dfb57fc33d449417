// SPDX-License-Identifier: GPL-2.0-or-later
// The File menu of the menu program and its shell item.
#pragma once
#include "screen/menus.h"

// Runs the File pull-down until Esc, Exit, Left or Right; the step that
// ending gives the menu bar.
MenuStep FileMenuLoop();
void RunShell();
