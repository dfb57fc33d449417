// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/compare.h"

#include "platform/console/console.h"

#include <cstdio>
#include <string>

namespace {

Status CompareByte(void* context, const ImageByte& byte)
{
    auto& job = *static_cast<CompareJob*>(context);
    if (const Status stop = job.stopCheck(); stop != Status::Ok) return stop;
    return CompareBoardByte(job.board, byte.address, byte.value, job.tally);
}

// Between two lines or blocks only a stop signal counts; keys are read before
// each byte.
bool StopWanted(void*) { return StopSignalBeforeByte() != Status::Ok; }

void WriteDifferences(const CompareTally& tally)
{
    WriteLine("   Address  Board  Image");
    for (long i = 0; i < tally.differing && i < ShownDifferences; ++i) {
        const CompareDifference& difference = tally.first[i];
        char text[32];
        std::snprintf(text, sizeof text, "   %05Xh    %02Xh    %02Xh", static_cast<unsigned>(difference.address),
                      difference.board, difference.image);
        WriteLine(text);
    }
    if (tally.differing > ShownDifferences) WriteLine("   (the first " + std::to_string(ShownDifferences) + " shown)");
}

}  // namespace

Status CompareBoardByte(const Board& board, int32_t address, uint8_t value, CompareTally& tally)
{
    uint8_t onBoard = 0;
    const Status status = LinkReadByte(board, address, onBoard);
    ++tally.compared;
    if (status != Status::Ok || onBoard == value) return status;
    if (tally.differing < ShownDifferences) tally.first[tally.differing] = {address & LinkAddressMask, onBoard, value};
    ++tally.differing;
    return Status::Ok;
}

bool ReportCompareTally(const CompareTally& tally, const std::string& lead, bool stopped)
{
    const std::string bytes = std::to_string(tally.compared) + (tally.compared == 1 ? " byte" : " bytes");
    if (stopped) {
        WriteLine(lead + " Compare: stopped after " + bytes + ", " + std::to_string(tally.differing) + " differ");
        if (tally.differing > 0) WriteDifferences(tally);
        return false;
    }
    if (tally.differing == 0) {
        WriteLine(lead + " Compare: the board holds the image (" + bytes + ")");
        return true;
    }
    WriteLine(lead + " Compare: " + std::to_string(tally.differing) + " of " + bytes + " differ");
    WriteDifferences(tally);
    return false;
}

ImageSink CompareSink(CompareJob& job)
{
    ImageSink sink;
    sink.context = &job;
    sink.write = CompareByte;
    sink.stopWanted = StopWanted;
    return sink;
}
