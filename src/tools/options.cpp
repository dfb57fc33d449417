// Placeholder: replaced by the real unit.
#include "tools/tools.h"

void OptionsMenuLoop(int16_t& step) { step = 0; }
