// The bit-serial protocol to the emulator board over a printer port. The
// port is resolved from its base word once per byte operation; each
// operation is whole in itself, so two threads may drive two ports at once.
#pragma once
#include <cstdint>

// The address bits that reach the board (0 to 17); the rest are never sent.
constexpr int LinkAddressLines = 18;
constexpr int32_t LinkAddressMask = (int32_t{1} << LinkAddressLines) - 1;

// On the port that settings name (dataPort, read at each call).
void LinkWriteByte(int32_t address, uint8_t value);
uint8_t LinkReadByte(int32_t address);
// On the port whose data register is at dataPort (its base word; 0: none,
// nothing is sent and a read gives FFh).
void LinkWriteByte(uint16_t dataPort, int32_t address, uint8_t value);
uint8_t LinkReadByte(uint16_t dataPort, int32_t address);
