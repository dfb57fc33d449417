// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/load_report.h"

#include "link/target_reset.h"
#include "tools/progress.h"
#include "platform/console/console.h"
#include "platform/crc32.h"
#include "platform/messages.h"
#include "platform/port_startup.h"
#include "platform/ports/ports.h"
#include "screen/disk_error.h"

#include <cstdio>

namespace {

// Carries out one load according to a Plan and tells the user how it went. LoadOnce has
// LoadThroughChain fill a LoadReport, and the reporting functions then turn that report into text
// without touching the board's bytes again. Console lines go out through WriteLine and WriteText,
// while messages tied to a file name go through SayFileError. A load without texts returns its
// report unspoken, so its caller has to do the telling. LoadOnce does not look at the ports
// itself; BoardsReady does that and has to be asked beforehand.
constexpr const char* Indent = "  ";
constexpr int ExitLoaded = 0;
constexpr int ExitNotLoaded = 1;

// What a binary load's caller writes after its progress line; a hex load's
// texts are its own, but for a disk error. The target's line follows the
// closing one.
void ShowOutcome(const Plan& plan, const Outcome& outcome, const Board& board)
{
    const Status status = outcome.status;
    if (plan.image.type != Binary) {
        // Three cases stay silent here: a refusal that has its own words, a success and a stop.
        // Whatever remains is a failure to open or read the file.
        if (RefusalText(outcome).empty() && status != Status::Ok && !Stopped(status)) ShowDiskError(CodeOf(status));
        ShowTargetRunning(plan, board);
        return;
    }
    if (status == Status::AddressConflict || status == Status::BeyondEprom) {
        WriteText(Indent + RefusalText(outcome));
        Beep();
    } else if (status == Status::VerifyDifference) {
        WriteText(WriteErrorText);
        Beep();
    } else if (status == Status::Ok) {
        WriteLine("  Complete");
        ShowTargetRunning(plan, board);
    } else if (Stopped(status)) {
        WriteLine();  // " Stopped" stands on the line; a port's failure follows at exit
    } else {
        ShowDiskError(CodeOf(status));
    }
    WriteLine();
}

// A compare's own line tells what it found; only a file that could not be
// opened or read has its message here.
void ShowCompareOutcome(const Outcome& outcome)
{
    const Status status = outcome.status;
    if (RefusalText(outcome).empty() && status != Status::Ok && !Stopped(status)) ShowDiskError(CodeOf(status));
}

std::string PortWords(int lpt, const char* what) { return "printer port LPT" + std::to_string(lpt) + " " + what; }

// What went wrong, in a few words a build log can hold.
std::string FailureWords(const Plan& plan, const LoadReport& report)
{
    const Outcome& outcome = report.outcome;
    switch (outcome.status) {
    case Status::VerifyDifference: return VerifyMissWords(report.miss);
    case Status::AddressConflict: return ConflictWords(report.placement);
    case Status::BeyondEprom: return BeyondEpromWords(report.fit, report.placement.lines);
    case Status::PortStopped: return PortWords(plan.lpt, "stopped answering");
    case Status::NotInstalled: return PortWords(plan.lpt, "not installed");
    default: return FileFailureWords(outcome);
    }
}

// Has the shape ChainCover calls for, a plain function with an untyped context. The cast is
// unchecked, so the context paired with it must be a LoadProgress that lives until the load has
// ended.
ImageSink CoverWithProgress(void* context, const ImageSink& chain)
{
    return ShowingProgress(*static_cast<LoadProgress*>(context), chain);
}

void WriteDifferences(const CompareTally& tally)
{
    WriteLine("   Address  Board  Image");
    // Bounded twice: tally.differing counts every difference, but rows are read from tally.first
    // only up to ShownDifferences.
    for (long i = 0; i < tally.differing && i < ShownDifferences; ++i) {
        const CompareDifference& difference = tally.first[i];
        char text[32];
        // Address 1FFFFh makes a row of 23 characters, 24 with the terminator, and even an
        // eight-digit address fits in the 32. The spacing puts the figures under the heading
        // above, so change the two together.
        std::snprintf(text, sizeof text, "   %05Xh    %02Xh    %02Xh", static_cast<unsigned>(difference.address),
                      difference.board, difference.image);
        WriteLine(text);
    }
    if (tally.differing > ShownDifferences) WriteLine("   (the first " + std::to_string(ShownDifferences) + " shown)");
}

// A port the machine does not have is never driven: the link would clock
// into whatever answers at I/O address 0. Start-up has said why when the
// port was named and could not be had, and calling it not installed as
// well would contradict that.
bool PortReady(int lpt, const std::string& fileName)
{
    if (BiosPrinterBase(lpt) != 0) return true;
    // When the trouble was already told, only the blank line is written, and the result is false
    // all the same.
    const bool told = PortTroubleTold(lpt);
    if (!told) WriteLine(NotInstalledText(lpt));
    WriteLine();
    if (!told) SayFileError(fileName, PortWords(lpt, "not installed"));
    return false;
}

}  // namespace

