// Placeholder: replaced by the real unit.
#include "app/disk_error.h"

void ShowDiskError(uint16_t) {}
const char* DiskErrorText(uint16_t) { return nullptr; }
