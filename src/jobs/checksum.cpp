// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/checksum.h"

#include "platform/console/console.h"
#include "platform/crc32.h"

#include <cstdio>
#include <vector>

namespace {

constexpr EpromRange epromTypes[] = {
    {"2764", 0x2000}, {"27128", 0x4000}, {"27256", 0x8000}, {"27512", 0x10000}, {"27010", 0x20000},
};
constexpr uint16_t SumMask = 0xFFFF;

Status NoteAndPass(void* context, const ImageByte& byte)
{
    auto& job = *static_cast<ChecksumJob*>(context);
    const int32_t address = byte.address & LinkAddressMask;
    if (!job.wrote || address > job.highest) job.highest = address;
    job.wrote = true;
    return SinkWrite(job.cover.covered, byte);
}

// Sum of the bytes, modulo 10000h.
uint16_t Sum16(const uint8_t* data, std::size_t size)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum = (sum + data[i]) & SumMask;
    return static_cast<uint16_t>(sum);
}

}  // namespace

EpromRange SmallestEpromHolding(int32_t address)
{
    for (const EpromRange& range : epromTypes)
        if (address >= 0 && address < range.size) return range;
    return {nullptr, 0};
}

EpromRange ChecksumRange(bool wrote, int32_t highest)
{
    if (!wrote) return {nullptr, 0};
    return SmallestEpromHolding(highest);
}

std::vector<uint8_t> ReadEpromRange(const Board& board, const EpromRange& range)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(range.size));
    for (int32_t a = 0; a < range.size; ++a) LinkReadByte(board, a, bytes[static_cast<size_t>(a)]);
    return bytes;
}

bool ReportChecksumOf(bool wrote, int32_t highest, const std::vector<uint8_t>& bytes, const std::string& lead)
{
    char text[96];
    if (!wrote) {
        WriteLine(lead + " Checksum: the image has no bytes");
        return false;
    }
    const EpromRange range = SmallestEpromHolding(highest);
    if (!range.type) {
        std::snprintf(text, sizeof text, " Checksum: the image reaches %05Xh, past every EPROM type",
                      static_cast<unsigned>(highest));
        WriteLine(lead + text);
        return false;
    }
    std::snprintf(text, sizeof text, " Checksum %s, 00000h-%05Xh: sum %04Xh, CRC-32 %08Xh", range.type,
                  static_cast<unsigned>(range.size - 1), Sum16(bytes.data(), bytes.size()),
                  static_cast<unsigned>(Crc32(bytes.data(), bytes.size())));
    WriteLine(lead + text);
    return true;
}

ImageSink NotingHighest(ChecksumJob& job, const ImageSink& covered)
{
    job = ChecksumJob{};
    job.cover.covered = covered;
    return Covering(job.cover, NoteAndPass);
}

bool ReportChecksum(const ChecksumJob& job, const Board& board)
{
    const EpromRange range = ChecksumRange(job.wrote, job.highest);
    const std::vector<uint8_t> bytes = range.type ? ReadEpromRange(board, range) : std::vector<uint8_t>{};
    return ReportChecksumOf(job.wrote, job.highest, bytes, "");
}
