// Placeholder: replaced by the real unit.
#include "tools/tools.h"

void ShowDump(int32_t) {}
void EditMemory() {}
