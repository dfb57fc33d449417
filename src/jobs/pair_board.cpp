// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/pair_board.h"

#include <algorithm>

namespace {

// Bytes of one chunk through the board's chain; false when the pass ends
// (a stop, a byte not taken). Counted here and stored once a chunk, so
// that the loop touches nothing the other threads read.
bool PassChunk(PairBoard& board, const std::vector<HalfByte>& chunk)
{
    std::size_t handed = 0, done = 0;
    Status status = Status::Ok;
    for (const HalfByte& byte : chunk) {
        if ((status = StopSignalBeforeByte()) != Status::Ok) {
            if (board.plan->map && !board.plan->compare) MapStopAt(board.chain.map, byte.address);
            break;
        }
        ++handed;
        status = SinkWrite(board.sink, {byte.address, static_cast<uint32_t>(byte.address), byte.value, byte.source});
        if (status != Status::Ok) break;
        ++done;
    }
    board.handed += handed;
    board.done += done;
    board.status = status;
    return status == Status::Ok;
}

// The next chunk once the reading has handed one over; false when the
// queue is closed and empty.
bool TakeChunk(PairBoard& board, std::vector<HalfByte>& chunk)
{
    {
        std::unique_lock<std::mutex> hold(board.queue.lock);
        board.queue.handed.wait(hold, [&] { return !board.queue.chunks.empty() || board.queue.closed; });
        if (board.queue.chunks.empty()) return false;
        chunk = std::move(board.queue.chunks.front());
        board.queue.chunks.pop_front();
    }
    board.queue.taken.notify_one();
    return true;
}

// The reading may go on for the other board: what it hands this one now is
// dropped.
void EndQueue(PairBoard& board)
{
    {
        const std::lock_guard<std::mutex> hold(board.queue.lock);
        board.queue.ended = true;
        board.queue.chunks.clear();
    }
    board.queue.taken.notify_one();
}

}  // namespace

void SetUpBoardChain(PairBoard& board, const Plan& plan)
{
    board.plan = &plan;
    board.sink = BuildChain(board.chain, plan, board.target, board.delta, ChainBytes::Half);
}

void HandOver(PairBoard& board, std::vector<HalfByte>& chunk)
{
    if (!board.threaded) {
        if (board.status == Status::Ok) PassChunk(board, chunk);
        chunk.clear();
        return;
    }
    {
        std::unique_lock<std::mutex> hold(board.queue.lock);
        board.queue.taken.wait(hold, [&] { return board.queue.chunks.size() < MaxChunksQueued || board.queue.ended; });
        if (!board.queue.ended) board.queue.chunks.push_back(std::move(chunk));
    }
    board.queue.handed.notify_one();
    chunk.clear();
}

void CloseQueue(PairBoard& board)
{
    {
        const std::lock_guard<std::mutex> hold(board.queue.lock);
        board.queue.closed = true;
    }
    board.queue.handed.notify_one();
}

void WorkOnBoard(PairBoard* board)
{
    std::vector<HalfByte> chunk;
    while (TakeChunk(*board, chunk)) {
        if (!PassChunk(*board, chunk)) {
            EndQueue(*board);
            break;
        }
    }
    EndBoardPass(*board);
}

void EndBoardPass(PairBoard& board)
{
    board.status = FittedStatus(board.chain.fit, board.status);
    board.holds = board.status == Status::Ok;
    const EpromRange range = ChecksumRange(board.chain.checksum);
    if (board.plan->checksum && range.type) board.range = ReadEpromRange(board.target.board, range);
}
