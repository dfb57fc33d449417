// The bit-serial protocol to the emulator board over the printer port named
// by settings (dataPort, statusPort, controlPort, read at each call).
#pragma once
#include <cstdint>

void LinkWriteByte(int32_t address, uint8_t value);
uint8_t LinkReadByte(int32_t address);
