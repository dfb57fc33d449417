// SPDX-License-Identifier: GPL-2.0-or-later
// Watch mode (-w): after the load the program stays, and each time the image
// file has changed and then been left alone for a moment it loads it again
// as a delta load, one line per load, until Ctrl+C.
#pragma once
#include "app/load_options.h"
#include "jobs/pair_load.h"

#include <cstdint>
#include <string>

// The first load as the options ask, then the reloads; gives the status of
// the last load when Ctrl+C ends the watch (0: the board holds the file).
int LoadAndWatch(const LoadOptions& options, const LoadJob& job);
// The whole command-line load: the load, then the watch when asked for.
int RunLoad(const LoadOptions& options, const LoadJob& job);

// A pair load (-p) as the command line asks for it.
struct PairJob {
    ImageFile image;
    int lpt;
    PairOptions options;
};

// The pair load, then with watch the reloads of both boards: one line per
// board each time.
int RunPairLoad(const PairJob& job, bool watch);
