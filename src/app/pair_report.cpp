// SPDX-License-Identifier: GPL-2.0-or-later
// The pair load's texts: a progress line and an outcome for each board, the
// even one first, while the odd one has been at work too; a watch's reload
// gets a line per board instead; then what the plan asked for, board by
// board, and the standard-error lines.
#include "app/pair_report.h"

#include "app/load_report.h"
#include "jobs/pair_load.h"
#include "link/target_reset.h"
#include "platform/console/console.h"
#include "platform/console/console_mute.h"
#include "platform/console/line_output.h"
#include "platform/messages.h"
#include "platform/ports/ports.h"
#include "screen/disk_error.h"
#include "tools/progress.h"

#include <string>
#include <string_view>

namespace {

constexpr int EvenBoard = 0;
constexpr int OddBoard = 1;
constexpr std::string_view CompleteText = "  Complete";
constexpr const char* LaneLabel[] = {"even:", "odd: "};
constexpr const char* Indent = "  ";

// "LPT1 even:", "LPT2 odd: ": as wide as each other, so that what follows
// them lines up.
std::string BoardLabel(const PairBoard& board)
{
    return "LPT" + std::to_string(board.target.board.lpt) + " " + LaneLabel[board.lane];
}

// Says so when the board's record is not trusted.
void ShowBoardTrust(const PairBoard& board)
{
    if (board.delta.trust != DeltaTrust::Trusted)
        WriteLine(Indent + BoardLabel(board) + " " + DeltaTrustText(board.delta));
}

// A board that did not take its half to the end was stopped (by the user
// or its port), unless a byte of it landed on another.
CompareEnd PairCompareEnd(const PairBoard& board, const Outcome& pass)
{
    if (board.status == Status::AddressConflict) return CompareEnd::Refused;
    return board.holds ? CompareEndOf(pass.status) : CompareEnd::Stopped;
}

// In the order a single load gives them; true when a compare found no
// difference and a checksum had figures.
bool ShowBoardReport(const PairBoard& board, const Outcome& pass, bool delta)
{
    const Plan& plan = *board.plan;
    const std::string lead = " " + BoardLabel(board);
    if (plan.checksum) ReportChecksum(board.chain.checksum, board.range, lead);
    if (plan.compare) ReportCompareTally(board.chain.compare.tally, lead, PairCompareEnd(board, pass));
    if (delta || plan.map) {
        std::string line = Indent + BoardLabel(board);
        if (delta) line += " " + DeltaCountText(board.delta);
        while (line.back() == ' ') line.pop_back();
        WriteLine(line);
    }
    if (plan.map) ShowImageMap(board.chain.map);
    const bool figures = !plan.checksum || ChecksumRange(board.chain.checksum).type;
    return figures && (!plan.compare || (board.holds && board.chain.compare.tally.differing == 0));
}

// On standard error: why the board's pass failed when it was its own doing
// (a verify difference, a byte landing on another), and where its bytes
// landed that were not meant to.
void ReportBoardLanding(const PairBoard& board, const std::string& fileName)
{
    const char* lane = board.lane == 0 ? "even" : "odd";
    const std::string lead = "LPT" + std::to_string(board.target.board.lpt) + " " + lane + ": ";
    if (board.status == Status::AddressConflict)
        SayFileError(fileName, lead + ConflictWords(board.chain.placement));
    else if (board.status == Status::BeyondEprom)
        SayFileError(fileName, lead + BeyondEpromWords(board.chain.fit, board.chain.placement.lines));
    else if (board.status == Status::VerifyDifference)
        SayFileError(fileName, lead + VerifyMissWords(board.chain.writer.miss));
    ReportPlacement(board.chain.placement, fileName, lead);
}

struct ProgressAt {
    int x, y;
};

std::string_view ProgressText(const PairBoard& board) { return board.plan->compare ? ComparingText : LoadingText; }

ProgressAt ShowBoardProgress(const PairBoard& board)
{
    WriteText(" " + BoardLabel(board));
    const ProgressAt at{WhereX(), WhereY()};
    textAttr |= BlinkBit;
    WriteText(ProgressText(board));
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
        Outcome conflict{Status::AddressConflict, board.chain.placement.lines ? board.chain.placement.conflict.source : 0};
        return {RefusalText(conflict), true};
    }
    if (board.status == Status::BeyondEprom) {
        Outcome beyond{Status::BeyondEprom, board.chain.placement.lines ? board.chain.fit.firstSource : 0};
        return {RefusalText(beyond), true};
    }
    if (!board.holds) return {std::string(WriteErrorText), true};
    if (const std::string refusal = RefusalText(pass); !refusal.empty()) return {refusal, true};
    // A compare's own line tells what it found.
    if (pass.status == Status::Ok) return {board.plan->compare ? std::string() : std::string(CompleteText)};
    const char* error = DiskErrorText(CodeOf(pass.status));
    return {error ? error : "", false, error != nullptr};
}

