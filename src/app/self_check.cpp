#include "app/self_check.h"

#include "app/command_line.h"
#include "platform/crc32.h"
#include "platform/files.h"
#include "platform/machine.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr char TrailerTag[] = {'R', 'M', 'X', 'C'};
constexpr std::size_t TrailerSize = sizeof TrailerTag + 4;
constexpr uint16_t ReadChunk = 32768;
const char* const OwnProgramFile = "/proc/self/exe";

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
