// The three image loaders. Each writes its progress text at the cursor of
// the current text window and sets result to 0 or the I/O code of opening
// the file (binary: 255 for a verify difference, 100 for a read error).
#pragma once
#include <cstdint>
#include <string>

constexpr uint8_t VerifyDifference = 255;

void LoadBinary(const std::string& fileName, int32_t startAddress, uint8_t& result);
void LoadIntelHex(const std::string& fileName, int32_t offset, uint8_t& result);
void LoadMotorolaS(const std::string& fileName, int32_t offset, uint8_t& result);
