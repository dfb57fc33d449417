// Placeholder: replaced by the real unit.
#include "screen/boxes.h"

uint16_t videoSegment = 0xB800;
uint8_t cursorStart = 6;
uint8_t cursorEnd = 7;
void DetectVideo() {}
void FillBox(int, int, int, int, int) {}
void ShadeBox(int, int, int, int, int) {}
void SaveRect(int, int, int, int, SavedRect&) {}
void RestoreRect(int, int, int, int, const SavedRect&) {}
void DrawFrame(int, int, int, int) {}
void DrawBox(char, char, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void ShowCursor() {}
void HideCursor() {}
void SaveCursorShape() {}
void RestoreCursorShape() {}
