// SPDX-License-Identifier: GPL-2.0-or-later
// Post-build step: appends the CRC-32 of the executable as an 8-byte trailer
// ("RMXC" + CRC little-endian), which romux checks at start-up. A file that
// already carries a trailer gets it replaced, so a relink-free rebuild is safe.
#include "platform/crc32.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: append_crc FILE\n");
        return 2;
    }
    std::vector<unsigned char> bytes;
    {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::perror(argv[1]);
            return 1;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (bytes.size() >= 8 && std::memcmp(&bytes[bytes.size() - 8], "RMXC", 4) == 0) bytes.resize(bytes.size() - 8);
    uint32_t crc = Crc32(bytes.data(), bytes.size());
    unsigned char trailer[8] = {'R', 'M', 'X', 'C', static_cast<unsigned char>(crc), static_cast<unsigned char>(crc >> 8),
                                static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 24)};
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.write(reinterpret_cast<const char*>(trailer), sizeof trailer);
    out.close();  // a full disk shows at the last flush: the build must fail then
    if (!out) {
        std::fprintf(stderr, "append_crc: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
