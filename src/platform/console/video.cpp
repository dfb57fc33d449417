// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console/video.h"

#include <cstring>

namespace {
// Two separate static pages stand in for video memory, and the mode byte only picks which one
// counts as active. Changing mode neither copies nor clears cells.
uint16_t colourCells[ScreenCells];
uint16_t monoCells[ScreenCells];
uint8_t videoMode = ColourTextMode;
uint8_t cursorStartLine = 6;
uint8_t cursorEndLine = 7;
}  // namespace

uint16_t* VideoMemory(uint16_t segment)
{
    return segment == ColourSegment ? colourCells : monoCells;
}

// Fetch this again after SetBiosVideoMode: a pointer taken earlier still refers to the previous
// mode's page.
uint16_t* ActiveVideoMemory() { return videoMode == ColourTextMode ? colourCells : monoCells; }

uint8_t BiosVideoMode() { return videoMode; }

void SetBiosVideoMode(uint8_t mode) { videoMode = mode; }

// Both lines are stored unchecked, and GetCursorShape returns them exactly as given.
void SetCursorShape(uint8_t startLine, uint8_t endLine)
{
    cursorStartLine = startLine;
    cursorEndLine = endLine;
}

void GetCursorShape(uint8_t& startLine, uint8_t& endLine)
{
    startLine = cursorStartLine;
    endLine = cursorEndLine;
}
