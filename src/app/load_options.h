// The command line's load with the options beyond the plain one: -d (delta
// load), -m (block map after the load), -w (watch the file and reload),
// -c (compare the board with the image) and -k (checksum of the EPROM range).
#pragma once
#include "images/delta_load.h"

#include <cstdint>
#include <string>

struct LoadOptions {
    bool delta = false;
    bool watch = false;
    bool map = false;
    bool compare = false;
    bool checksum = false;
};

// Loads the file and reports it the usual way; gives the exit status.
using LoadAndReport = int (*)(const std::string& fileName, int32_t offset);

struct LoadJob {
    std::string fileName;
    int32_t offset;
    LoadAndReport load;
};

// One load as the options ask. With texts, a delta load says when it writes
// every byte (before) and how many bytes it wrote (after), and the map
// follows; without, the caller shows them. delta is filled for a delta load.
int LoadOnce(const LoadOptions& options, const LoadJob& job, DeltaLoad& delta, bool texts);
