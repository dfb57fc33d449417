#include "images/pair_board.h"

#include "images/checksum.h"
#include "images/image_map.h"
#include "images/stop_check.h"
#include "link/link.h"
#include "platform/console/console.h"
#include "platform/ports/ports.h"
#include "platform/signals.h"

#include <algorithm>

namespace {

constexpr const char* LaneLabel[] = {"even:", "odd: "};
constexpr const char* Indent = "  ";

// Bytes [from, end) of the half. A byte that a trusted record says the board
// holds is passed over, as a single delta load does. False when the pass
// ends before the half does.
bool WriteHalf(PairBoard& board, std::size_t from, bool verify)
{
    // Counted here and stored once a chunk, so that the loop touches nothing
    // the other threads read.
    const uint16_t port = board.dataPort;
    const DeltaLoad& delta = board.delta;
    std::size_t handed = 0, done = 0;
    uint32_t written = 0;
    bool going = true;
    for (std::size_t i = from; i < board.bytes.size(); ++i) {
        const HalfByte byte = board.bytes[i];
        if (StopSignal() != 0) {
            board.stopped = true;
            going = false;
            break;
        }
        ++handed;
        if (!DeltaPassesOver(delta, port, byte.address, byte.value)) {
            ++written;
            LinkWriteByte(port, byte.address, byte.value);
            const bool same = !verify || LinkReadByte(port, byte.address) == byte.value;
            // A byte sent after the port stopped answering never arrived,
            // whatever a read-back says.
            if (PortFailed(port)) {
                board.portFailed = true;
                going = false;
                break;
            }
            if (!same) {
                board.failed = true;
                going = false;
                break;
            }
        }
        ++done;
    }
    board.handed += handed;
    board.done += done;
    board.delta.total += static_cast<uint32_t>(handed);
    board.delta.written += written;
    return going;
}

bool CompareHalf(PairBoard& board, std::size_t from)
{
    std::size_t done = 0;
    bool going = true;
    for (std::size_t i = from; i < board.bytes.size(); ++i) {
        if (StopSignal() != 0) {
            board.stopped = true;
            going = false;
            break;
        }
        CompareBoardByte(board.dataPort, board.bytes[i].address, board.bytes[i].value, board.compare);
        if (PortFailed(board.dataPort)) {
            board.portFailed = true;
            going = false;
            break;
        }
        ++done;
    }
    board.handed += done;
    board.done += done;
    return going;
}

// The next chunk onto the end of bytes, once the reading has handed one
// over; false when the queue is closed and empty.
bool TakeChunk(PairBoard& board)
{
    std::vector<HalfByte> chunk;
    {
        std::unique_lock<std::mutex> hold(board.queue.lock);
        board.queue.handed.wait(hold, [&] { return !board.queue.chunks.empty() || board.queue.closed; });
        if (board.queue.chunks.empty()) return false;
        chunk = std::move(board.queue.chunks.front());
        board.queue.chunks.pop_front();
    }
    board.bytes.insert(board.bytes.end(), chunk.begin(), chunk.end());
    return true;
}

// The highest board address the pass reached, as the checksum of a single
// load notes it.
void NoteHighest(PairBoard& board)
{
    board.highest = 0;
    for (std::size_t i = 0; i < board.handed; ++i)
        board.highest = std::max(board.highest, board.bytes[i].address & LinkAddressMask);
    board.reachedAny = board.handed > 0;
}

// The map is made from what the board took: the bytes done, and the one that
// did not read back. A compare wrote nothing.
void ShowBoardMap(const PairBoard& board, bool compared)
{
    ClearImageMap();
    const std::size_t mapped = compared ? 0 : board.done;
    for (std::size_t i = 0; i < mapped; ++i) MapImageByte(board.bytes[i].address, false);
    if (!compared && board.failed) MapImageByte(board.bytes[board.done].address, true);
    ShowImageMap();
}

}  // namespace

std::string BoardLabel(const PairBoard& board) { return "LPT" + std::to_string(board.lpt) + " " + LaneLabel[board.lane]; }

void HandOver(PairBoard& board, std::vector<HalfByte>& chunk)
{
    {
        const std::lock_guard<std::mutex> hold(board.queue.lock);
        board.queue.chunks.push_back(std::move(chunk));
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

void PrepareBoardDelta(PairBoard& board)
{
    DeltaImage half = EmptyDeltaImage();
    for (const HalfByte& byte : board.bytes) AddDeltaImageByte(half, byte.address, byte.value);
    TrustKnownRecord(board.dataPort, half, board.delta);
    if (board.delta.trust != DeltaTrust::Trusted) WriteLine(Indent + BoardLabel(board) + " " + DeltaTrustText(board.delta));
}

void WorkOnBoard(PairBoard* board)
{
    const HalfWork* work = board->work;
    // The bytes collected before the thread began come first.
    std::size_t from = 0;
    for (;;) {
        const bool going = work->compare ? CompareHalf(*board, from) : WriteHalf(*board, from, work->verify);
        from = board->bytes.size();
        if (!going || !TakeChunk(*board)) break;
    }
    board->holds = !board->failed && !board->stopped && !board->portFailed;
    NoteHighest(*board);
    const EpromRange range = ChecksumRange(board->reachedAny, board->highest);
    if (work->checksum && range.type) board->range = ReadEpromRange(board->dataPort, range);
}

bool ShowBoardReport(const PairBoard& board, const HalfWork& work, bool delta, bool map)
{
    const std::string lead = " " + BoardLabel(board);
    bool passed = true;
    // In the order a single load gives them.
    if (work.checksum) passed = ReportChecksumOf(board.reachedAny, board.highest, board.range, lead) && passed;
    if (work.compare) passed = ReportCompareTally(board.compare, lead, !board.holds) && passed;
    if (delta || map) {
        std::string line = Indent + BoardLabel(board);
        if (delta) line += " " + DeltaCountText(board.delta);
        while (line.back() == ' ') line.pop_back();
        WriteLine(line);
    }
    if (map) ShowBoardMap(board, work.compare);
    return passed;
}
