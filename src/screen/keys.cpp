// Placeholder: replaced by the real unit.
#include "screen/keys.h"

uint16_t ReadKeyCode(char& key) { key = KeyEsc; return 0; }
std::string InputLine(std::string& text, uint8_t) { text = EscText; return text; }
