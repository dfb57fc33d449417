// SPDX-License-Identifier: GPL-2.0-or-later
// The file is read by the ordinary loader and split into two halves, one
// per board, each handed to its board's own thread a chunk at a time while
// the reading goes on (a delta load reads the file once before, to judge
// each board's record by all of its half). Each half keeps the order of the
// file, and each byte is written and (with verify) read back before the
// next, so a board gets exactly the accesses that a single -e or -o load
// would give it, while the other board gets its own at the same time. What
// the options ask of a board beyond the load (a delta, a compare, a
// checksum, a map) is that board's alone.
#include "jobs/pair_load.h"

#include "jobs/chain.h"
#include "link/known_contents.h"
#include "link/target_reset.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/threads.h"

#include <vector>

namespace {

constexpr int EvenBoard = 0;
constexpr int OddBoard = 1;

void WorkOn(void* board) { WorkOnBoard(static_cast<PairBoard*>(board)); }

// With no thread for it, a board's pass runs in this thread as the chunks
// come.
void StartWorkers(PairLoad& load)
{
    for (int lane : {EvenBoard, OddBoard})
        load.boards[lane].threaded =
            StartWorkerThread(load.workers[lane].thread, WorkOn, &load.boards[lane], lane, 2);
}

// The board and address of a byte by its place in the image.
struct HalfPlace {
    int lane;
    HalfByte byte;
};
HalfPlace PlaceOf(uint32_t offset, uint32_t imageAddress, uint8_t value, uint32_t source)
{
    const uint32_t place = imageAddress - offset;
    return {static_cast<int>(place % 2), {static_cast<int32_t>(offset + place / 2), value, source}};
}

void Collect(PairLoad& load, uint32_t imageAddress, uint8_t value, uint32_t source)
{
    if (load.guessing && source == load.headCount && load.headCount < GuessBytes) load.head[load.headCount++] = value;
    const HalfPlace at = PlaceOf(load.offset, imageAddress, value, source);
    std::vector<HalfByte>& chunk = load.filling[at.lane];
    chunk.push_back(at.byte);
    if (chunk.size() == HalfChunkBytes) HandOver(load.boards[at.lane], chunk);
}

// A stop ends the reading too: a stream that pauses would keep the next
// read waiting, and the signal that gave up the last one has come already.
Status CollectByte(void* context, const ImageByte& byte)
{
    if (StopSignal() != 0) return Status::LoadStopped;
    Collect(*static_cast<PairLoad*>(context), byte.imageAddress, byte.value, byte.source);
    return Status::Ok;
}

RunTaken CollectRun(void* context, const ImageRun& run)
{
    if (StopSignal() != 0) return {0, Status::LoadStopped};
    auto& load = *static_cast<PairLoad*>(context);
    for (unsigned i = 0; i < run.count; ++i) Collect(load, run.imageAddress + i, run.values[i], RunByte(run, i).source);
    return {run.count, Status::Ok};
}

bool StopSignalled(void*) { return StopSignal() != 0; }

void CloseHalves(PairLoad& load)
{
    for (int lane : {EvenBoard, OddBoard}) {
        if (!load.filling[lane].empty()) HandOver(load.boards[lane], load.filling[lane]);
        CloseQueue(load.boards[lane]);
    }
}

// The whole image, split, to the boards' passes; the loader is given no lane
// (the split takes its place).
Outcome ReadAndSplit(const ImageFile& image, PairLoad& load)
{
    ImageSink split;
    split.context = &load;
    split.write = CollectByte;
    split.writeRun = CollectRun;
    split.stopWanted = StopSignalled;
    ImageFile whole = image;
    whole.method = All;
    load.guessing = image.type == Binary;
    const Outcome outcome = LoadImageFile(whole, split);
    CloseHalves(load);
    return outcome;
}

// The halves of a regular file, read once on their own, judge each board's
// record; a stream cannot be read twice, so each of its bytes is written.
struct DeltaHalves {
    uint32_t offset;
    DeltaImage halves[2];
};

Status CollectDeltaByte(void* context, const ImageByte& byte)
{
    auto& delta = *static_cast<DeltaHalves*>(context);
    const HalfPlace at = PlaceOf(delta.offset, byte.imageAddress, byte.value, byte.source);
    AddDeltaImageByte(delta.halves[at.lane], at.byte.address, at.byte.value);
    return Status::Ok;
}

void JudgeRecords(const ImageFile& image, PairLoad& load)
{
    for (int lane : {EvenBoard, OddBoard}) {
        PairBoard& board = load.boards[lane];
        board.delta = DeltaLoad{};
        if (!HasKnownRecord(board.target.board)) continue;
        if (!IsRegularFile(image.fileName)) board.delta.trust = DeltaTrust::Stream;
    }
    if (!IsRegularFile(image.fileName)) return;
    DeltaHalves delta{load.offset, {EmptyDeltaImage(), EmptyDeltaImage()}};
    ImageSink sink;
    sink.context = &delta;
    sink.write = CollectDeltaByte;
    ImageFile whole = image;
    whole.method = All;
    load.guessing = image.type == Binary;
    LoadImageFile(whole, sink);
    for (int lane : {EvenBoard, OddBoard})
        TrustKnownRecord(load.boards[lane].target.board, delta.halves[lane], load.boards[lane].delta);
}

void SetUpBoards(PairLoad& load, const Plan& plan, StopCheck stopCheck)
{
    load.offset = static_cast<uint32_t>(plan.image.offset);
    for (int lane : {EvenBoard, OddBoard}) {
        load.boards[lane].lane = lane;
        // Its record opened here, once, rather than by the first byte in
        // each thread, where the two would race for the cleanup stack.
        load.boards[lane].target = {BoardOfLpt(plan.lpt + lane), plan.verify, stopCheck};
    }
}

}  // namespace

Worker::~Worker()
{
    if (thread.joinable()) thread.join();
}

Outcome StartPairLoad(PairLoad& load, const Plan& plan)
{
    // A board's own thread must not read keys: only a stop signal counts.
    SetUpBoards(load, plan, StopSignalBeforeByte);
    if (plan.delta) JudgeRecords(plan.image, load);
    for (PairBoard& board : load.boards) SetUpBoardChain(board, plan);
    // Each port's line holds its target through both halves.
    if (ChangesTheRom(plan))
        for (PairBoard& board : load.boards) HoldTarget(board.target.board);
    StartWorkers(load);
    return ReadAndSplit(plan.image, load);
}

void FinishPairBoard(PairLoad& load, int lane)
{
    if (load.workers[lane].thread.joinable())
        load.workers[lane].thread.join();
    else
        EndBoardPass(load.boards[lane]);
}

void EndPairLoad(PairLoad& load, const Plan& plan, bool loaded)
{
    const Board boards[] = {load.boards[0].target.board, load.boards[1].target.board};
    EndLoadOnBoards(plan, boards, loaded);
}

bool PairBoardHoldsHalf(const PairBoard& board, const Outcome& pass)
{
    return board.holds && pass.status == Status::Ok;
}
