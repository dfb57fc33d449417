// SPDX-License-Identifier: GPL-2.0-or-later
// Text-mode video memory and the BIOS video services the screen kit uses.
#pragma once
#include <cstdint>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int ScreenCells = ScreenColumns * ScreenRows;
constexpr uint16_t ColourSegment = 0xB800;
constexpr uint16_t MonoSegment = 0xB000;
constexpr uint8_t ColourTextMode = 3;   // BIOS mode byte: 80x25 colour text
constexpr uint8_t MonoTextMode = 7;     // 80x25 monochrome text

// The 2000 cells of segment B800h or B000h (any other value: B000h).
// Cell = character (CP437) in the low byte, attribute in the high byte.
uint16_t* VideoMemory(uint16_t segment);
// The cells of the current video mode's segment: what the screen shows.
uint16_t* ActiveVideoMemory();
// BIOS byte 0040:0049: 3 colour text, 7 monochrome.
uint8_t BiosVideoMode();
void SetBiosVideoMode(uint8_t mode);   // platform and tests only

// Interrupt 10h functions 01h and 03h.
void SetCursorShape(uint8_t startLine, uint8_t endLine);
void GetCursorShape(uint8_t& startLine, uint8_t& endLine);
