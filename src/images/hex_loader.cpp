// Placeholder: replaced by the real unit.
#include "images/loaders.h"

void LoadIntelHex(const std::string&, int32_t, uint8_t& result) { result = 2; }
void LoadMotorolaS(const std::string&, int32_t, uint8_t& result) { result = 2; }
