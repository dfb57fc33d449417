// The command line's load with the options beyond the plain one: -d (delta
// load), -m (block map after the load), -w (watch the file and reload),
// -c (compare the board with the image) and -k (checksum of the EPROM range).
#pragma once
#include "jobs/checksum.h"
#include "jobs/compare.h"
#include "jobs/delta_load.h"
#include "jobs/image_file.h"
#include "jobs/board_writer.h"
#include "jobs/image_map.h"
#include "jobs/placement.h"
#include "link/link.h"

#include <string>

struct LoadOptions {
    bool delta = false;
    bool watch = false;
    bool map = false;
    bool compare = false;
    bool checksum = false;
};

// A file, the board it goes to and whether each byte is read back.
struct LoadJob {
    ImageFile image;
    Board board;
    bool verify = false;
};

// How one load went: its outcome, what its jobs found, and the exit status
// it gives.
struct LoadReport {
    Outcome outcome;
    DeltaLoad delta;
    CompareTally compare;
    ChecksumJob checksum;
    ImageMap map;
    Placement placement;
    VerifyMiss miss;
    int exitStatus = 1;
};

// One load as the options ask. With texts, its progress line and outcome
// texts, a delta load's note when it writes every byte (before) and its
// counts (after), and the reports the options ask for; without (a watch's
// reload), nothing: the caller tells the outcome and then shows the reports.
LoadReport LoadOnce(const LoadOptions& options, const LoadJob& job, bool texts);
// With landing, what ReportLanding tells; then the checksum, the compare
// and the map of a load, in that order, with the delta's counts before the map
// when counts; the report's exit status turns
// 1 when a checksum had no figures or a compare found a difference.
void ShowLoadReports(const LoadOptions& options, const LoadJob& job, LoadReport& report, bool counts,
                     bool landing = true);
// On standard error: "romux: FILE: reason" when the load failed, then the
// bytes a wrap moved and those that landed above 1FFFFh.
void ReportLanding(const LoadJob& job, const LoadReport& report);
// The words of a delta load's counts for a line of its own, or "" for a load
// that handed over no byte: "1 of 3 bytes written, 2 checked: ".
std::string DeltaCountWords(const DeltaLoad& delta);
