// SPDX-License-Identifier: GPL-2.0-or-later
// The memory dump screen and its editor.
#pragma once
#include <cstdint>

void ShowDump(int32_t address);
void EditMemory();

// The pieces of the editor that tests drive on their own.

// Draws the 16 data rows of the editor from address start; the cursor stands
// at column 1, row 1 of the editor's window.
void DrawDumpPage(int32_t start);
// Takes a new value for the byte under the editor's cursor, starting with the
// ordinary key already read, and writes it to the emulator. key ends as Esc
// when the user gave up (the editor then ends).
void EnterByte(char& key);
