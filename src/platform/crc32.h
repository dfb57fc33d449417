// SPDX-License-Identifier: GPL-2.0-or-later
// The CRC-32 of zip, zlib and Ethernet (reflected polynomial EDB88320h,
// all ones in and out): the program file's self-check and the figures an
// EPROM programmer shows for a ROM image.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t Crc32(const uint8_t* data, std::size_t size);
// The CRC of what crc was taken over followed by data, so that a file can be
// taken a chunk at a time; from 0 it is Crc32(data, size).
uint32_t Crc32Continued(uint32_t crc, const uint8_t* data, std::size_t size);
