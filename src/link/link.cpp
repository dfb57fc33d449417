// Placeholder: replaced by the real unit.
#include "link/link.h"

void LinkWriteByte(int32_t, uint8_t) {}
uint8_t LinkReadByte(int32_t) { return 0xFF; }
