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

#include "jobs/pair_board.h"
#include "jobs/progress.h"
#include "link/known_contents.h"
#include "platform/console/console.h"
#include "platform/console/console_mute.h"
#include "platform/console/line_output.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/port_startup.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/ports.h"
#include "platform/signals.h"
#include "platform/threads.h"
#include "screen/disk_error.h"

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int EvenBoard = 0;
constexpr int OddBoard = 1;
constexpr std::string_view CompleteText = "  Complete";

// A board's thread, joined before the load ends whichever way it ends.
struct Worker {
    std::thread thread;
    ~Worker()
    {
        if (thread.joinable()) thread.join();
    }
};

struct PairLoadState {
    PairBoard boards[2];
    uint32_t offset = 0;
    std::vector<HalfByte> filling[2];  // the chunk being read for each board
    bool guessing = false;             // a binary file: head keeps its first bytes
    uint8_t head[GuessBytes] = {};
    std::size_t headCount = 0;
    Worker workers[2];                 // declared last: joined first
};

void WorkOn(void* board) { WorkOnBoard(static_cast<PairBoard*>(board)); }

// With no thread for it, a board's pass runs in this thread as the chunks
// come.
void StartWorkers(PairLoadState& load)
{
    for (int lane : {EvenBoard, OddBoard})
        load.boards[lane].threaded =
            StartThreadWithoutSignals(load.workers[lane].thread, WorkOn, &load.boards[lane]);
}

void FinishBoard(PairLoadState& load, int lane)
{
    if (load.workers[lane].thread.joinable())
        load.workers[lane].thread.join();
    else
        EndBoardPass(load.boards[lane]);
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

void Collect(PairLoadState& load, uint32_t imageAddress, uint8_t value, uint32_t source)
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
    Collect(*static_cast<PairLoadState*>(context), byte.imageAddress, byte.value, byte.source);
    return Status::Ok;
}

RunTaken CollectRun(void* context, const ImageRun& run)
{
    if (StopSignal() != 0) return {0, Status::LoadStopped};
    auto& load = *static_cast<PairLoadState*>(context);
    for (unsigned i = 0; i < run.count; ++i) Collect(load, run.imageAddress + i, run.values[i], RunByte(run, i).source);
    return {run.count, Status::Ok};
}

bool StopSignalled(void*) { return StopSignal() != 0; }

void CloseHalves(PairLoadState& load)
{
    for (int lane : {EvenBoard, OddBoard}) {
        if (!load.filling[lane].empty()) HandOver(load.boards[lane], load.filling[lane]);
        CloseQueue(load.boards[lane]);
    }
}

// The whole image, split, to the boards' passes; the loader is given no lane
// (the split takes its place).
Outcome ReadAndSplit(const ImageFile& image, PairLoadState& load)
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

