#include "platform/crc32.h"

#include <array>

namespace {

constexpr uint32_t Crc32Polynomial = 0xEDB88320u;
constexpr uint32_t AllOnes = 0xFFFFFFFFu;
constexpr int TableSize = 256;
constexpr int BitsPerByte = 8;

constexpr std::array<uint32_t, TableSize> MakeCrcTable()
{
    std::array<uint32_t, TableSize> table{};
    for (uint32_t n = 0; n < TableSize; ++n) {
        uint32_t crc = n;
        for (int k = 0; k < BitsPerByte; ++k) crc = (crc >> 1) ^ (Crc32Polynomial & (0u - (crc & 1u)));
        table[n] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, TableSize> crcTable = MakeCrcTable();

}  // namespace

uint32_t Crc32(const uint8_t* data, std::size_t size)
{
    uint32_t crc = AllOnes;
    for (std::size_t i = 0; i < size; ++i) crc = (crc >> BitsPerByte) ^ crcTable[(crc ^ data[i]) & 0xFFu];
    return ~crc;
}
