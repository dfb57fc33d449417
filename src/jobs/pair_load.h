// SPDX-License-Identifier: GPL-2.0-or-later
// Pair load: a 16-bit target reads its ROM as words from two 8-bit EPROMs,
// one holding the even bytes and one the odd. The even bytes of the image go
// to the board on the port named, the odd bytes to the board on the next
// port, each half to consecutive addresses from the offset, and both boards
// are written at once, one thread per port.
#pragma once
#include "jobs/image_file.h"

#include <string>

struct PairOptions {
    bool delta = false;     // each board gets only what its record says it lacks
    bool map = false;       // a block map of each board after the load
    bool compare = false;   // each board is compared with its half; nothing is written
    bool checksum = false;  // the sum and CRC-32 of each board's EPROM range
    bool verify = false;    // each byte is read back on its own board
    // Set for a reload of a watch: its progress is not shown, and each board
    // gets one line that starts with this (the time).
    std::string reloadLead;
};

// False, with the reason on the console, when the pair cannot have its two
// ports: LPT3 has no next port, or one of the two is not installed.
bool PairPortsReady(int lpt);

// Reads the file and splits it by the byte's place in the file's own
// address space: its file position, or its record address for Intel hex and
// S-records (the image's lane is not used). Place p goes to board p % 2 at
// offset + p / 2. Writes one progress and outcome line per board, and after
// them what the options ask for, board by board; true when both boards hold
// their half.
bool LoadPair(const ImageFile& image, int lpt, const PairOptions& options);
