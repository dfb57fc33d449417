// Printer-port register access as the link sees it: PC I/O addresses.
// A port address is routed to the backend of the LPT whose base it falls in
// (base, base + 1, base + 2); an address outside every configured port is
// dropped on write and reads FFh.
#pragma once
#include <cstdint>

void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);
// Busy wait of units x the platform's delay unit (ROMUX_DELAY_NS).
void SettleDelay(unsigned units);
// True when the port at base stopped answering during the run, so that
// what was sent after that point never reached it.
bool PortFailed(uint16_t base);
// Its one-line reason then (the device and what failed); null while it works.
const char* PortFailure(uint16_t base);