// The last line carries the load's closing bell, as a single load's does.
void ShowBoardOutcome(const PairBoard& board, const ProgressAt& at, const Outcome& pass, bool last)
{
    const BoardOutcome outcome = OutcomeOf(board, pass);
    textAttr &= static_cast<uint8_t>(~BlinkBit);
    GotoXY(at.x, at.y);
    WriteText(ProgressText(board));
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
void ShowBoardsAtWork(PairLoad& load, const Outcome& pass)
{
    WriteLine();
    for (int lane : {EvenBoard, OddBoard}) {
        const ProgressAt at = ShowBoardProgress(load.boards[lane]);
        FinishPairBoard(load, lane);
        ShowBoardOutcome(load.boards[lane], at, pass, lane == OddBoard);
    }
    WriteLine();
}

// Each target on a pair board's line ran once both boards held their
// halves, and is told once; otherwise it stays held, and each line says so.
void ShowPairTargets(const PairLoad& load, const Plan& plan, bool loaded)
{
    if (!ChangesTheRom(plan)) return;
    bool told = false;
    for (const PairBoard& board : load.boards) {
        const Board& port = board.target.board;
        if (!loaded) TellTargetHeld(port, "the boards do not hold " + plan.image.fileName);
        if (loaded && !told && HasResetLine(port)) ShowTargetRunning(plan, port);
        told = told || HasResetLine(port);
    }
}

}  // namespace

bool LoadPair(const Plan& plan, const std::string& reloadLead)
{
    if (!BoardsReady(plan)) return false;

    PairLoad load;
    const Outcome pass = StartPairLoad(load, plan);
    PairBoard& even = load.boards[EvenBoard];
    PairBoard& odd = load.boards[OddBoard];
    const ImageFile& image = plan.image;
    const bool reload = !reloadLead.empty();
    if (!pass.opened) {
        ReportUnopened(pass, reloadLead);
        ReportFileFailure(pass, image.fileName);
        ShowPairTargets(load, plan, false);
        return false;
    }

    // What was read before a refused line or a read error is written, as a
    // single load would have written it. A reload of a watch shows nothing
    // of its progress: each board gets one line once both are done.
    MutedConsole muted;
    if (reload) MuteConsole(muted);
    if (plan.delta) {
        ShowBoardTrust(even);
        ShowBoardTrust(odd);
    }
    ShowBoardsAtWork(load, pass);
    if (reload) {
        UnmuteConsole(muted);
        WriteLogLine(reloadLead + ReloadLine(even, pass));
        WriteLogLine(reloadLead + ReloadLine(odd, pass));
    }
    const bool countsShown = plan.delta && !reload;
    const bool evenReport = ShowBoardReport(even, pass, countsShown);
    const bool oddReport = ShowBoardReport(odd, pass, countsShown);
    ReportFileFailure(pass, image.fileName);
    // Neither board got a byte: no image is on them, as for a single load.
    const bool noBytes =
        pass.status == Status::Ok && even.chain.placement.placed == 0 && odd.chain.placement.placed == 0;
    if (noBytes) SayFileError(image.fileName, "the file gave no bytes; nothing was written");
    ReportFormatGuess(load.head, load.headCount, image.fileName);
    ReportMissingEnd(pass, image.fileName);
    ReportBoardLanding(even, image.fileName);
    ReportBoardLanding(odd, image.fileName);
    const bool loaded = !noBytes && PairBoardHoldsHalf(even, pass) && PairBoardHoldsHalf(odd, pass) && evenReport &&
                        oddReport && !PortFailed(even.target.board.dataPort) && !PortFailed(odd.target.board.dataPort);
    EndPairLoad(load, plan, loaded);
    ShowPairTargets(load, plan, loaded);
    return loaded;
}
