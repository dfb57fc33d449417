// The port trace (ROMUX_TRACE): one line per register access or settle delay,
// appended to a file. Buffered in our own memory so that the flush at exit or
// on a signal needs nothing but write().
#pragma once
#include <cstdint>
#include <string>

// Opens (appends to) the trace file; false with the reason when it cannot.
bool OpenTrace(const char* path, std::string& error);
// Flushes and closes; safe to call when no trace is open.
void CloseTrace();
// Checked on every port access, so it is a plain flag.
extern bool traceOn;
inline bool TraceOn() { return traceOn; }
void TraceOut(uint16_t port, uint8_t value);
void TraceIn(uint16_t port, uint8_t value);
void TraceDelay(unsigned units);