void JudgeRecords(const ImageFile& image, PairLoadState& load)
{
    for (int lane : {EvenBoard, OddBoard}) {
        PairBoard& board = load.boards[lane];
        board.delta = DeltaLoad{};
        if (!HasKnownRecord(board.board)) continue;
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
        TrustKnownRecord(load.boards[lane].board, delta.halves[lane], load.boards[lane].delta);
}

struct ProgressAt {
    int x, y;
};

ProgressAt ShowBoardProgress(const PairBoard& board)
{
    WriteText(" " + BoardLabel(board));
    const ProgressAt at{WhereX(), WhereY()};
    textAttr |= BlinkBit;
    WriteText(LoadingText);
    return at;
}

// What a board's line ends in: a disk error (the file could not be read to
// its end) is the screen's own message, shown only when the board holds
// what was read.
struct BoardOutcome {
    std::string text;
    bool bell = false;
    bool diskError = false;
};

// A stop that came while the file was read ends both boards' passes there,
// even one that had already written all it was given.
BoardOutcome OutcomeOf(const PairBoard& board, const Outcome& pass)
{
    if (board.status == Status::LoadStopped || pass.status == Status::LoadStopped) return {std::string(StoppedText)};
    // The port's own message follows at exit, as for a single load.
    if (board.status == Status::PortStopped) return {};
    if (board.status == Status::AddressConflict) {
        Outcome conflict{Status::AddressConflict, board.placement.lines ? board.placement.conflict.source : 0};
        return {RefusalText(conflict), true};
    }
    if (!board.holds) return {std::string(WriteErrorText), true};
    if (const std::string refusal = RefusalText(pass); !refusal.empty()) return {refusal, true};
    if (pass.status == Status::Ok) return {std::string(CompleteText)};
    const char* error = DiskErrorText(CodeOf(pass.status));
    return {error ? error : "", false, error != nullptr};
}

// The last line carries the load's closing bell, as a single load's does.
void ShowBoardOutcome(const PairBoard& board, const ProgressAt& at, const Outcome& pass, bool last)
{
    const BoardOutcome outcome = OutcomeOf(board, pass);
    textAttr &= static_cast<uint8_t>(~BlinkBit);
    GotoXY(at.x, at.y);
    WriteText(LoadingText);
    if (!outcome.diskError) WriteText(outcome.text);
    if (outcome.bell) Beep();
    if (last) Beep();
    if (outcome.diskError)
        ShowDiskError(CodeOf(pass.status));  // ends the line itself
    else
        WriteLine();
}

std::string Trimmed(std::string text)
{
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// A watch's line for a board: "LPT1 even: 12 of 1024 bytes written, 34
// checked: Complete", and why every byte was written when it was.
std::string ReloadLine(const PairBoard& board, const Outcome& pass)
{
    std::string line = BoardLabel(board) + " ";
    // A file that gave no bytes has nothing to count.
    if (board.delta.total > 0) {
        line += DeltaCountText(board.delta);
        if (board.delta.trust != DeltaTrust::Trusted) line += " (" + DeltaTrustWords(board.delta) + ")";
        line += ": ";
    }
    return line + Trimmed(OutcomeOf(board, pass).text);
}

bool PortInstalled(int lpt)
{
    if (BiosPrinterBase(lpt) != 0) return true;
    // A port that start-up could not use has had its reason on stderr.
    if (!PortTroubleTold(lpt)) WriteLine(NotInstalledText(lpt));
    WriteLine();
    return false;
}

void SetUpBoards(PairLoadState& load, int32_t offset, int lpt)
{
    load.offset = static_cast<uint32_t>(offset);
    for (int lane : {EvenBoard, OddBoard}) {
        load.boards[lane].lane = lane;
        // Its record opened here, once, rather than by the first byte in
        // each thread, where the two would race for the cleanup stack.
        load.boards[lane].board = BoardOfLpt(lpt + lane);
    }
}

// A file that could not be opened: its message, on a watch's line for a
// reload.
void ReportUnopened(const Outcome& pass, const std::string& reloadLead)
{
    if (reloadLead.empty()) {
        ShowDiskError(CodeOf(pass.status));
        WriteLine();
        return;
    }
    const char* error = DiskErrorText(CodeOf(pass.status));
    WriteLogLine(reloadLead + Trimmed(error ? error : ""));
}

// The progress line of each board until its thread is done: the even one
// first, then the odd one, which has meanwhile been at work too.
void ShowBoardsAtWork(PairLoadState& load, const Outcome& pass)
{
    WriteLine();
    for (int lane : {EvenBoard, OddBoard}) {
        const ProgressAt at = ShowBoardProgress(load.boards[lane]);
        FinishBoard(load, lane);
        ShowBoardOutcome(load.boards[lane], at, pass, lane == OddBoard);
    }
    WriteLine();
}

bool BoardHoldsHalf(const PairBoard& board, const Outcome& pass)
{
    return board.holds && pass.status == Status::Ok;
}

}  // namespace

bool PairPortsReady(int lpt)
{
    if (lpt >= PortCount) {
        WriteLine(" No printer port after LPT" + std::to_string(lpt) + " for the odd bytes");
        WriteLine();
        return false;
    }
    return PortInstalled(lpt) && PortInstalled(lpt + 1);
}

bool LoadPair(const ImageFile& image, int lpt, const PairOptions& options)
{
    if (!PairPortsReady(lpt)) return false;

    PairLoadState load;
    SetUpBoards(load, image.offset, lpt);
    PairBoard& even = load.boards[EvenBoard];
    PairBoard& odd = load.boards[OddBoard];
    const HalfWork work{options.verify, options.compare, options.checksum, options.delta, options.map,
                        TextFileType(image.type)};
    const bool reload = !options.reloadLead.empty();
    if (options.delta) JudgeRecords(image, load);
    for (PairBoard& board : load.boards) SetUpBoardChain(board, work);
    StartWorkers(load);
    const Outcome pass = ReadAndSplit(image, load);
    if (!pass.opened) {
        ReportUnopened(pass, options.reloadLead);
        ReportFileFailure(pass, image.fileName);
        return false;
    }

    // What was read before a refused line or a read error is written, as a
    // single load would have written it. A reload of a watch shows nothing
    // of its progress: each board gets one line once both are done.
    MutedConsole muted;
    if (reload) MuteConsole(muted);
    if (options.delta) {
        ShowBoardTrust(even);
        ShowBoardTrust(odd);
    }
    ShowBoardsAtWork(load, pass);
    if (reload) {
        UnmuteConsole(muted);
        WriteLogLine(options.reloadLead + ReloadLine(even, pass));
        WriteLogLine(options.reloadLead + ReloadLine(odd, pass));
    }
    const bool countsShown = options.delta && !reload;
    const bool evenReport = ShowBoardReport(even, countsShown);
    const bool oddReport = ShowBoardReport(odd, countsShown);
    ReportFileFailure(pass, image.fileName);
    ReportFormatGuess(load.head, load.headCount, ProgramName() + ": " + image.fileName + ": ");
    ReportMissingEnd(pass, image.fileName);
    ReportBoardLanding(even, image.fileName);
    ReportBoardLanding(odd, image.fileName);
    return BoardHoldsHalf(even, pass) && BoardHoldsHalf(odd, pass) && evenReport && oddReport &&
           !PortFailed(even.board.dataPort) && !PortFailed(odd.board.dataPort);
}
