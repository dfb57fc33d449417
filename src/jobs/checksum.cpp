// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/checksum.h"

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


}  // namespace

uint16_t Sum16(const uint8_t* data, std::size_t size)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum = (sum + data[i]) & SumMask;
    return static_cast<uint16_t>(sum);
}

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

ImageSink NotingHighest(ChecksumJob& job, const ImageSink& covered)
{
    job = ChecksumJob{};
    job.cover.covered = covered;
    return Covering(job.cover, NoteAndPass);
}

