// SPDX-License-Identifier: GPL-2.0-or-later
// A pair load (-p) on the command line, with its texts.
#pragma once
#include "jobs/plan.h"

#include <string>

// Writes one progress and outcome line per board, and after them what the
// plan asks for, board by board; for a watch's reload (reloadLead, the
// time, not empty) one line per board instead of the progress. True when
// both boards hold their half.
bool LoadPair(const Plan& plan, const std::string& reloadLead = {});
