// Placeholder: replaced by the real unit.
#include "tools/tools.h"

void FillMemory() {}
