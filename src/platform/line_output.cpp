// Placeholder: replaced by the real unit.
#include "platform/console_device.h"

void UseLineConsole() {}
