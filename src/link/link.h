// The bit-serial protocol to the emulator board over a printer port. The
// port is resolved from its base word once per byte operation; each
// operation is whole in itself, so two threads may drive two ports at once.
#pragma once
#include <cstdint>

// On the port that settings name (dataPort, read at each call).
void LinkWriteByte(int32_t address, uint8_t value);
uint8_t LinkReadByte(int32_t address);
// On the port whose data register is at dataPort (its base word; 0: none,
// nothing is sent and a read gives FFh).
void LinkWriteByte(uint16_t dataPort, int32_t address, uint8_t value);
uint8_t LinkReadByte(uint16_t dataPort, int32_t address);
