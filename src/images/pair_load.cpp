// The file is read once, silently, by the ordinary loader and split into
// two halves, one per board, each handed to its board's own thread a chunk
// at a time while the reading goes on (a delta load waits for the halves
// whole: each board's record is judged by all of its half). Each half keeps
// the order of the file, and each byte is written and (with verify) read
// back before the next, so a board gets exactly the accesses that a single
// -e or -o load would give it, while the other board gets its own at the
// same time. What the options ask of a board beyond the load (a delta, a
// compare, a checksum, a map) is that board's alone.
#include "images/pair_load.h"

#include "images/hex_loader.h"
#include "images/hex_records.h"
#include "images/image_writer.h"
#include "images/pair_board.h"
#include "images/progress.h"
#include "images/stop_check.h"
#include "link/known_contents.h"
#include "platform/console/console.h"
#include "platform/console/console_mute.h"
#include "platform/files.h"
#include "platform/port_startup.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/ports.h"
#include "platform/threads.h"
#include "screen/disk_error.h"
#include "state/settings.h"

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int EvenBoard = 0;
constexpr int OddBoard = 1;
constexpr int BoardThreads = 2;
constexpr std::string_view CompleteText = "  Complete";

// How the file pass ended.
struct FilePass {
    bool opened = false;
    uint8_t code = 0;      // the open or read error
    bool refused = false;  // a hex or S-record line was refused
    std::string refusal;   // the text the loader refused it with
};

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
    bool opened = false;
    // The boards' threads start as the file opens and take each half a
    // chunk at a time while the rest is read. Not for a delta load, which
    // judges each board's record by all of its half, nor on a machine with
    // no CPU for the reading beside the two boards, where it would only
    // take time from one of them; but always for a stream, whose reading
    // may wait.
    bool streamed = false;
    std::vector<HalfByte> filling[2];  // the chunk being read for each board
    Worker workers[2];
};

void WorkOn(void* board) { WorkOnBoard(static_cast<PairBoard*>(board)); }

// With no thread for it, a board's pass runs in this thread once the
// reading is over.
void StartWorkers(PairLoadState& load)
{
    for (int lane : {EvenBoard, OddBoard})
        StartThreadWithoutSignals(load.workers[lane].thread, WorkOn, &load.boards[lane]);
}

void FinishBoard(PairLoadState& load, int lane)
{
    if (load.workers[lane].thread.joinable())
        load.workers[lane].thread.join();
    else
        WorkOnBoard(&load.boards[lane]);
}

void OpenedFile(void* context)
{
    auto& load = *static_cast<PairLoadState*>(context);
    const bool first = !load.opened;
    load.opened = true;
    if (load.streamed && first) StartWorkers(load);
}

// A half that is not streamed goes straight to its board's list: its
// thread starts once the reading is over.
void Collect(PairLoadState& load, uint32_t imageAddress, uint8_t value)
{
    const uint32_t place = imageAddress - load.offset;
    const HalfByte byte{static_cast<int32_t>(load.offset + place / 2), value};
    if (!load.streamed) {
        load.boards[place % 2].bytes.push_back(byte);
        return;
    }
    std::vector<HalfByte>& chunk = load.filling[place % 2];
    chunk.push_back(byte);
    if (chunk.size() == HalfChunkBytes) HandOver(load.boards[place % 2], chunk);
}

bool CollectByte(void* context, const ImageByte& byte)
{
    Collect(*static_cast<PairLoadState*>(context), byte.imageAddress, byte.value);
    return true;
}

unsigned CollectRun(void* context, const ImageRun& run)
{
    auto& load = *static_cast<PairLoadState*>(context);
    for (unsigned i = 0; i < run.count; ++i) Collect(load, run.imageAddress + i, run.values[i]);
    return run.count;
}

void CloseHalves(PairLoadState& load)
{
    for (int lane : {EvenBoard, OddBoard}) {
        if (!load.filling[lane].empty()) HandOver(load.boards[lane], load.filling[lane]);
        CloseQueue(load.boards[lane]);
    }
}

