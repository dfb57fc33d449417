// Placeholder: replaced by the real unit.
#include "screen/hex_text.h"

void UpperCaseText(std::string&) {}
void HexToLong(const std::string&, int32_t& value) { value = 0; }
uint16_t HexToWord(const std::string&) { return 0; }
std::string ByteToHex(uint8_t) { return "00"; }
std::string WordToHex(uint16_t) { return "0000"; }
void AddressText(int32_t, std::string& text) { text = " 0000"; }
