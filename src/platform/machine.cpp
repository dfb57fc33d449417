// Placeholder: replaced by the real unit.
#include "platform/machine.h"

bool PlatformStart() { return true; }
void PlatformStop() {}
uint16_t BiosPrinterBase(int) { return 0; }
bool UsingDefaultBoard() { return false; }
const char* DefaultBoardPath() { return ""; }
void PushCleanup(void (*)()) {}
