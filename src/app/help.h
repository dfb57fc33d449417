// Usage and help pages, and whole-screen save/restore.
#pragma once
#include <cstdint>

using ScreenImage = uint16_t[2000];

void ShowUsage();
void ShowHelp();
void DrawTypeDiagram(uint16_t pattern, int x, int y);
void SaveScreen(ScreenImage& image);
void RestoreScreen(const ScreenImage& image);