LoadReport LoadOnce(const Plan& plan, const BoardTarget& target, bool texts)
{
    LoadReport report;
    if (plan.delta) {
        // Has to come before the load, because the chain is handed this report with its delta
        // already prepared.
        PrepareDeltaLoad(plan.image, target.board, report.delta);
        if (texts && report.delta.trust != DeltaTrust::Trusted) WriteLine(Indent + DeltaTrustText(report.delta));
    }
    LoadProgress progress;
    // Set before the load starts, since the progress line is drawn while the bytes pass.
    if (plan.compare) progress.text = ComparingText;
    // The cover points at the local progress, which outlives this call. Without texts an empty
    // cover is passed and no progress is attached.
    LoadThroughChain(plan, target, report, texts ? ChainCover{CoverWithProgress, &progress} : ChainCover{});
    if (!texts) return report;
    if (plan.compare) {
        EndCompareProgress(progress, report.outcome);
        ShowCompareOutcome(report.outcome);
    } else {
        EndProgress(progress, plan.image.type, report.outcome);
        ShowOutcome(plan, report.outcome, target.board);
    }
    // The counts line is asked for only on a delta load; on any other, report.delta was never
    // prepared.
    ShowLoadReports(plan, report, plan.delta);
    return report;
}

int ExitStatusOf(const Plan& plan, const LoadReport& report)
{
    return LoadSucceeded(plan, report) ? ExitLoaded : ExitNotLoaded;
}

// At most one of the first two messages appears: a failed load gives its reason, and only a
// successful one can be said to have given no bytes. The missing end record and the placement
// lines are judged separately and may follow either.
void ReportLanding(const Plan& plan, const LoadReport& report)
{
    const std::string& fileName = plan.image.fileName;
    if (report.outcome.status != Status::Ok)
        SayFileError(fileName, FailureWords(plan, report));
    else if (report.placement.placed == 0)
        SayFileError(fileName, "the file gave no bytes; nothing was written");
    ReportMissingEnd(report.outcome, fileName);
    ReportPlacement(report.placement, fileName, "");
    if (ChangesTheRom(plan)) TellTargetHeld(BoardOfLpt(plan.lpt), "the board does not hold " + fileName);
}

// Three things must hold: the plan changes the ROM, the board has a reset line, and the target is
// not still held.
void ShowTargetRunning(const Plan& plan, const Board& board)
{
    if (ChangesTheRom(plan) && HasResetLine(board) && !TargetHeld(board)) WriteLine(" Target running");
}

void ShowLoadReports(const Plan& plan, const LoadReport& report, bool counts, bool landing)
{
    if (landing) ReportLanding(plan, report);
    if (plan.checksum) ReportChecksum(report.checksum, report.range, "");
    if (plan.compare) ReportCompareTally(report.compare, "", CompareEndOf(report.outcome.status));
    if (counts) WriteLine(Indent + DeltaCountText(report.delta));
    if (plan.map) ShowImageMap(report.map);
}

// The result ends in a colon and a space because the caller puts its own words after it. An
// untrusted delta adds its reason in parentheses before the colon.
std::string DeltaCountWords(const DeltaLoad& delta)
{
    // A file that could not be read at all gave no bytes to count.
    if (delta.total == 0) return {};
    std::string words = DeltaCountText(delta);
    if (delta.trust != DeltaTrust::Trusted) words += " (" + DeltaTrustWords(delta) + ")";
    return words + ": ";
}

void ReportFileFailure(const Outcome& outcome, const std::string& fileName)
{
    if (outcome.status != Status::Ok) SayFileError(fileName, FileFailureWords(outcome));
}

void ReportMissingEnd(const Outcome& outcome, const std::string& fileName)
{
    if (outcome.status == Status::Ok && outcome.endMissing)
        SayFileError(fileName, "no end record; the file may be cut short");
}

// A null guess.name means the bytes resemble no other format, and nothing is said.
void ReportFormatGuess(const uint8_t* head, std::size_t count, const std::string& fileName)
{
    if (const FormatGuess guess = GuessFormat(head, count); guess.name)
        SayFileError(fileName, std::string("the file reads as ") + guess.name + "; load it with " + guess.option);
}

