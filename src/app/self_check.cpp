#include "app/self_check.h"

#include "app/command_line.h"
#include "platform/files.h"
#include "platform/machine.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr char TrailerTag[] = {'R', 'M', 'X', 'C'};
constexpr std::size_t TrailerSize = sizeof TrailerTag + 4;
constexpr uint16_t ReadChunk = 32768;
constexpr uint32_t Crc32Polynomial = 0xEDB88320u;  // reflected IEEE 802.3, as zip and the build step use
const char* const OwnProgramFile = "/proc/self/exe";

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t crc = n;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (Crc32Polynomial & (0u - (crc & 1u)));
        table[n] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crcTable = MakeCrcTable();

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    DosFile file;
    if (FileOpenRead(file, path) != 0) return false;
    uint8_t chunk[ReadChunk];
    uint16_t done = 0;
    uint8_t code;
    while ((code = FileRead(file, chunk, ReadChunk, done)) == 0 && done > 0) bytes.insert(bytes.end(), chunk, chunk + done);
    FileClose(file);
    return code == 0;
}

uint32_t StoredCrc(const uint8_t* trailer)
{
    const uint8_t* crc = trailer + sizeof TrailerTag;
    return uint32_t{crc[0]} | uint32_t{crc[1]} << 8 | uint32_t{crc[2]} << 16 | uint32_t{crc[3]} << 24;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, std::size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) crc = (crc >> 8) ^ crcTable[(crc ^ data[i]) & 0xFFu];
    return ~crc;
}

SelfCheckResult CheckProgramFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return SelfCheckUnreadable;
    if (bytes.size() < TrailerSize) return SelfCheckNoTrailer;
    const uint8_t* trailer = bytes.data() + bytes.size() - TrailerSize;
    if (std::memcmp(trailer, TrailerTag, sizeof TrailerTag) != 0) return SelfCheckNoTrailer;
    return Crc32(bytes.data(), bytes.size() - TrailerSize) == StoredCrc(trailer) ? SelfCheckPassed
                                                                                : SelfCheckMismatch;
}

void RunSelfCheck()
{
    if (CheckProgramFile(OwnProgramFile) != SelfCheckMismatch) return;
    NoteStartupWarning();
    std::fprintf(stderr, "%s: warning: the program file has been altered since it was built (self-check failed)\n",
                 CommandName().c_str());
}
