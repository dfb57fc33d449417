// SPDX-License-Identifier: GPL-2.0-or-later
// Usage and help pages.
#pragma once
#include <cstdint>

void ShowUsage();
void ShowHelp();
void DrawTypeDiagram(uint16_t pattern, int x, int y);
