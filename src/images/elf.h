// SPDX-License-Identifier: GPL-2.0-or-later
// ELF images as a linker writes them: the file bytes of every loadable
// segment go to its physical (load) address plus the offset, as objcopy
// places them in a binary or hex file. ELF32 and ELF64, either byte order.
#pragma once
#include "images/image_sink.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Gives Ok, the I/O code of opening or reading the file, InvalidFile when
// the header, the program header table or a loaded segment is not sound,
// NoLoadableSegment when it has no segment to load (a relocatable object;
// both found before any byte goes to the sink), or the status the sink
// refused a byte with.
Outcome LoadElf(const std::string& fileName, int32_t offset, const ImageSink& sink);

// Whether these first bytes of a file are the ELF magic.
bool StartsAsElf(const uint8_t* bytes, std::size_t count);
