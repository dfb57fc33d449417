// The bit-serial protocol to the emulator board over the printer port named
// by settings (dataPort, statusPort, controlPort, read at each call).
#pragma once
#include <cstdint>

// The address bits that reach the board (0 to 17); the rest are never sent.
constexpr int LinkAddressLines = 18;
constexpr int32_t LinkAddressMask = (int32_t{1} << LinkAddressLines) - 1;

void LinkWriteByte(int32_t address, uint8_t value);
uint8_t LinkReadByte(int32_t address);
