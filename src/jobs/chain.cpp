// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/chain.h"

#include "link/board_tag.h"
#include "link/target_reset.h"

#include <utility>

namespace {

// Strings the jobs of one board's load together as nested sinks, runs the image file through them
// and gathers their findings. Each sink wraps the one made before it, so the job added last sees a
// byte first. The jobs live in a Chain that the sinks point into, so it has to outlast the load.
// TakeChainReport comes after the last byte and before LoadSucceeded, which judges by the finished
// report.
constexpr const char* HalfAddressWords = "half addresses";

}  // namespace

ImageSink BuildChain(Chain& chain, const Plan& plan, const BoardTarget& target, DeltaLoad& delta, ChainBytes bytes)
{
    chain.writer = {target, {}};
    chain.compare = {target, {}};
    ImageSink sink = plan.compare ? CompareSink(chain.compare) : BoardSink(chain.writer);
    // For a compare, writes is false: the delta job then counts each byte and passes it on, so
    // nothing escapes the comparison.
    if (plan.delta) sink = PassingOverKnown(chain.delta, delta, target, !plan.compare, sink);
    // A compare writes nothing, so its map stays empty.
    if (plan.map && !plan.compare) sink = Mapping(chain.map, sink, &target.board);
    if (plan.checksum) sink = NotingHighest(chain.checksum, EpromTypeOf(target.board), sink);
    const bool lines = TextFileType(plan.image.type);
    if (bytes == ChainBytes::Half) {
        sink = CheckingPlacement(chain.placement, 0, lines, sink);
        chain.placement.meantWords = HalfAddressWords;
    } else {
        sink = CheckingPlacement(chain.placement, static_cast<uint32_t>(plan.image.offset), lines, sink);
        chain.placement.guessing = plan.image.type == Binary;
    }
    return FittingEprom(chain.fit, target.board, sink);
}

Status FittedStatus(const EpromFit& fit, Status status)
{
    // A stop outranks the refused fit. Every other status, Ok included, gives way to BeyondEprom.
    return fit.beyond && !Stopped(status) ? Status::BeyondEprom : status;
}

void TakeChainReport(Chain& chain, const Plan& plan, const BoardTarget& target, LoadReport& report)
{
    if (const Status status = FittedStatus(chain.fit, report.outcome.status); status != report.outcome.status) {
        report.outcome.status = status;
        report.outcome.line = chain.placement.lines ? chain.fit.firstSource : 0;
    }
    report.fit = chain.fit;
    chain.placement.base = report.outcome.base;
    report.compare = chain.compare.tally;
    report.checksum = chain.checksum;
    report.map = chain.map;
    report.miss = chain.writer.miss;
    // The move comes last among the copies, because the line and the base above still use
    // chain.placement.
    report.placement = std::move(chain.placement);
    if (!plan.checksum) return;
    const EpromRange range = ChecksumRange(report.checksum);
    if (range.type) report.range = ReadEpromRange(target.board, range);
}

bool LoadSucceeded(const Plan& plan, const LoadReport& report)
{
    if (report.outcome.status != Status::Ok) return false;
    // A file that gave no bytes put no image on the board.
    if (report.placement.placed == 0) return false;
    // Without a board type, an image whose highest address lies past every EPROM type fails here
    // even with status Ok.
    if (plan.checksum && !ChecksumRange(report.checksum).type) return false;
    return !plan.compare || report.compare.differing == 0;
}

bool ChangesTheRom(const Plan& plan) { return !plan.compare; }

void EndLoadOnBoards(const Plan& plan, std::span<const Board> boards, bool holdImage)
{
    if (!ChangesTheRom(plan) || !holdImage) return;
    // While the targets are still held: the tag is each board's last write.
    if (plan.tagBoard)
        for (const Board& board : boards) TagBoard(board);
    // A loop of its own, so that no target runs before every board has its tag.
    for (const Board& board : boards) LetTargetRun(board);
}

void LoadThroughChain(const Plan& plan, const BoardTarget& target, LoadReport& report, ChainCover cover)
{
    // The target runs no mix of old and new code: held from before the
    // first byte, let run only once the board holds the whole image.
    if (ChangesTheRom(plan)) HoldTarget(target.board);
    Chain chain;
    ImageSink sink = BuildChain(chain, plan, target, report.delta, ChainBytes::Image);
    if (cover.cover) sink = cover.cover(cover.context, sink);
    report.outcome = LoadImageFile(plan.image, sink);
    TakeChainReport(chain, plan, target, report);
    // Needs the report just taken: a load that ended Ok but went beyond the EPROM has become a
    // failure there, and its target stays held.
    EndLoadOnBoards(plan, {&target.board, 1}, LoadSucceeded(plan, report));
}
