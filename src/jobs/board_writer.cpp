// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/board_writer.h"

#include "jobs/data_lines.h"
#include "platform/signals.h"
#include "screen/hex_text.h"
#include "screen/keys.h"


namespace {

// Asked before each byte that costs port traffic, rather than by each sink
// in front: a collecting or counting one need not pay for it.
Status WriteToBoard(void* context, const ImageByte& byte)
{
    auto& writer = *static_cast<BoardWriter*>(context);
    const BoardTarget& target = writer.target;
    if (const Status stop = target.stopCheck(); stop != Status::Ok) return stop;
    if (const Status status = LinkWriteByte(target.board, byte.address, byte.value); status != Status::Ok)
        return status;
    if (!target.verify) return Status::Ok;
    uint8_t value = 0;
    if (const Status status = LinkReadByte(target.board, byte.address, value); status != Status::Ok) return status;
    if (value == byte.value) return Status::Ok;
    writer.miss = {byte.address & LinkAddressMask, byte.value, value};
    return Status::VerifyDifference;
}

// Between two lines or blocks only a stop signal counts: it may have come
// while a read waited. Keys are read before each byte.
bool StopWanted(void*) { return StopSignalBeforeByte() != Status::Ok; }

}  // namespace

Status StopBeforeByte() { return StopRequested() ? Status::LoadStopped : Status::Ok; }

Status StopSignalBeforeByte() { return StopSignal() != 0 ? Status::LoadStopped : Status::Ok; }

ImageSink BoardSink(BoardWriter& writer)
{
    ImageSink sink;
    sink.context = &writer;
    sink.write = WriteToBoard;
    sink.stopWanted = StopWanted;
    return sink;
}

std::string VerifyMissWords(const VerifyMiss& miss)
{
    return "verify difference at " + HexNumberText(static_cast<uint32_t>(miss.address), 5) + ": wrote " +
           HexNumberText(miss.wrote, 2) + ", read " + HexNumberText(miss.read, 2) + " (" +
           WrongLinesWords(miss.wrote, miss.read) + ")";
}
