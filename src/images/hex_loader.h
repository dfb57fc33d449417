// The Intel hex and Motorola S-record loaders. Each writes its progress text
// at the cursor of the current text window and sets result to 0 or the I/O
// code of opening the file; a refused line sets loadFailed. A load that was
// stopped sets loadFailed and result LoadStopped (its progress line then ends
// in " Stopped") or PortStopped (image_writer.h).
#pragma once
#include <cstdint>
#include <string>

void LoadIntelHex(const std::string& fileName, int32_t offset, uint8_t& result);
void LoadMotorolaS(const std::string& fileName, int32_t offset, uint8_t& result);
// The loader of settings.fileType: one of the two, or the binary loader
// (offset is then the start address).
void LoadByFileType(const std::string& fileName, int32_t offset, uint8_t& result);
