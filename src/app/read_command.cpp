// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the board into a file from the command line. The arguments are
// judged before any port is opened; the bytes go to a temporary file that
// takes the name only once the whole range was read, so a stop of any kind
// leaves an earlier file as it was.
#include "app/read_command.h"

#include "app/command_line.h"
#include "images/image_writer.h"
#include "jobs/pair_load.h"
#include "jobs/progress.h"
#include "jobs/read_board.h"
#include "platform/console/console.h"
#include "platform/console/line_output.h"
#include "platform/files.h"
#include "platform/port_startup.h"
#include "platform/ports/ports.h"
#include "platform/replacing_file.h"
#include "platform/signals.h"
#include "screen/disk_error.h"
#include "screen/hex_text.h"
#include "state/settings.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr int ExitRead = 0;
constexpr int ExitNotRead = 1;
constexpr uint32_t DefaultEnd = 0x1FFFF;   // the largest EPROM type, 27010
constexpr uint32_t BoardTop = 0x3FFFF;     // the 18 address lines the link drives
constexpr uint32_t MaxFiveDigits = 0xFFFFF;
constexpr std::string_view ReadingText = " Reading...";
constexpr std::string_view CompleteText = "  Complete";
// A real port reads 128 KB in about half a minute; four notes a second
// show that it moves.
constexpr auto NoteInterval = std::chrono::milliseconds(250);
constexpr uint64_t WholeRange = 100;
constexpr std::string_view BoardFileForm = "board file ";  // the form of a simulated board

struct ReadCommand {
    std::string fileName;
    uint32_t start = 0;
    uint32_t end = DefaultEnd;
    int addresses = 0;  // how many were given
    FileType type = Binary;
    int lpt = 1;
    bool pair = false;
    bool twice = false;
};

// The parse gives why the arguments make no read, for one line on standard
// error; empty when they make one.
using Refusal = std::string;

bool ApplyReadOption(char letter, ReadCommand& command)
{
    switch (letter) {
    case 'b': case 'B': command.type = Binary; return true;
    case 'h': case 'H': command.type = IntelHex; return true;
    case 's': case 'S': command.type = MotorolaS; return true;
    case 'p': case 'P': command.pair = true; return true;
    case 'v': case 'V': command.twice = true; return true;
    case '1': case '2': case '3': command.lpt = letter - '0'; return true;
    default: return false;
    }
}

// A start or an end in the notations toolchains write (0x1F00, 1F00h,
// $1F00); whatever else it is, a mistyped file name most often, is refused.
Refusal ApplyAddress(const std::string& argument, ReadCommand& command)
{
    if (command.addresses == 2) return Refusal("'" + argument + "' after start and end: -r FILE [start] [end]");
    const std::string which = command.addresses == 0 ? "start" : "end";
    std::string digits;
    if (!HexDigitsOf(argument, digits)) return Refusal(which + " '" + argument + "' is not a hexadecimal number");
    uint32_t value = 0;
    // Five digits show as an address does; more are quoted as typed.
    const bool fits = ParseHexArgument(argument, value) && value <= MaxFiveDigits;
    if (!fits || value > BoardTop)
        return Refusal(which + " " + (fits ? HexNumberText(value, 5) : "'" + argument + "'") + " is above " +
                       HexNumberText(BoardTop, 5));
    (command.addresses++ == 0 ? command.start : command.end) = value;
    return {};
}

Refusal ApplyReadArgument(const std::string& argument, ReadCommand& command)
{
    // Only the letter after the "-" counts, as in a load; a read writes a
    // file, so a letter it does not know is refused rather than passed over.
    if (argument.size() >= 2 && argument[0] == '-') {
        if (ApplyReadOption(argument[1], command)) return {};
        return Refusal(argument + " is not an option of -r (it takes -b, -h, -s, -p, -v, -1, -2, -3)");
    }
    return ApplyAddress(argument, command);
}

Refusal ParseRead(const std::vector<std::string>& arguments, ReadCommand& command)
{
    if (arguments.size() < 2 || arguments[1].empty())
        return Refusal("-r needs a file name: -r FILE [start] [end] [options]");
    command.fileName = arguments[1];
    for (std::size_t i = 2; i < arguments.size(); ++i)
        if (Refusal refusal = ApplyReadArgument(arguments[i], command); !refusal.empty()) return refusal;
    if (command.start > command.end)
        return Refusal("start " + HexNumberText(command.start, 5) + " is above end " + HexNumberText(command.end, 5));
    return {};
}

