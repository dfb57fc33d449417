// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/checksum.h"

#include "platform/crc32.h"

#include <cstdio>
#include <vector>

namespace {

// Notes the highest masked address on its way to the board, picks the EPROM range from it, reads
// that range back and sums it. NotingHighest clears the job, so it belongs before the load, and
// ChecksumRange has an answer only after a byte has passed.
constexpr uint16_t SumMask = 0xFFFF;

Status NoteAndPass(void* context, const ImageByte& byte)
{
    auto& job = *static_cast<ChecksumJob*>(context);
    const int32_t address = byte.address & LinkAddressMask;
    if (!job.wrote || address > job.highest) job.highest = address;
    job.wrote = true;
    // The address is noted first, so a byte that the covered sink then fails to write counts too.
    return SinkWrite(job.cover.covered, byte);
}


}  // namespace

uint16_t Sum16(const uint8_t* data, std::size_t size)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum = (sum + data[i]) & SumMask;
    return static_cast<uint16_t>(sum);
}

EpromRange RangeOf(const EpromType* type)
{
    return type ? EpromRange{type->name, static_cast<int32_t>(type->size)} : EpromRange{nullptr, 0};
}

EpromRange ChecksumRange(const ChecksumJob& job)
{
    if (!job.wrote) return {nullptr, 0};
    // The board's own type wins whatever the highest address was.
    if (job.boardType) return RangeOf(job.boardType);
    return RangeOf(job.highest >= 0 ? SmallestEpromType(static_cast<uint32_t>(job.highest)) : nullptr);
}

std::vector<uint8_t> ReadEpromRange(const Board& board, const EpromRange& range)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(range.size));
    for (int32_t a = 0; a < range.size; ++a) LinkReadByte(board, a, bytes[static_cast<size_t>(a)]);
    return bytes;
}

ImageSink NotingHighest(ChecksumJob& job, const EpromType* boardType, const ImageSink& covered)
{
    job = ChecksumJob{};
    job.boardType = boardType;
    job.cover.covered = covered;
    return Covering(job.cover, NoteAndPass);
}

