// Placeholder: replaced by the real unit.
#include "tools/tools.h"

void FileMenuLoop(int16_t& step) { step = 0; }
void RunShell() {}