// The lane prefixes the placement lines but not the format guess, which concerns the file as a
// whole.
void ReportPlacement(const Placement& placement, const std::string& fileName, const std::string& lane)
{
    ReportFormatGuess(placement.head, placement.headCount, fileName);
    for (const std::string& line : PlacementLines(placement)) SayFileError(fileName, lane + line);
}

void ReportChecksum(const ChecksumJob& checksum, const std::vector<uint8_t>& range, const std::string& lead)
{
    char text[96];
    if (!checksum.wrote) {
        WriteLine(lead + " Checksum: the image has no bytes");
        return;
    }
    // No type comes back when the highest address lies past the largest EPROM, so eprom.size is
    // used only after the test below.
    const EpromRange eprom = ChecksumRange(checksum);
    if (!eprom.type) {
        std::snprintf(text, sizeof text, " Checksum: the image reaches %05Xh, past every EPROM type",
                      static_cast<unsigned>(checksum.highest));
        WriteLine(lead + text);
        return;
    }
    // The end shown is the last address, size less one: 32768 bytes print as 00000h-07FFFh. The
    // sums run over the whole of range, so its length must equal eprom.size for the line to be
    // true.
    std::snprintf(text, sizeof text, " Checksum %s, 00000h-%05Xh: sum %04Xh, CRC-32 %08Xh", eprom.type,
                  static_cast<unsigned>(eprom.size - 1), Sum16(range.data(), range.size()),
                  static_cast<unsigned>(Crc32(range.data(), range.size())));
    WriteLine(lead + text);
}

// A status added later falls to the default and counts as Unread unless Stopped recognises it.
CompareEnd CompareEndOf(Status status)
{
    switch (status) {
    case Status::Ok: return CompareEnd::Whole;
    case Status::InvalidFile:
    case Status::ChecksumError:
    case Status::CountMismatch:
    case Status::AddressConflict:
    case Status::BeyondEprom:
    case Status::NoLoadableSegment: return CompareEnd::Refused;
    default: return Stopped(status) ? CompareEnd::Stopped : CompareEnd::Unread;
    }
}

void ReportCompareTally(const CompareTally& tally, const std::string& lead, CompareEnd end)
{
    const std::string bytes = std::to_string(tally.compared) + (tally.compared == 1 ? " byte" : " bytes");
    // The board holds an image only when all of it was read and compared.
    if (end == CompareEnd::Refused || end == CompareEnd::Unread) {
        WriteLine(lead + " Compare: the file was " + (end == CompareEnd::Refused ? "refused" : "not read") +
                  "; nothing was compared");
        return;
    }
    // Handled before the tests for zero, or a load stopped with no difference so far would be
    // reported as a board that holds the image.
    if (end == CompareEnd::Stopped) {
        WriteLine(lead + " Compare: stopped after " + bytes + ", " + std::to_string(tally.differing) + " differ");
        if (tally.differing > 0) WriteDifferences(tally);
        return;
    }
    // An empty tally also has no differences, so this test must precede the next one.
    if (tally.compared == 0) {
        WriteLine(lead + " Compare: the image has no bytes; nothing was compared");
        return;
    }
    if (tally.differing == 0) {
        WriteLine(lead + " Compare: the board holds the image (" + bytes + ")");
        return;
    }
    WriteLine(lead + " Compare: " + std::to_string(tally.differing) + " of " + bytes + " differ");
    WriteDifferences(tally);
    int readAs = 0;
    // A negative result means the differences share no single data line; readAs is used only
    // otherwise. Twelve differences that all have D3 low give "all 12 differences have D3 read as
    // 0".
    if (const int line = CommonWrongLine(tally.lines, readAs); line >= 0)
        // Under the table, without a pair's lead: it stays within the 80 columns.
        WriteLine(" all " + std::to_string(tally.differing) + " differences have D" + std::to_string(line) +
                  " read as " + std::to_string(readAs) + ": a stuck data line? " + ProgramName() + " -t tests it");
}

void ShowImageMap(const ImageMap& map)
{
    for (const std::string& line : ImageMapLines(map)) WriteLine(line);
}

// A pair uses the plan's port and the one after it, so the last port cannot start a pair, and that
// is ruled out before lpt + 1 is looked up. If the first port fails, the second is not examined,
// and only one port is reported.
bool BoardsReady(const Plan& plan)
{
    if (!plan.pair) return PortReady(plan.lpt, plan.image.fileName);
    if (plan.lpt >= PortCount) {
        WriteLine(" No printer port after LPT" + std::to_string(plan.lpt) + " for the odd bytes");
        WriteLine();
        return false;
    }
    return PortReady(plan.lpt, plan.image.fileName) && PortReady(plan.lpt + 1, plan.image.fileName);
}
