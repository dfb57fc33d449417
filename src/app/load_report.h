// SPDX-License-Identifier: GPL-2.0-or-later
// The command line's load of one board as its plan asks, and the one place
// where what a load's jobs found becomes texts: the outcome on the progress
// line, the reports the options ask for (-k, -c, the delta's counts, -m),
// and the "romux: FILE: ..." lines on standard error. The pair's lines and
// the watch's use the same pieces.
#pragma once
#include "jobs/chain.h"

#include <string>

// One load as the plan asks. With texts, its progress line and outcome
// texts, a delta load's note when it writes every byte (before) and its
// counts (after), and the reports the plan asks for; without (a watch's
// reload), nothing: the caller tells the outcome and then shows the reports.
LoadReport LoadOnce(const Plan& plan, const BoardTarget& target, bool texts);
// 0 when the board holds the image as the plan asked, else 1.
int ExitStatusOf(const Plan& plan, const LoadReport& report);
// With landing, what ReportLanding tells; then the checksum, the compare
// and the map of a load, in that order, with the delta's counts before the
// map when counts.
void ShowLoadReports(const Plan& plan, const LoadReport& report, bool counts, bool landing = true);
// On standard error: "romux: FILE: reason" when the load failed, then the
// bytes a wrap moved and those that landed above 1FFFFh, and last that the
// target on the board's reset line stays held.
void ReportLanding(const Plan& plan, const LoadReport& report);
// " Target running" after a load that let the target on the board's reset
// line run; nothing for a compare, a board without a line, or a target that
// stays held (ReportLanding says so on standard error).
void ShowTargetRunning(const Plan& plan, const Board& board);
// The words of a delta load's counts for a line of its own, or "" for a load
// that handed over no byte: "1 of 3 bytes written, 2 checked: ".
std::string DeltaCountWords(const DeltaLoad& delta);

// The pieces a pair's report shares. lane leads a pair board's lines
// ("LPT1 even: "); empty for a single board.
void ReportFileFailure(const Outcome& outcome, const std::string& fileName);
void ReportMissingEnd(const Outcome& outcome, const std::string& fileName);
void ReportFormatGuess(const uint8_t* head, std::size_t count, const std::string& fileName);
void ReportPlacement(const Placement& placement, const std::string& fileName, const std::string& lane);
// Type, range, sum and CRC-32 of what was read back, or why there are no
// figures; the line starts with lead (empty for a single board).
void ReportChecksum(const ChecksumJob& checksum, const std::vector<uint8_t>& range, const std::string& lead);
// How a compare's file went: read whole, stopped (by the user or a port),
// refused for what it holds, or not read (an I/O error).
enum class CompareEnd { Whole, Stopped, Refused, Unread };
CompareEnd CompareEndOf(Status status);
// The count and the first differences, and the one data line they all have
// wrong when there is one; a compare that did not read the whole image says
// so instead of telling whether the board holds it.
void ReportCompareTally(const CompareTally& tally, const std::string& lead, CompareEnd end);
void ShowImageMap(const ImageMap& map);

// True when the plan's boards can be loaded or read: a pair needs the port
// after the named one. Otherwise the one report of a port that cannot be
// used: nothing more when start-up has said why.
bool BoardsReady(const Plan& plan);
