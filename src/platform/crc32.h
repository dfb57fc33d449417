// The CRC-32 of zip, zlib and Ethernet (reflected polynomial EDB88320h,
// all ones in and out): the program file's self-check and the figures an
// EPROM programmer shows for a ROM image.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t Crc32(const uint8_t* data, std::size_t size);
