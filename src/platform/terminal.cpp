// Placeholder: replaced by the real unit.
#include "platform/console_device.h"

bool UseTerminalConsole() { return false; }
void KeepScreenOnExit() {}
