// SPDX-License-Identifier: GPL-2.0-or-later
// An image file as a load takes it: the name, its type, the lane of a binary
// file and the offset (a binary file's start address).
#pragma once
#include "images/hex_loader.h"

#include <cstdint>
#include <string>

// How the image's own base is taken off before the offset is added (-z).
enum class ZeroBase : uint8_t {
    None,
    Lowest,      // the lowest address the file holds goes to the offset
    LowestEven,  // that address rounded down to even, so a pair keeps its lanes
};

struct ImageFile {
    std::string fileName;
    FileType type = Binary;
    LoadMethod method = All;
    int32_t offset = 0;
    ZeroBase zeroBase = ZeroBase::None;
};

// The file's bytes to sink, each at its address less the base (with -z)
// plus the offset. With -z the file is read twice, a stream from a copy.
Outcome LoadImageFile(const ImageFile& image, const ImageSink& sink);
// The lowest address the file holds (0 for a binary file, or a file with no
// bytes), as -z takes it.
uint32_t ImageBase(const ImageFile& image);
// A file's own failure in a few words a build log can hold: a refused line
// with its number, a read error, a stop.
std::string FileFailureWords(const Outcome& outcome);