// The loaders write their own progress line; here the progress is the
// boards', so the loader's texts go to a muted console.
FilePass ReadFileQuietly(const std::string& fileName, PairLoadState& load)
{
    MutedConsole muted;
    MuteConsole(muted);
    const ImageWriter previous = CurrentImageWriter();
    const LoadMethod method = settings.loadMethod;
    UseImageWriter({OpenedFile, CollectByte, nullptr, &load, CollectRun});
    settings.loadMethod = All;  // the split takes the place of a lane
    FilePass pass;
    loadFailed = false;
    LoadByFileType(fileName, static_cast<int32_t>(load.offset), pass.code);
    CloseHalves(load);
    pass.opened = load.opened;
    pass.refused = loadFailed && pass.code == 0;
    if (pass.refused) pass.refusal = RefusalText();
    settings.loadMethod = method;
    UseImageWriter(previous);
    UnmuteConsole(muted);
    return pass;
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
BoardOutcome OutcomeOf(const PairBoard& board, const FilePass& pass)
{
    if (board.stopped || pass.code == LoadStopped) return {std::string(StoppedText)};
    // The port's own message follows at exit, as for a single load.
    if (board.portFailed) return {};
    if (!board.holds) return {std::string(WriteErrorText), true};
    if (pass.refused) return {pass.refusal, true};
    if (pass.code == 0) return {std::string(CompleteText)};
    const char* error = DiskErrorText(pass.code);
    return {error ? error : "", false, error != nullptr};
}

// The last line carries the load's closing bell, as a single load's does.
void ShowBoardOutcome(const PairBoard& board, const ProgressAt& at, const FilePass& pass, bool last)
{
    const BoardOutcome outcome = OutcomeOf(board, pass);
    textAttr &= static_cast<uint8_t>(~BlinkBit);
    GotoXY(at.x, at.y);
    WriteText(LoadingText);
    if (!outcome.diskError) WriteText(outcome.text);
    if (outcome.bell) Beep();
    if (last) Beep();
    if (outcome.diskError)
        ShowDiskError(pass.code);  // ends the line itself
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
std::string ReloadLine(const PairBoard& board, const FilePass& pass)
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
    WriteLine(NotInstalledText(lpt));
    WriteLine();
    return false;
}

void SetUpBoards(PairLoadState& load, int32_t offset, int lpt)
{
    load.offset = static_cast<uint32_t>(offset);
    for (int lane : {EvenBoard, OddBoard}) {
        load.boards[lane].lpt = lpt + lane;
        load.boards[lane].lane = lane;
        load.boards[lane].dataPort = BiosPrinterBase(lpt + lane);
        // Opened here, once, rather than by the first byte in each thread,
        // where the two would race for the cleanup stack.
        HasKnownRecord(load.boards[lane].dataPort);
    }
}

// A file that could not be opened: its message, on a watch's line for a
// reload.
bool ReportUnopened(const FilePass& pass, const std::string& reloadLead)
{
    if (reloadLead.empty()) {
        ShowDiskError(pass.code);
        WriteLine();
        return false;
    }
    const char* error = DiskErrorText(pass.code);
    WriteLine(reloadLead + Trimmed(error ? error : ""));
    return false;
}

// The progress line of each board until its thread is done: the even one
// first, then the odd one, which has meanwhile been at work too.
void ShowBoardsAtWork(PairLoadState& load, const FilePass& pass)
{
    WriteLine();
    for (int lane : {EvenBoard, OddBoard}) {
        const ProgressAt at = ShowBoardProgress(load.boards[lane]);
        FinishBoard(load, lane);
        ShowBoardOutcome(load.boards[lane], at, pass, lane == OddBoard);
    }
    WriteLine();
}

bool BoardHoldsHalf(const PairBoard& board, const FilePass& pass)
{
    return board.holds && pass.code == 0 && !pass.refused && !PortFailed(board.dataPort);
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

bool LoadPair(const std::string& fileName, int32_t offset, int lpt, const PairOptions& options)
{
    if (!PairPortsReady(lpt)) return false;

    PairLoadState load;
    SetUpBoards(load, offset, lpt);
    PairBoard& even = load.boards[EvenBoard];
    PairBoard& odd = load.boards[OddBoard];
    const HalfWork work{settings.verify != 0, options.compare, options.checksum};
    even.work = odd.work = &work;
    load.streamed = !options.delta && (UsableCpus() > BoardThreads || !IsRegularFile(fileName));
    const FilePass pass = ReadFileQuietly(fileName, load);
    const bool reload = !options.reloadLead.empty();
    if (!pass.opened) return ReportUnopened(pass, options.reloadLead);

    // What was read before a refused line or a read error is written, as a
    // single load would have written it. A reload of a watch shows nothing
    // of its progress: each board gets one line once both are done.
    MutedConsole muted;
    if (reload) MuteConsole(muted);
    if (options.delta) {
        PrepareBoardDelta(even);
        PrepareBoardDelta(odd);
    }
    if (!load.streamed) StartWorkers(load);
    ShowBoardsAtWork(load, pass);
    if (reload) {
        UnmuteConsole(muted);
        WriteLine(options.reloadLead + ReloadLine(even, pass));
        WriteLine(options.reloadLead + ReloadLine(odd, pass));
    }
    const bool countsShown = options.delta && !reload;
    const bool evenReport = ShowBoardReport(even, work, countsShown, options.map);
    const bool oddReport = ShowBoardReport(odd, work, countsShown, options.map);
    return BoardHoldsHalf(even, pass) && BoardHoldsHalf(odd, pass) && evenReport && oddReport;
}