// The output file and the format of its text; the progress note.
struct ReadOutput {
    ReplacingFile file;
    ImageWriter writer;
    ProgressMark mark{};
    bool noted = false;
    std::chrono::steady_clock::time_point lastNote{};
};

Status WriteText(ReadOutput& output, const std::string& text)
{
    if (text.empty()) return Status::Ok;
    return StatusOfCode(WriteReplacing(output.file, text.data(), text.size()));
}

Status TakeBytes(void* context, uint32_t address, const uint8_t* data, std::size_t count)
{
    auto& output = *static_cast<ReadOutput*>(context);
    return WriteText(output, ImageWriterBytes(output.writer, address, data, count));
}

void NoteProgress(void* context, uint64_t done, uint64_t total)
{
    auto& output = *static_cast<ReadOutput*>(context);
    ConsoleTick();
    const auto now = std::chrono::steady_clock::now();
    if (output.noted && now - output.lastNote < NoteInterval) return;
    output.noted = true;
    output.lastNote = now;
    char note[8];
    std::snprintf(note, sizeof note, " %u%%", static_cast<unsigned>(done * WholeRange / total));
    ShowLineNote(note);
}

ProgressMark ShowReading()
{
    textAttr |= BlinkBit;
    WriteChar(LineFeed);
    WriteChar(CarriageReturn);
    ::WriteText(ReadingText);
    return {WhereX() - static_cast<int>(ReadingText.size()), WhereY()};
}

std::string PortsText(const ReadCommand& command)
{
    const std::string first = "LPT" + std::to_string(command.lpt);
    return command.pair ? first + " and LPT" + std::to_string(command.lpt + 1) : first;
}

std::string UnstableText(const ReadCommand& command, const ReadOutcome& outcome)
{
    const std::string lead = command.pair ? "LPT" + std::to_string(command.lpt + outcome.lane) + ": " : "";
    return lead + "Unstable read at " + HexNumberText(static_cast<uint32_t>(outcome.unstableAt), 5) + ": " +
           HexNumberText(outcome.first, 2) + " then " + HexNumberText(outcome.second, 2);
}

// What the earlier file, if any, became.
void ShowFileKept(const ReadCommand& command, const ReadOutput& output)
{
    if (output.file.temporary.empty()) return;  // standard output or a device: written as it went
    WriteLine("  " + command.fileName + (output.file.earlier ? " is left as it was" : " was not written"));
}

// The closing texts; true when the file holds the whole range.
bool ShowReadEnd(const ReadCommand& command, ReadOutput& output, const ReadOutcome& outcome)
{
    ReturnToProgress(output.mark);
    ::WriteText(ReadingText);
    Beep();
    Status status = outcome.status;
    if (status == Status::Ok) {
        status = WriteText(output, EndImageWriter(output.writer));
        if (status == Status::Ok) status = StatusOfCode(FinishReplacing(output.file));
    }
    if (status == Status::Ok) {
        WriteLine(CompleteText);
        const uint64_t bytes = (uint64_t{command.end} - command.start + 1) * (command.pair ? 2 : 1);
        WriteLine(std::to_string(bytes) + " bytes read from " + PortsText(command) + ", " +
                  HexNumberText(command.start, 5) + "-" + HexNumberText(command.end, 5));
        WriteLine();
        return true;
    }
    if (status == Status::LoadStopped) {
        WriteLine(StoppedText);
    } else if (status == Status::VerifyDifference) {
        WriteLine();
        WriteLine(UnstableText(command, outcome));
    } else if (status == Status::PortStopped || status == Status::NotInstalled) {
        WriteLine();  // the port's own message follows at exit
    } else {
        ShowDiskError(CodeOf(status));
    }
    ShowFileKept(command, output);
    AbandonReplacing(output.file);
    WriteLine();
    return false;
}

