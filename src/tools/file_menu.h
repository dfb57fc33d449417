// The File menu of the menu program and its shell item.
#pragma once
#include <cstdint>

void FileMenuLoop(int16_t& step);
void RunShell();
