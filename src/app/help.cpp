// Placeholder: replaced by the real unit.
#include "app/help.h"

void ShowUsage() {}
void ShowHelp() {}
void DrawTypeDiagram(uint16_t, int, int) {}
void SaveScreen(ScreenImage&) {}
void RestoreScreen(const ScreenImage&) {}
