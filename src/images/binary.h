// SPDX-License-Identifier: GPL-2.0-or-later
// The binary image loader: every byte of the file, or one byte lane of it,
// to consecutive addresses from the start address.
#pragma once
#include "images/image_sink.h"
#include "images/image_types.h"

#include <cstdint>
#include <string>

// Gives Ok, the I/O code of opening or reading the file, or the status the
// sink refused a byte with.
Outcome LoadBinary(const std::string& fileName, int32_t startAddress, LoadMethod method, const ImageSink& sink);
