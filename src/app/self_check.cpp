// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/self_check.h"

#include "app/command_line.h"
#include "platform/crc32.h"
#include "platform/files.h"
#include "platform/messages.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char TrailerTag[] = {'R', 'M', 'X', 'C'};
// Eight bytes: the four of the tag and the four of the CRC that follows it.
constexpr std::size_t TrailerSize = sizeof TrailerTag + 4;
constexpr uint16_t ReadChunk = 32768;
const char* const OwnProgramFile = "/proc/self/exe";

// The CRC of the file's first size bytes, a chunk at a time, and the
// trailer after them; false when the file cannot be read that far.
bool ReadCheckedFile(DosFile& file, uint64_t size, uint32_t& crc, uint8_t* trailer)
{
    uint8_t chunk[ReadChunk];
    crc = 0;
    // A file of 70000 bytes has 69992 before its trailer, taken as 32768, 32768 and 4456.
    for (uint64_t left = size; left > 0;) {
        const auto count = static_cast<uint16_t>(left < ReadChunk ? left : ReadChunk);
        uint16_t done = 0;
        // A short count fails as an error does: the file ended before the length measured at the
        // start.
        if (FileRead(file, chunk, count, done) != 0 || done != count) return false;
        crc = Crc32Continued(crc, chunk, done);
        left -= done;
    }
    // The loop has left the file position at the trailer; with size 0 it never runs, and the
    // trailer is the file's first eight bytes.
    uint16_t done = 0;
    return FileRead(file, trailer, TrailerSize, done) == 0 && done == TrailerSize;
}

uint32_t StoredCrc(const uint8_t* trailer)
{
    const uint8_t* crc = trailer + sizeof TrailerTag;
    // Each byte is widened before its shift, or the top one would move into the sign bit of an
    // int.
    return uint32_t{crc[0]} | uint32_t{crc[1]} << 8 | uint32_t{crc[2]} << 16 | uint32_t{crc[3]} << 24;
}

// Too short for a trailer: still unreadable when a read fails (a directory).
SelfCheckResult ShortFileResult(DosFile& file)
{
    uint8_t probe[TrailerSize];
    uint16_t done = 0;
    return FileRead(file, probe, TrailerSize, done) == 0 ? SelfCheckNoTrailer : SelfCheckUnreadable;
}

SelfCheckResult CheckedFileResult(DosFile& file, uint64_t length)
{
    if (length < TrailerSize) return ShortFileResult(file);
    uint32_t crc = 0;
    uint8_t trailer[TrailerSize];
    if (!ReadCheckedFile(file, length - TrailerSize, crc, trailer)) return SelfCheckUnreadable;
    // The tag is judged before the CRC, so that a file without a trailer counts as having none and
    // not as a mismatch.
    if (std::memcmp(trailer, TrailerTag, sizeof TrailerTag) != 0) return SelfCheckNoTrailer;
    return crc == StoredCrc(trailer) ? SelfCheckPassed : SelfCheckMismatch;
}

}  // namespace

SelfCheckResult CheckProgramFile(const std::string& path)
{
    DosFile file;
    if (FileOpenRead(file, path) != 0) return SelfCheckUnreadable;
    const SelfCheckResult result = CheckedFileResult(file, FileLength(file));
    // The result is held until here so that every outcome after a successful open closes the file.
    FileClose(file);
    return result;
}

void RunSelfCheck()
{
    // Only a proven mismatch warns; a missing trailer or an unreadable file passes in silence.
    if (CheckProgramFile(OwnProgramFile) != SelfCheckMismatch) return;
    NoteStartupWarning();
    SayError("warning: the program file has been altered since it was built (self-check failed)");
}
