// Placeholder: replaced by the real unit.
#include "platform/shell.h"

void RunCommandInterpreter() {}
