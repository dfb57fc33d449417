// SPDX-License-Identifier: GPL-2.0-or-later
// Direct video screen primitives: rectangles of cells, frames, cursor shape.
#pragma once
#include <cstdint>

using SavedRect = uint16_t[513];

extern uint16_t videoSegment;

void DetectVideo();
// The whole screen, for a page that covers it.
using ScreenImage = uint16_t[2000];
void SaveScreen(ScreenImage& image);
void RestoreScreen(const ScreenImage& image);
// Rectangles: column x from 0, row y from 1.
void FillBox(int x1, int y1, int x2, int y2, int background);
void ShadeBox(int x1, int y1, int x2, int y2, int background);
void SaveRect(int x1, int y1, int x2, int y2, SavedRect& buffer);
void RestoreRect(int x1, int y1, int x2, int y2, const SavedRect& buffer);
// Text-window coordinates.
void DrawFrame(int x1, int y1, int x2, int y2);
// Column and row from 1; styles 'D'/'d' double, anything else single.
void DrawBox(char horizontalStyle, char verticalStyle, uint8_t x, uint8_t y, uint8_t width, uint8_t height,
             uint8_t attribute);
void ShowCursor();
void HideCursor();
