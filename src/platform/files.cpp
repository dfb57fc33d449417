// Placeholder: replaced by the real unit.
#include "platform/files.h"

uint8_t FileOpenRead(DosFile&, const std::string&) { return 2; }
uint8_t FileOpenReadWrite(DosFile&, const std::string&) { return 2; }
uint8_t FileCreate(DosFile&, const std::string&) { return 5; }
uint8_t FileRead(DosFile&, uint8_t*, uint16_t, uint16_t& done) { done = 0; return 0; }
uint8_t FileWrite(DosFile&, const uint8_t*, uint16_t, uint16_t& done) { done = 0; return 101; }
void FileClose(DosFile&) {}
std::string ResolveFileName(const std::string& name) { return name; }
uint8_t DosErrorCode(int, bool) { return 5; }
