// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/load_options.h"

#include "jobs/board_writer.h"
#include "jobs/progress.h"
#include "platform/console/console.h"
#include "platform/messages.h"
#include "screen/disk_error.h"

#include <cstdio>
#include <utility>

namespace {

constexpr const char* Indent = "  ";
constexpr int ExitLoaded = 0;
constexpr int ExitNotLoaded = 1;

// Every job of a load, owned here for its length; the chain runs from the
// file's side to the board's: placement, checksum, map, delta, then the
// board itself (written, or compared).
struct LoadChain {
    BoardWriter writer;
    CompareJob compare;
    DeltaWriter delta;
    Placement placement;
    ImageMap map;
    ChecksumJob checksum;
    LoadProgress progress;
};

ImageSink ComposeChain(LoadChain& chain, const LoadOptions& options, const LoadJob& job, DeltaLoad& delta,
                       bool texts)
{
    chain.writer = {job.board, job.verify, StopBeforeByte, {}};
    chain.compare = {job.board, {}, StopBeforeByte};
    ImageSink sink = options.compare ? CompareSink(chain.compare) : BoardSink(chain.writer);
    if (options.delta) sink = PassingOverKnown(chain.delta, delta, job.board, !options.compare, sink, job.verify);
    // A compare writes nothing, so its map stays empty.
    if (options.map && !options.compare) sink = Mapping(chain.map, sink);
    if (options.checksum) sink = NotingHighest(chain.checksum, sink);
    // First, so that a byte refused for landing on another is counted by
    // nothing; a delta load's passed-over bytes land too.
    sink = CheckingPlacement(chain.placement, static_cast<uint32_t>(job.image.offset), TextFileType(job.image.type),
                             sink);
    chain.placement.guessing = job.image.type == Binary;
    return texts ? ShowingProgress(chain.progress, sink) : sink;
}

// What a binary load's caller writes after its progress line; a hex load's
// texts are its own, but for a disk error.
void ShowOutcome(FileType type, const Outcome& outcome)
{
    const Status status = outcome.status;
    if (type != Binary) {
        if (RefusalText(outcome).empty() && status != Status::Ok && !Stopped(status)) ShowDiskError(CodeOf(status));
        return;
    }
    if (status == Status::AddressConflict) {
        WriteText(Indent + RefusalText(outcome));
        Beep();
    } else if (status == Status::VerifyDifference) {
        WriteText(WriteErrorText);
        Beep();
    } else if (status == Status::Ok) {
        WriteLine("  Complete");
    } else if (Stopped(status)) {
        WriteLine();  // " Stopped" stands on the line; a port's failure follows at exit
    } else {
        ShowDiskError(CodeOf(status));
    }
    WriteLine();
}

// What went wrong, in a few words a build log can hold.
std::string FailureWords(const LoadJob& job, const LoadReport& report)
{
    const Outcome& outcome = report.outcome;
    switch (outcome.status) {
    case Status::VerifyDifference: return VerifyMissWords(report.miss);
    case Status::AddressConflict: return ConflictWords(report.placement);
    case Status::PortStopped: return "printer port LPT" + std::to_string(job.board.lpt) + " stopped answering";
    case Status::NotInstalled: return "printer port LPT" + std::to_string(job.board.lpt) + " not installed";
    default: return FileFailureWords(outcome);
    }
}

}  // namespace

void ReportLanding(const LoadJob& job, const LoadReport& report)
{
    const std::string lead = ProgramName() + ": " + job.image.fileName + ": ";
    std::fflush(stdout);
    const Outcome& outcome = report.outcome;
    if (outcome.status != Status::Ok)
        std::fprintf(stderr, "%s%s\n", lead.c_str(), FailureWords(job, report).c_str());
    else if (report.placement.placed == 0)
        std::fprintf(stderr, "%sthe file gave no bytes; nothing was written\n", lead.c_str());
    ReportMissingEnd(outcome, job.image.fileName);
    ReportPlacement(report.placement, lead);
}

LoadReport LoadOnce(const LoadOptions& options, const LoadJob& job, bool texts)
{
    LoadReport report;
    if (options.delta) {
        PrepareDeltaLoad(job.image, job.board, report.delta);
        if (texts && report.delta.trust != DeltaTrust::Trusted) WriteLine(Indent + DeltaTrustText(report.delta));
    }
    LoadChain chain;
    const ImageSink sink = ComposeChain(chain, options, job, report.delta, texts);
    report.outcome = LoadImageFile(job.image, sink);
    chain.placement.base = report.outcome.base;
    report.exitStatus = report.outcome.status == Status::Ok ? ExitLoaded : ExitNotLoaded;
    report.compare = chain.compare.tally;
    report.checksum = chain.checksum;
    report.map = chain.map;
    report.miss = chain.writer.miss;
    if (texts) {
        EndProgress(chain.progress, job.image.type, report.outcome);
        ShowOutcome(job.image.type, report.outcome);
    }
    report.placement = std::move(chain.placement);
    if (texts) ShowLoadReports(options, job, report, options.delta);
    return report;
}

void ShowLoadReports(const LoadOptions& options, const LoadJob& job, LoadReport& report, bool counts, bool landing)
{
    if (landing) ReportLanding(job, report);
    if (options.checksum && !ReportChecksum(report.checksum, job.board)) report.exitStatus = ExitNotLoaded;
    if (options.compare && !ReportCompareTally(report.compare, "", Stopped(report.outcome.status)))
        report.exitStatus = ExitNotLoaded;
    if (counts) WriteLine(Indent + DeltaCountText(report.delta));
    if (options.map) ShowImageMap(report.map);
}

std::string DeltaCountWords(const DeltaLoad& delta)
{
    // A file that could not be read at all gave no bytes to count.
    if (delta.total == 0) return {};
    std::string words = DeltaCountText(delta);
    if (delta.trust != DeltaTrust::Trusted) words += " (" + DeltaTrustWords(delta) + ")";
    return words + ": ";
}
