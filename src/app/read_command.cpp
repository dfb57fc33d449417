// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the board into a file from the command line. The arguments are
// judged before any port is opened; the bytes go to a temporary file that
// takes the name only once the whole range was read, so a stop of any kind
// leaves an earlier file as it was.
#include "app/read_command.h"

#include "app/command_line.h"
#include "app/load_report.h"
#include "images/image_writer.h"
#include "jobs/read_board.h"
#include "link/board_tag.h"
#include "tools/progress.h"
#include "platform/console/console.h"
#include "platform/console/line_output.h"
#include "platform/files.h"
#include "platform/known_store.h"
#include "platform/messages.h"
#include "platform/port_startup.h"
#include "platform/ports/ports.h"
#include "platform/replacing_file.h"
#include "platform/signals.h"
#include "screen/disk_error.h"
#include "screen/hex_text.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr int ExitRead = 0;
constexpr int ExitNotRead = 1;
constexpr uint32_t BoardTop = 0x3FFFF;     // the 18 address lines the link drives
constexpr std::size_t AddressDigits = 5;
constexpr std::string_view ReadingText = " Reading...";
constexpr std::string_view CompleteText = "  Complete";
// A real port reads 128 KB in about half a minute; four notes a second
// show that it moves.
constexpr auto NoteInterval = std::chrono::milliseconds(250);
constexpr uint64_t WholeRange = 100;
constexpr std::string_view BoardFileForm = "board file ";  // the form of a simulated board

// The parse gives why the arguments make no read, for one line on standard
// error; empty when they make one.
using Refusal = std::string;

bool ApplyReadOption(char letter, Plan& plan)
{
    switch (letter) {
    case 'b': case 'B': plan.image.type = Binary; return true;
    case 'h': case 'H': plan.image.type = IntelHex; return true;
    case 's': case 'S': plan.image.type = MotorolaS; return true;
    case 'p': case 'P': plan.pair = true; return true;
    case 'v': case 'V': plan.verify = true; return true;  // each byte read twice
    case '1': case '2': case '3': plan.lpt = letter - '0'; return true;
    default: return false;
    }
}

// The value of hex digits that fit in five (leading zeros aside), or false.
bool FiveDigitValue(const std::string& digits, uint32_t& value)
{
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        value = 0;
        return true;
    }
    if (digits.size() - first > AddressDigits) return false;
    value = static_cast<uint32_t>(std::stoul(digits.substr(first), nullptr, 16));
    return true;
}

// A start or an end in the notations toolchains write (0x1F00, 1F00h,
// $1F00); whatever else it is, a mistyped file name most often, is refused.
Refusal ApplyAddress(const std::string& argument, ReadRange& range)
{
    if (range.given == 2) return Refusal("'" + argument + "' after start and end: -r FILE [start] [end]");
    const std::string which = range.given == 0 ? "start" : "end";
    std::string digits;
    if (!HexDigitsOf(argument, digits)) return Refusal(which + " '" + argument + "' is not a hexadecimal number");
    uint32_t value = 0;
    // Five digits show as an address does; more are quoted as typed.
    const bool fits = FiveDigitValue(digits, value);
    if (!fits || value > BoardTop)
        return Refusal(which + " " + (fits ? HexNumberText(value, 5) : "'" + argument + "'") + " is above " +
                       HexNumberText(BoardTop, 5));
    (range.given++ == 0 ? range.start : range.end) = value;
    return {};
}

Refusal ApplyReadArgument(const std::string& argument, Plan& plan)
{
    // Only the letter after the "-" counts, as in a load; a read writes a
    // file, so a letter it does not know is refused rather than passed over.
    if (argument.size() >= 2 && argument[0] == '-') {
        if (ApplyReadOption(argument[1], plan)) return {};
        return Refusal(argument + " is not an option of -r (it takes -b, -h, -s, -p, -v, -1, -2, -3)");
    }
    return ApplyAddress(argument, plan.range);
}

Refusal ParseRead(const std::vector<std::string>& arguments, Plan& plan)
{
    plan.read = true;
    if (arguments.size() < 2 || arguments[1].empty())
        return Refusal("-r needs a file name: -r FILE [start] [end] [options]");
    plan.image.fileName = arguments[1];
    for (std::size_t i = 2; i < arguments.size(); ++i)
        if (Refusal refusal = ApplyReadArgument(arguments[i], plan); !refusal.empty()) return refusal;
    if (plan.range.start > plan.range.end)
        return Refusal("start " + HexNumberText(plan.range.start, 5) + " is above end " +
                       HexNumberText(plan.range.end, 5));
    return {};
}

