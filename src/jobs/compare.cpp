// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/compare.h"


#include <cstdio>
#include <string>

namespace {

// Reads the board wherever the image would write and tallies what differs. CompareSink points at
// the caller's job, which therefore has to outlive the load, and the stop question is asked before
// each read costs port traffic.
Status CompareByte(void* context, const ImageByte& byte)
{
    auto& job = *static_cast<CompareJob*>(context);
    if (const Status stop = job.target.stopCheck(); stop != Status::Ok) return stop;
    return CompareBoardByte(job.target.board, byte.address, byte.value, job.tally);
}

// Between two lines or blocks only a stop signal counts; keys are read before
// each byte.
bool StopWanted(void*) { return StopSignalBeforeByte() != Status::Ok; }

}  // namespace

Status CompareBoardByte(const Board& board, int32_t address, uint8_t value, CompareTally& tally)
{
    uint8_t onBoard = 0;
    const Status status = LinkReadByte(board, address, onBoard);
    ++tally.compared;
    if (status != Status::Ok || onBoard == value) return status;
    // Only the first 16 differences are kept in detail, while differing counts on: at 20, first
    // still holds 16 entries.
    if (tally.differing < ShownDifferences) tally.first[tally.differing] = {address & LinkAddressMask, onBoard, value};
    ++tally.differing;
    NoteWrongLines(tally.lines, value, onBoard);
    return Status::Ok;
}

ImageSink CompareSink(CompareJob& job)
{
    ImageSink sink;
    sink.context = &job;
    sink.write = CompareByte;
    sink.stopWanted = StopWanted;
    return sink;
}
