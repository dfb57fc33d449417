// Hexadecimal text conversions. Text is CP437 bytes in std::string.
#pragma once
#include <cstdint>
#include <string>

void UpperCaseText(std::string& text);
void HexToLong(const std::string& text, int32_t& value);
uint16_t HexToWord(const std::string& text);
std::string ByteToHex(uint8_t value);
std::string WordToHex(uint16_t value);
void AddressText(int32_t value, std::string& text);
