// The file is read once, silently, by the ordinary loader into two lists,
// one per board; only then do the boards see any traffic. Each list keeps
// the order of the file, and each byte is written and (with verify) read
// back before the next, so a board gets exactly the accesses that a single
// -e or -o load would give it, while the other board gets its own at the
// same time from a second thread.
#include "images/pair_load.h"

#include "images/binary.h"
#include "images/delta_load.h"
#include "images/hex_loader.h"
#include "images/hex_records.h"
#include "images/image_map.h"
#include "images/image_writer.h"
#include "images/progress.h"
#include "images/stop_check.h"
#include "link/known_contents.h"
#include "link/link.h"
#include "platform/console/console.h"
#include "platform/machine.h"
#include "platform/ports/ports.h"
#include "screen/boxes.h"
#include "screen/disk_error.h"
#include "state/settings.h"

#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int LastLpt = 3;
constexpr int EvenBoard = 0;
constexpr int OddBoard = 1;
constexpr std::string_view CompleteText = "  Complete";
constexpr const char* LaneLabel[] = {"even:", "odd: "};
constexpr const char* Indent = "  ";

struct HalfByte {
    int32_t address;
    uint8_t value;
};

struct PairBoard {
    int lpt = 0;
    uint16_t dataPort = 0;
    std::vector<HalfByte> bytes;  // in the order of the file
    std::size_t done = 0;         // bytes the board holds: written (and read back) or known
    bool holds = false;           // every byte of the half is done
    bool stopped = false;         // Ctrl+C or a kill ended it between two bytes
    DeltaLoad delta;              // NoRecord unless a delta load trusts the record
};

// How the file pass ended.
struct FilePass {
    bool opened = false;
    uint8_t code = 0;      // the open or read error
    bool refused = false;  // a hex or S-record line was refused
    std::string refusal;   // the text the loader refused it with
};

struct PairLoadState {
    PairBoard boards[2];
    uint32_t offset = 0;
    bool opened = false;
};

void OpenedFile(void* context) { static_cast<PairLoadState*>(context)->opened = true; }

bool CollectByte(void* context, const ImageByte& byte)
{
    auto& load = *static_cast<PairLoadState*>(context);
    const uint32_t place = byte.imageAddress - load.offset;
    load.boards[place % 2].bytes.push_back({static_cast<int32_t>(load.offset + place / 2), byte.value});
    return true;
}

// The loaders write their own progress line; here the progress is the
// boards', so the screen and cursor are put back as they were.
FilePass ReadFileQuietly(const std::string& fileName, PairLoadState& load)
{
    ScreenImage screen;
    SaveScreen(screen);
    const int x = WhereX(), y = WhereY();
    const uint8_t attribute = textAttr;
    const ConsoleDevice* device = CurrentConsoleDevice();
    const ImageWriter previous = CurrentImageWriter();
    const LoadMethod method = settings.loadMethod;

    UseConsoleDevice(nullptr);
    UseImageWriter({OpenedFile, CollectByte, nullptr, &load});
    settings.loadMethod = All;  // the split takes the place of a lane
    FilePass pass;
    loadFailed = false;
    if (settings.fileType == Binary)
        LoadBinary(fileName, static_cast<int32_t>(load.offset), pass.code);
    else if (settings.fileType == IntelHex)
        LoadIntelHex(fileName, static_cast<int32_t>(load.offset), pass.code);
    else
        LoadMotorolaS(fileName, static_cast<int32_t>(load.offset), pass.code);
    pass.opened = load.opened;
    pass.refused = loadFailed && pass.code == 0;
    if (pass.refused) pass.refusal = RefusalText();

    settings.loadMethod = method;
    UseImageWriter(previous);
    UseConsoleDevice(device);
    RestoreScreen(screen);
    GotoXY(x, y);
    textAttr = attribute;
    return pass;
}

// The one place where a byte goes to its board. A byte that a trusted
// record says the board holds is passed over, as a single delta load does.
void WriteHalf(PairBoard* board, bool verify)
{
    // Counted here and stored once: the two boards' records sit side by side,
    // and a count bumped per byte in both threads would share a cache line.
    const uint16_t port = board->dataPort;
    const DeltaLoad& delta = board->delta;
    std::size_t done = 0;
    uint32_t handed = 0, written = 0;
    for (const HalfByte& byte : board->bytes) {
        if (StopSignal() != 0) {
            board->stopped = true;
            break;
        }
        ++handed;
        if (!DeltaPassesOver(delta, port, byte.address, byte.value)) {
            ++written;
            LinkWriteByte(port, byte.address, byte.value);
            if (verify && LinkReadByte(port, byte.address) != byte.value) break;
        }
        ++done;
    }
    board->done = done;
    board->holds = done == board->bytes.size();
    board->delta.total = handed;
    board->delta.written = written;
}

// "LPT1 even:", "LPT2 odd: ": the two labels are as wide, so that what
// follows them lines up.
std::string BoardLabel(const PairBoard& board, int lane)
{
    return "LPT" + std::to_string(board.lpt) + " " + LaneLabel[lane];
}

