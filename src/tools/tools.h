// The interactive tools of the menu program.
#pragma once
#include <cstdint>

void FileMenuLoop(int16_t& step);
void RunShell();
void ShowDump(int32_t address);
void EditMemory();
void FillMemory();
void OptionsMenuLoop(int16_t& step);