// With no end typed, a board set for an EPROM type is read to that type's
// end: what its target sees (of a pair, the smaller type's). Known only once
// the ports are open.
Refusal FitRangeToType(Plan& plan)
{
    if (plan.range.given == 2) return {};
    const EpromType* type = nullptr;
    for (int lpt = plan.lpt; lpt <= plan.lpt + (plan.pair ? 1 : 0); ++lpt)
        if (const EpromType* own = EpromTypeOf(BoardOfLpt(lpt)); own && (!type || own->size < type->size))
            type = own;
    if (!type) return {};
    plan.range.end = type->size - 1;
    if (plan.range.start <= plan.range.end) return {};
    return Refusal("start " + HexNumberText(plan.range.start, 5) + " is above end " +
                   HexNumberText(plan.range.end, 5) + ", the last address of a " + type->name);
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

std::string PortsText(const Plan& plan)
{
    const std::string first = "LPT" + std::to_string(plan.lpt);
    return plan.pair ? first + " and LPT" + std::to_string(plan.lpt + 1) : first;
}

std::string UnstableText(const Plan& plan, const ReadOutcome& outcome)
{
    const std::string lead = plan.pair ? "LPT" + std::to_string(plan.lpt + outcome.lane) + ": " : "";
    return lead + "Unstable read at " + HexNumberText(static_cast<uint32_t>(outcome.unstableAt), 5) + ": " +
           HexNumberText(outcome.first, 2) + " then " + HexNumberText(outcome.second, 2);
}

// What the earlier file, if any, became.
void ShowFileKept(const Plan& plan, const ReadOutput& output)
{
    if (output.file.temporary.empty()) return;  // standard output or a device: written as it went
    WriteLine("  " + plan.image.fileName + (output.file.earlier ? " is left as it was" : " was not written"));
}

// The closing texts; true when the file holds the whole range.
bool ShowReadEnd(const Plan& plan, ReadOutput& output, const ReadOutcome& outcome)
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
        const uint64_t bytes = (uint64_t{plan.range.end} - plan.range.start + 1) * (plan.pair ? 2 : 1);
        WriteLine(std::to_string(bytes) + " bytes read from " + PortsText(plan) + ", " +
                  HexNumberText(plan.range.start, 5) + "-" + HexNumberText(plan.range.end, 5));
        // Bytes there that no image put: what ties the record to the board.
        if (plan.range.end >= BoardTagAddress && plan.range.start < BoardTagAddress + BoardTagBytes)
            WriteLine(HexNumberText(BoardTagAddress, 5) + "-" + HexNumberText(BoardTagAddress + BoardTagBytes - 1, 5) +
                      " holds the program's tag of the board, not an image's bytes");
        WriteLine();
        return true;
    }
    if (status == Status::LoadStopped) {
        WriteLine(StoppedText);
    } else if (status == Status::VerifyDifference) {
        WriteLine();
        WriteLine(UnstableText(plan, outcome));
    } else if (status == Status::PortStopped || status == Status::NotInstalled) {
        WriteLine();  // the port's own message follows at exit
    } else {
        ShowDiskError(CodeOf(status));
    }
    ShowFileKept(plan, output);
    AbandonReplacing(output.file);
    WriteLine();
    return false;
}

ReadJob JobOf(const Plan& plan)
{
    ReadJob job;
    job.boards[0] = BoardOfLpt(plan.lpt);
    if (plan.pair) job.boards[1] = BoardOfLpt(plan.lpt + 1);
    job.pair = plan.pair;
    job.start = static_cast<int32_t>(plan.range.start);
    job.end = static_cast<int32_t>(plan.range.end);
    job.twice = plan.verify;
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

int Read(const Plan& plan)
{
    ReadOutput output;
    if (const uint8_t code = BeginReplacing(output.file, plan.image.fileName); code != 0) {
        ShowDiskError(code);
        WriteLine();
        return ExitNotRead;
    }
    const ReadJob job = JobOf(plan);
    const uint32_t highest = ImageAddressOf(job, job.end, plan.pair ? 1 : 0);
    Status status = WriteText(output, StartImageWriter(output.writer, plan.image.type, highest));
    // Ctrl+C or a kill ends the read between two bytes, and the program
    // then, by the same signal, once the line says " Stopped".
    DeferStopSignals();
    output.mark = ShowReading();
    ReadOutcome outcome;
    outcome.status = status;
    if (status == Status::Ok) outcome = ReadBoard(job, {&output, TakeBytes, NoteProgress});
    // Bytes read after a port stopped answering never came from the board.
    if (outcome.status == Status::Ok && AnyPortFailed(job)) outcome.status = Status::PortStopped;
    const bool whole = ShowReadEnd(plan, output, outcome);
    EndStopDeferral();
    return whole ? ExitRead : ExitNotRead;
}

}  // namespace

bool AsksForRead(const std::vector<std::string>& arguments)
{
    return !arguments.empty() && arguments[0] == ReadArgument;
}

ReadRequest ParseReadRequest(const std::vector<std::string>& arguments)
{
    ReadRequest request;
    request.refusal = ParseRead(arguments, request.plan);
    return request;
}

int RunReadCommand(const ReadRequest& request)
{
    if (request.plan.image.fileName == StandardOutputName)
        UseLineConsoleOnStandardError();
    else
        UseLineConsole();
    return ReadOnConsole(request);
}

int ReadOnConsole(const ReadRequest& request)
{
    if (!request.refusal.empty()) {
        SayError(request.refusal);
        return ExitNotRead;
    }
    const Plan& plan = request.plan;
    const std::string& fileName = plan.image.fileName;
    if (const int lpt = BoardKeptIn(fileName); lpt != 0) {
        SayError(fileName + " is LPT" + std::to_string(lpt) + "'s board file; nothing is read");
        return ExitNotRead;
    }
    // The trace is written all through the read: replaced, it would be lost.
    if (IsProgramOwnFile(fileName)) {
        SayError(fileName + " is the port trace; nothing is read");
        return ExitNotRead;
    }
    // So would the record, which the read itself writes into.
    if (IsKnownRecordFile(ResolveFileName(fileName))) {
        SayError(fileName + " is the record of what a board holds; nothing is read");
        return ExitNotRead;
    }
    NoteDefaultBoard(plan.lpt);
    WriteLine();
    ShowBanner();
    if (!BoardsReady(plan)) return ExitNotRead;
    Plan fitted = plan;
    if (const Refusal refusal = FitRangeToType(fitted); !refusal.empty()) {
        SayError(refusal);
        return ExitNotRead;
    }
    return Read(fitted);
}
