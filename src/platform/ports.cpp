// Placeholder: replaced by the real unit.
#include "platform/ports.h"
#include "platform/port_backend.h"

void PortOut(uint16_t, uint8_t) {}
uint8_t PortIn(uint16_t) { return 0xFF; }
void SettleDelay(unsigned) {}
void AttachPort(int, uint16_t, const PortBackend*, void*) {}
void SetDelayUnit(unsigned) {}
void SetDelayObserver(void (*)(unsigned)) {}