// Each board's record is judged by its own half, before either is written,
// and a board that is not trusted says so before the progress lines.
void PrepareDelta(PairBoard& board, int lane)
{
    DeltaImage half = EmptyDeltaImage();
    for (const HalfByte& byte : board.bytes) AddDeltaImageByte(half, byte.address, byte.value);
    TrustKnownRecord(board.dataPort, half, board.delta);
    if (board.delta.trust != DeltaTrust::Trusted)
        WriteLine(Indent + BoardLabel(board, lane) + " " + DeltaTrustText(board.delta));
}

// The map is made from what the board took: the bytes done, and the one that
// did not read back.
void ShowBoardMap(const PairBoard& board)
{
    ClearImageMap();
    for (std::size_t i = 0; i < board.done; ++i) MapImageByte(board.bytes[i].address, false);
    if (!board.holds && !board.stopped) MapImageByte(board.bytes[board.done].address, true);
    ShowImageMap();
}

void ShowBoardReport(const PairBoard& board, int lane, const PairOptions& options)
{
    std::string line = Indent + BoardLabel(board, lane);
    if (options.delta) line += " " + DeltaCountText(board.delta);
    while (line.back() == ' ') line.pop_back();
    WriteLine(line);
    if (options.map) ShowBoardMap(board);
}

struct ProgressAt {
    int x, y;
};

ProgressAt ShowBoardProgress(const PairBoard& board, int lane)
{
    WriteText(" " + BoardLabel(board, lane));
    const ProgressAt at{WhereX(), WhereY()};
    textAttr |= BlinkBit;
    WriteText(LoadingText);
    return at;
}

// The last line carries the load's closing bell, as a single load's does.
void ShowBoardOutcome(const PairBoard& board, const ProgressAt& at, const FilePass& pass, bool last)
{
    textAttr &= static_cast<uint8_t>(~BlinkBit);
    GotoXY(at.x, at.y);
    WriteText(LoadingText);
    if (board.stopped) {
        WriteText(StoppedText);
    } else if (!board.holds) {
        WriteText(WriteErrorText);
        Beep();
    } else if (pass.refused) {
        WriteText(pass.refusal);
        Beep();
    } else if (pass.code == 0) {
        WriteText(CompleteText);
    }
    if (last) Beep();
    if (board.holds && pass.code != 0)
        ShowDiskError(pass.code);  // ends the line itself
    else
        WriteLine();
}

bool PortInstalled(int lpt)
{
    if (BiosPrinterBase(lpt) != 0) return true;
    WriteLine(NotInstalledText(lpt));
    WriteLine();
    return false;
}

bool BoardHoldsHalf(const PairBoard& board, const FilePass& pass)
{
    return board.holds && pass.code == 0 && !pass.refused && !PortFailed(board.dataPort);
}

}  // namespace

bool LoadPair(const std::string& fileName, int32_t offset, int lpt, const PairOptions& options)
{
    if (lpt >= LastLpt) {
        WriteLine(" No printer port after LPT" + std::to_string(lpt) + " for the odd bytes");
        WriteLine();
        return false;
    }
    if (!PortInstalled(lpt) || !PortInstalled(lpt + 1)) return false;

    PairLoadState load;
    load.offset = static_cast<uint32_t>(offset);
    for (int lane : {EvenBoard, OddBoard}) {
        load.boards[lane].lpt = lpt + lane;
        load.boards[lane].dataPort = BiosPrinterBase(lpt + lane);
    }
    const FilePass pass = ReadFileQuietly(fileName, load);
    if (!pass.opened) {
        ShowDiskError(pass.code);
        WriteLine();
        return false;
    }

    // What was read before a refused line or a read error is written, as a
    // single load would have written it.
    const bool verify = settings.verify != 0;
    PairBoard& even = load.boards[EvenBoard];
    PairBoard& odd = load.boards[OddBoard];
    if (options.delta) {
        PrepareDelta(even, EvenBoard);
        PrepareDelta(odd, OddBoard);
    }
    WriteLine();
    const ProgressAt evenAt = ShowBoardProgress(even, EvenBoard);
    // Each port's known-contents record is opened here, once, rather than by
    // the first byte in each thread, where the two would race for the
    // cleanup stack.
    HasKnownRecord(even.dataPort);
    HasKnownRecord(odd.dataPort);
    std::thread oddWriter;
    try {
        oddWriter = std::thread(WriteHalf, &odd, verify);
    } catch (const std::system_error&) {
        // No second thread: the odd half follows the even one.
    }
    WriteHalf(&even, verify);
    ShowBoardOutcome(even, evenAt, pass, false);
    const ProgressAt oddAt = ShowBoardProgress(odd, OddBoard);
    if (oddWriter.joinable())
        oddWriter.join();
    else
        WriteHalf(&odd, verify);
    ShowBoardOutcome(odd, oddAt, pass, true);
    WriteLine();
    if (options.delta || options.map) {
        ShowBoardReport(even, EvenBoard, options);
        ShowBoardReport(odd, OddBoard, options);
    }
    return BoardHoldsHalf(even, pass) && BoardHoldsHalf(odd, pass);
}
