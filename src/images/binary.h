// The binary image loader. It writes its progress text at the cursor of the
// current text window and sets result to 0, the I/O code of opening the file,
// 255 for a verify difference or 100 for a read error.
#pragma once
#include <cstdint>
#include <string>

constexpr uint8_t VerifyDifference = 255;

void LoadBinary(const std::string& fileName, int32_t startAddress, uint8_t& result);
