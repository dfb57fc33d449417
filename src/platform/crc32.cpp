// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/crc32.h"

#include <array>

namespace {

constexpr uint32_t Crc32Polynomial = 0xEDB88320u;
constexpr int TableSize = 256;
constexpr int BitsPerByte = 8;
constexpr uint32_t LowByte = 0xFFu;
// The self-check runs over the whole program file at every start: eight
// bytes a step, each through a table of its own, instead of one.
constexpr int Slices = 8;

using CrcTables = std::array<std::array<uint32_t, TableSize>, Slices>;

// Table k gives the CRC of a byte followed by k zero bytes.
constexpr CrcTables MakeCrcTables()
{
    CrcTables tables{};
    for (uint32_t n = 0; n < TableSize; ++n) {
        uint32_t crc = n;
        for (int k = 0; k < BitsPerByte; ++k) crc = (crc >> 1) ^ (Crc32Polynomial & (0u - (crc & 1u)));
        tables[0][n] = crc;
    }
    for (int slice = 1; slice < Slices; ++slice)
        for (uint32_t n = 0; n < TableSize; ++n) {
            const uint32_t previous = tables[slice - 1][n];
            tables[slice][n] = (previous >> BitsPerByte) ^ tables[0][previous & LowByte];
        }
    return tables;
}

constexpr CrcTables crcTables = MakeCrcTables();

uint32_t ByteStep(uint32_t crc, uint8_t byte) { return (crc >> BitsPerByte) ^ crcTables[0][(crc ^ byte) & LowByte]; }

// Eight bytes at once; the bytes are taken one by one, so neither the
// data's alignment nor the machine's byte order matters.
uint32_t SliceStep(uint32_t crc, const uint8_t* p)
{
    const uint32_t low = crc ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    return crcTables[7][low & LowByte] ^ crcTables[6][(low >> 8) & LowByte] ^ crcTables[5][(low >> 16) & LowByte] ^
           crcTables[4][low >> 24] ^ crcTables[3][p[4]] ^ crcTables[2][p[5]] ^ crcTables[1][p[6]] ^
           crcTables[0][p[7]];
}

}  // namespace

uint32_t Crc32(const uint8_t* data, std::size_t size) { return Crc32Continued(0, data, size); }

uint32_t Crc32Continued(uint32_t previous, const uint8_t* data, std::size_t size)
{
    uint32_t crc = ~previous;
    std::size_t i = 0;
    for (; i + Slices <= size; i += Slices) crc = SliceStep(crc, data + i);
    for (; i < size; ++i) crc = ByteStep(crc, data[i]);
    return ~crc;
}
