// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/read_board.h"

#include "link/known_contents.h"
#include "platform/files.h"
#include "platform/threads.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// These index the boards, passes and workers, and are also the lane ImageAddressOf adds to a
// doubled address, so their values decide the byte order of the image.
constexpr int EvenBoard = 0;
constexpr int OddBoard = 1;
// While both boards of a pair are read, how often the progress is renewed.
constexpr auto ProgressPoll = 50ms;

// While a pass runs, another thread may look only at done and abandon, which are atomic. The bytes
// and the outcome are plain data, read once the pass is over.
struct BoardPass {
    const ReadJob* job = nullptr;
    int lane = 0;
    std::vector<uint8_t> bytes;      // with a pair: the board's half, whole
    std::atomic<uint64_t> done{0};   // bytes read so far
    const std::atomic<bool>* abandon = nullptr;  // the other board ended the work
    ReadOutcome outcome;
};

// Both ends count, so 0 to 1FFFFh is 20000h bytes. The end must not lie below the start: a
// negative difference would turn into a huge unsigned size.
uint64_t RangeBytes(const ReadJob& job) { return static_cast<uint64_t>(job.end - job.start) + 1; }

// One byte, twice with a stable read; false when the work ends at it.
bool ReadOne(const ReadJob& job, const Board& board, int32_t address, uint8_t& value, ReadOutcome& outcome)
{
    // Asked before each byte, so a stop takes effect before the board is touched again.
    if (const Status stop = job.stopCheck(); stop != Status::Ok) {
        outcome.status = stop;
        return false;
    }
    if (const Status status = LinkReadByte(board, address, value); status != Status::Ok) {
        outcome.status = status;
        return false;
    }
    if (!job.twice) return true;
    uint8_t again = 0;
    if (const Status status = LinkReadByte(board, address, again); status != Status::Ok) {
        outcome.status = status;
        return false;
    }
    if (again == value) return true;
    outcome.status = Status::VerifyDifference;
    outcome.unstableAt = address;
    outcome.first = value;
    outcome.second = again;
    return false;
}

// A single board: a block at a time to the sink as it is read.
ReadOutcome ReadSingle(const ReadJob& job, const ReadSink& sink)
{
    ReadOutcome outcome;
    const uint64_t total = RangeBytes(job);
    uint8_t block[FileBlockSize];
    int32_t address = job.start;
    while (address <= job.end) {
        const int32_t blockStart = address;
        std::size_t count = 0;
        while (count < FileBlockSize && address <= job.end) {
            // A failure in the middle of a block drops what was read of it: the sink gets only
            // blocks read to their end, and bytes counts only those it accepted.
            if (!ReadOne(job, job.boards[EvenBoard], address, block[count], outcome)) return outcome;
            ++count;
            ++address;
        }
        if (const Status status = sink.take(sink.context, ImageAddressOf(job, blockStart, EvenBoard), block, count);
            status != Status::Ok) {
            outcome.status = status;
            return outcome;
        }
        outcome.bytes += count;
        if (sink.progress) sink.progress(sink.context, outcome.bytes, total);
    }
    return outcome;
}

