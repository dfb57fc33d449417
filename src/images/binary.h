// The binary image loader. It writes its progress text at the cursor of the
// current text window and sets result to 0, the I/O code of opening the file,
// 255 for a verify difference, 100 for a read error, or LoadStopped (the
// progress text then ends in " Stopped") or PortStopped (image_writer.h).
#pragma once
#include <cstdint>
#include <string>

constexpr uint8_t VerifyDifference = 255;

void LoadBinary(const std::string& fileName, int32_t startAddress, uint8_t& result);
