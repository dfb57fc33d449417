// The port trace (ROMUX_TRACE): one line per register access or settle delay,
// appended to a file. Buffered in our own memory so that the flush at exit or
// on a signal needs nothing but write().
#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>

// Opens (appends to) the trace file; false with the reason when it cannot.
bool OpenTrace(const char* path, std::string& error);
// Flushes and closes; safe to call when no trace is open.
void CloseTrace();
// Closes without writing what is still buffered.
void DropTrace();
// True when the open trace is this file (device and inode).
bool TraceIsFile(dev_t device, ino_t inode);
// errno of the first trace write that failed since the trace was opened,
// 0 when none did.
int TraceWriteError();
// Checked on every port access, so it is a plain flag.
extern bool traceOn;
inline bool TraceOn() { return traceOn; }
void TraceOut(uint16_t port, uint8_t value);
void TraceIn(uint16_t port, uint8_t value);
void TraceDelay(unsigned units);
