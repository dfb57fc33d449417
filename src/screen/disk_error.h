#pragma once
#include <cstdint>

// Writes the one-line message of an I/O result code at the cursor and ends
// the line; a code not in the table writes nothing.
void ShowDiskError(uint16_t code);
// The message text (with its leading blank), or null when the code has none.
const char* DiskErrorText(uint16_t code);
