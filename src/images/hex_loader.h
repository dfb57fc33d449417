// SPDX-License-Identifier: GPL-2.0-or-later
// The Intel hex and Motorola S-record loaders, and the loader by file type.
// Each hands the bytes to the sink and gives the outcome: Ok, the I/O code
// of opening or reading the file, a refused line (InvalidFile or
// ChecksumError, with its number), EndMissing for an Intel hex file that
// ends without its end record (with the number of the last line read; what
// came before is loaded), or the status the sink refused a byte with.
#pragma once
#include "images/image_sink.h"
#include "images/image_types.h"

#include <cstdint>
#include <string>

Outcome LoadIntelHex(const std::string& fileName, int32_t offset, const ImageSink& sink);
Outcome LoadMotorolaS(const std::string& fileName, int32_t offset, const ImageSink& sink);
// Whether the type's bytes come from lines of text (a hex file's records),
// not from file positions (a binary or an ELF file).
bool TextFileType(FileType type);
// The loader of the type: one of the two, the ELF loader, or the binary
// loader (offset is then the start address, method its lane).
Outcome LoadByFileType(FileType type, LoadMethod method, const std::string& fileName, int32_t offset,
                       const ImageSink& sink);
