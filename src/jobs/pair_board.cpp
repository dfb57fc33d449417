#include "jobs/pair_board.h"

#include "platform/console/console.h"
#include "platform/messages.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* LaneLabel[] = {"even:", "odd: "};
constexpr const char* Indent = "  ";

// Bytes of one chunk through the board's chain; false when the pass ends
// (a stop, a byte not taken). Counted here and stored once a chunk, so
// that the loop touches nothing the other threads read.
bool PassChunk(PairBoard& board, const std::vector<HalfByte>& chunk)
{
    std::size_t handed = 0, done = 0;
    Status status = Status::Ok;
    for (const HalfByte& byte : chunk) {
        if ((status = StopSignalBeforeByte()) != Status::Ok) break;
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

void SetUpBoardChain(PairBoard& board, const HalfWork& work)
{
    board.work = &work;
    board.writer = {board.board, work.verify, StopSignalBeforeByte, {}};
    board.compare = {board.board, {}, StopSignalBeforeByte};
    ImageSink sink = work.compare ? CompareSink(board.compare) : BoardSink(board.writer);
    if (work.delta) sink = PassingOverKnown(board.deltaWriter, board.delta, board.board, !work.compare, sink);
    // A compare writes nothing, so its map stays empty.
    if (work.map && !work.compare) sink = Mapping(board.map, sink);
    if (work.checksum) sink = NotingHighest(board.checksum, sink);
    board.sink = CheckingPlacement(board.placement, 0, work.lines, sink);
    board.placement.meantWords = "half addresses";
}

std::string BoardLabel(const PairBoard& board)
{
    return "LPT" + std::to_string(board.board.lpt) + " " + LaneLabel[board.lane];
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

void ShowBoardTrust(const PairBoard& board)
{
    if (board.delta.trust != DeltaTrust::Trusted)
        WriteLine(Indent + BoardLabel(board) + " " + DeltaTrustText(board.delta));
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
    board.holds = board.status == Status::Ok;
    const EpromRange range = ChecksumRange(board.checksum.wrote, board.checksum.highest);
    if (board.work->checksum && range.type) board.range = ReadEpromRange(board.board, range);
}

bool ShowBoardReport(const PairBoard& board, bool delta)
{
    const HalfWork& work = *board.work;
    const std::string lead = " " + BoardLabel(board);
    bool passed = true;
    // In the order a single load gives them.
    if (work.checksum)
        passed = ReportChecksumOf(board.checksum.wrote, board.checksum.highest, board.range, lead) && passed;
    if (work.compare) passed = ReportCompareTally(board.compare.tally, lead, !board.holds) && passed;
    if (delta || work.map) {
        std::string line = Indent + BoardLabel(board);
        if (delta) line += " " + DeltaCountText(board.delta);
        while (line.back() == ' ') line.pop_back();
        WriteLine(line);
    }
    if (work.map) ShowImageMap(board.map);
    return passed;
}

void ReportBoardLanding(const PairBoard& board, const std::string& fileName)
{
    const char* lane = board.lane == 0 ? "even" : "odd";
    const std::string lead =
        ProgramName() + ": " + fileName + ": LPT" + std::to_string(board.board.lpt) + " " + lane + ": ";
    std::fflush(stdout);
    if (board.status == Status::AddressConflict)
        std::fprintf(stderr, "%s%s\n", lead.c_str(), ConflictWords(board.placement).c_str());
    else if (board.status == Status::VerifyDifference)
        std::fprintf(stderr, "%s%s\n", lead.c_str(), VerifyMissWords(board.writer.miss).c_str());
    ReportPlacement(board.placement, lead);
}