// A board of a pair: its whole half, in its own thread when it has one.
void ReadHalf(void* context)
{
    auto& pass = *static_cast<BoardPass*>(context);
    const ReadJob& job = *pass.job;
    // Sized once before the first read, so that each byte has its place at address - start and
    // nothing moves while the pass runs.
    pass.bytes.resize(RangeBytes(job));
    for (int32_t address = job.start; address <= job.end; ++address) {
        // LoadStopped marks a half that was told to give up, which lets ReadPair tell it from the
        // board whose own failure ended the work.
        if (pass.abandon->load(std::memory_order_relaxed)) {
            pass.outcome.status = Status::LoadStopped;
            return;
        }
        if (!ReadOne(job, job.boards[pass.lane], address, pass.bytes[address - job.start], pass.outcome)) return;
        // A separate load and store is enough because this thread alone writes the count. Relaxed
        // order will do, as the count only feeds the progress display and no data is read on the
        // strength of it.
        pass.done.store(pass.done.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
}

struct HalfWorker {
    BoardPass* pass = nullptr;
    std::atomic<bool>* abandon = nullptr;
    std::atomic<bool> finished{false};
};

void ReadHalfAndSay(void* context)
{
    auto& worker = *static_cast<HalfWorker*>(context);
    ReadHalf(worker.pass);
    // The first board to fail ends the other one's pass too.
    if (worker.pass->outcome.status != Status::Ok) worker.abandon->store(true);
    // Stored last, after the outcome and the abandon flag, since ReadPair stops waiting as soon as
    // it sees both workers finished.
    worker.finished.store(true);
}

// Called from the thread that runs ReadPair and not from the workers' own, so the sink's callbacks
// need no locking.
void ShowPairProgress(const ReadSink& sink, const BoardPass (&passes)[2], uint64_t total)
{
    if (!sink.progress) return;
    const uint64_t done = passes[EvenBoard].done.load(std::memory_order_relaxed) +
                          passes[OddBoard].done.load(std::memory_order_relaxed);
    sink.progress(sink.context, done, total);
}

// Both halves whole, then the image they make, a block at a time.
ReadOutcome HandOverPair(const ReadJob& job, const BoardPass (&passes)[2], const ReadSink& sink)
{
    ReadOutcome outcome;
    const uint64_t half = RangeBytes(job);
    uint8_t block[FileBlockSize];
    // k counts byte pairs and moves on only in the inner loop, so the block's address is worked
    // out before that loop. With a start of 10h and k at 2, the block begins at image address 24h.
    for (uint64_t k = 0; k < half;) {
        const uint32_t blockStart = ImageAddressOf(job, job.start + static_cast<int32_t>(k), EvenBoard);
        std::size_t count = 0;
        // Room for two bytes is needed each time, so a pair is never split between blocks.
        // FileBlockSize must be at least 2, or k would stand still.
        for (; count + 1 < FileBlockSize && k < half; ++k) {
            block[count++] = passes[EvenBoard].bytes[k];
            block[count++] = passes[OddBoard].bytes[k];
        }
        if (const Status status = sink.take(sink.context, blockStart, block, count); status != Status::Ok) {
            outcome.status = status;
            return outcome;
        }
        outcome.bytes += count;
    }
    return outcome;
}

ReadOutcome ReadPair(const ReadJob& job, const ReadSink& sink)
{
    std::atomic<bool> abandon{false};
    BoardPass passes[2];
    HalfWorker workers[2];
    std::thread threads[2];
    // Everything is linked up before either thread starts, because the workers hold pointers to
    // these locals. For the same reason both threads are joined before any return below.
    for (int lane : {EvenBoard, OddBoard}) {
        passes[lane].job = &job;
        passes[lane].lane = lane;
        passes[lane].abandon = &abandon;
        workers[lane].pass = &passes[lane];
        workers[lane].abandon = &abandon;
    }
    // When no thread can be started, the half is read right here. The result is the same, but no
    // progress is shown until that half is done.
    for (int lane : {EvenBoard, OddBoard})
        if (!StartWorkerThread(threads[lane], ReadHalfAndSay, &workers[lane], lane, 2)) ReadHalfAndSay(&workers[lane]);
    const uint64_t total = 2 * RangeBytes(job);
    while (!workers[EvenBoard].finished.load() || !workers[OddBoard].finished.load()) {
        ShowPairProgress(sink, passes, total);
        std::this_thread::sleep_for(ProgressPoll);
    }
    // A half read on this thread has nothing to join. After the joins the passes' plain fields can
    // be read freely.
    for (std::thread& thread : threads)
        if (thread.joinable()) thread.join();
    // Once more after the wait, since the last bytes may have been read after the loop's latest
    // look; a full read thus ends at done equal to total.
    ShowPairProgress(sink, passes, total);
    // The board that failed first; the other one was only told to stop.
    for (int lane : {EvenBoard, OddBoard}) {
        // Looked at in lane order, so if both boards ended for reasons of their own, the even
        // board's is given.
        ReadOutcome outcome = passes[lane].outcome;
        if (outcome.status == Status::Ok || outcome.status == Status::LoadStopped) continue;
        outcome.lane = lane;
        return outcome;
    }
    // Only LoadStopped can be left here, as when the stop check ended the work. Even one
    // unfinished half keeps the image from the sink, so a pair hands over nothing unless both were
    // read whole.
    for (int lane : {EvenBoard, OddBoard})
        if (passes[lane].outcome.status != Status::Ok) return passes[lane].outcome;
    return HandOverPair(job, passes, sink);
}

}  // namespace

// For a pair, board address 10h is image address 20h on the even board and 21h on the odd one. A
// single board ignores the lane.
uint32_t ImageAddressOf(const ReadJob& job, int32_t address, int lane)
{
    const uint32_t at = static_cast<uint32_t>(address);
    return job.pair ? 2 * at + static_cast<uint32_t>(lane) : at;
}

ReadOutcome ReadBoard(const ReadJob& job, const ReadSink& sink)
{
    ReadOutcome outcome = job.pair ? ReadPair(job, sink) : ReadSingle(job, sink);
    // The lane says which board of a pair was unstable, so the other one keeps its record.
    // ReadSingle leaves it at 0, which is its only board.
    if (outcome.status == Status::VerifyDifference) ForgetKnownContents(job.boards[outcome.lane]);
    return outcome;
}
