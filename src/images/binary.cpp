// Placeholder: replaced by the real unit.
#include "images/loaders.h"

void LoadBinary(const std::string&, int32_t, uint8_t& result) { result = 2; }
