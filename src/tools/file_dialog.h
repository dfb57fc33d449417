// SPDX-License-Identifier: GPL-2.0-or-later
// What the Load and Save dialogs share: their box, and the one-key answer
// of the overwrite question.
#pragma once
#include "screen/boxes.h"

#include <string>

// Saves the screen under the box and its shadow, draws both, writes the
// title on the top frame line and makes the three inner lines the text
// window. The caller's window must begin at screen column 2, row 5.
void OpenFileDialogBox(const char* title, SavedRect& area);
void CloseFileDialogBox(const SavedRect& area);

// Waits until the user presses one of the allowed characters (upper case;
// Esc only when listed) and gives it in answer. Every other ordinary key is
// shown at column x, row y of the text window and refused with the bell;
// Enter and extended keys are not shown.
void ChooseKey(char& answer, const std::string& allowed, int x, int y);
