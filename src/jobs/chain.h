// SPDX-License-Identifier: GPL-2.0-or-later
// The chain of jobs that one board's load runs its bytes through, made in
// one place for a single load, each half of a pair and the menu's Load, and
// what its jobs found once the load is over.
#pragma once
#include "jobs/board_writer.h"
#include "jobs/checksum.h"
#include "jobs/compare.h"
#include "jobs/delta_load.h"
#include "jobs/eprom_fit.h"
#include "jobs/image_map.h"
#include "jobs/placement.h"
#include "jobs/plan.h"

#include <span>
#include <vector>

// Every job of one board's load, owned by the caller for the load's length.
struct Chain {
    EpromFit fit;
    Placement placement;
    ChecksumJob checksum;
    ImageMap map;
    DeltaWriter delta;
    BoardWriter writer;
    CompareJob compare;
};

// Where the chain's bytes come from: the image itself (board addresses are
// the file's, plus the offset), or one half of a pair (board addresses are
// half addresses).
enum class ChainBytes { Image, Half };

// The chain for the board as the plan asks, file side first: the fit to the
// board's EPROM type (so that nothing counts a byte the target would never
// read), placement (so that a byte refused for landing on another is
// counted by nothing, and a delta load's passed-over bytes land too),
// checksum, map, delta, then the board written, or compared. delta is the record's judgement, made before.
ImageSink BuildChain(Chain& chain, const Plan& plan, const BoardTarget& target, DeltaLoad& delta, ChainBytes bytes);

// What one board's load did, for whoever tells it.
struct LoadReport {
    Outcome outcome;
    DeltaLoad delta;            // NoRecord unless a delta load judged the record
    CompareTally compare;
    ChecksumJob checksum;       // the highest address the load wrote
    std::vector<uint8_t> range; // with checksum: the EPROM range read back afterwards
    ImageMap map;
    Placement placement;
    EpromFit fit;               // a load refused as larger than the board's EPROM type
    VerifyMiss miss;
};

// The status a load ends with once its bytes are through the chain: a
// refused fit to the board's EPROM type, unless it was stopped.
Status FittedStatus(const EpromFit& fit, Status status);

// After the load: what the chain's jobs found, into report (the placement
// moved out of the chain); with checksum, the EPROM range read back.
void TakeChainReport(Chain& chain, const Plan& plan, const BoardTarget& target, LoadReport& report);

// True when the board holds the image as the plan asked: the load went to
// its end and gave bytes, a checksum had figures, a compare found every
// byte equal.
bool LoadSucceeded(const Plan& plan, const LoadReport& report);

// What a front end puts in front of the chain (its progress line), or
// nothing.
struct ChainCover {
    ImageSink (*cover)(void* context, const ImageSink& chain) = nullptr;
    void* context = nullptr;
};

// True when the plan's load writes the board (a compare does not): the
// target on its reset line is then held while it runs.
bool ChangesTheRom(const Plan& plan);

// Once a load that writes the boards is over: when they hold the image,
// each board's tag (when the plan asks for one) while its target is still
// held, and then every target let run; otherwise the targets stay held.
void EndLoadOnBoards(const Plan& plan, std::span<const Board> boards, bool holdImage);

// One board's load: the record judged first for a delta load (when judge),
// then the plan's image through the chain and cover, and the report. A
// target on the board's reset line is held from before the first byte and
// let run when the board holds the image; after a failed or stopped load it
// stays held.
void LoadThroughChain(const Plan& plan, const BoardTarget& target, LoadReport& report, ChainCover cover = {});