bool PortsReady(const ReadCommand& command)
{
    if (command.pair) return PairPortsReady(command.lpt);
    if (BoardOfLpt(command.lpt).dataPort != 0) return true;
    WriteLine(NotInstalledText(command.lpt));
    WriteLine();
    return false;
}

ReadJob JobOf(const ReadCommand& command)
{
    ReadJob job;
    job.boards[0] = BoardOfLpt(command.lpt);
    if (command.pair) job.boards[1] = BoardOfLpt(command.lpt + 1);
    job.pair = command.pair;
    job.start = static_cast<int32_t>(command.start);
    job.end = static_cast<int32_t>(command.end);
    job.twice = command.twice;
    job.stopCheck = StopSignalBeforeByte;
    return job;
}

bool AnyPortFailed(const ReadJob& job)
{
    return PortFailed(job.boards[0].dataPort) || (job.pair && PortFailed(job.boards[1].dataPort));
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The LPT whose simulated board keeps its RAM in the file at name, 0 for
// none: renamed over, that file would be the board no more.
int BoardKeptIn(const std::string& name)
{
    const std::string path = ResolveFileName(name);
    for (int lpt = 1; lpt <= PortCount; ++lpt) {
        const char* form = PortFormOf(lpt);
        const std::string_view text = form ? form : "";
        if (text.starts_with(BoardFileForm) && SameFile(path, std::string(text.substr(BoardFileForm.size()))))
            return lpt;
    }
    return 0;
}

int Read(const ReadCommand& command)
{
    ReadOutput output;
    if (const uint8_t code = BeginReplacing(output.file, command.fileName); code != 0) {
        ShowDiskError(code);
        WriteLine();
        return ExitNotRead;
    }
    const ReadJob job = JobOf(command);
    const uint32_t highest = ImageAddressOf(job, job.end, command.pair ? 1 : 0);
    Status status = WriteText(output, StartImageWriter(output.writer, command.type, highest));
    // Ctrl+C or a kill ends the read between two bytes, and the program
    // then, by the same signal, once the line says " Stopped".
    DeferStopSignals();
    output.mark = ShowReading();
    ReadOutcome outcome;
    outcome.status = status;
    if (status == Status::Ok) outcome = ReadBoard(job, {&output, TakeBytes, NoteProgress});
    // Bytes read after a port stopped answering never came from the board.
    if (outcome.status == Status::Ok && AnyPortFailed(job)) outcome.status = Status::PortStopped;
    const bool whole = ShowReadEnd(command, output, outcome);
    EndStopDeferral();
    return whole ? ExitRead : ExitNotRead;
}

}  // namespace

bool AsksForRead(const std::vector<std::string>& arguments)
{
    return !arguments.empty() && arguments[0] == ReadArgument;
}

bool ReadArgumentsValid(const std::vector<std::string>& arguments)
{
    ReadCommand command;
    return ParseRead(arguments, command).empty();
}

int RunReadCommand(const std::vector<std::string>& arguments)
{
    if (!AsksForRead(arguments)) return ExitNotRead;
    if (arguments.size() >= 2 && arguments[1] == StandardOutputName)
        UseLineConsoleOnStandardError();
    else
        UseLineConsole();
    return ReadOnConsole(arguments);
}

int ReadOnConsole(const std::vector<std::string>& arguments)
{
    ReadCommand command;
    if (const Refusal refusal = ParseRead(arguments, command); !refusal.empty()) {
        std::fprintf(stderr, "%s: %s\n", CommandName().c_str(), refusal.c_str());
        return ExitNotRead;
    }
    if (const int lpt = BoardKeptIn(command.fileName); lpt != 0) {
        std::fprintf(stderr, "%s: %s is LPT%d's board file; nothing is read\n", CommandName().c_str(),
                     command.fileName.c_str(), lpt);
        return ExitNotRead;
    }
    // The trace is written all through the read: replaced, it would be lost.
    if (IsProgramOwnFile(command.fileName)) {
        std::fprintf(stderr, "%s: %s is the port trace; nothing is read\n", CommandName().c_str(),
                     command.fileName.c_str());
        return ExitNotRead;
    }
    NoteDefaultBoard(command.lpt);
    WriteLine();
    ShowBanner();
    if (!PortsReady(command)) return ExitNotRead;
    return Read(command);
}
