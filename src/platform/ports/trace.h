// SPDX-License-Identifier: GPL-2.0-or-later
// The port trace (ROMUX_TRACE): one line per register access or settle delay,
// appended to a file. Buffered in our own memory so that the flush at exit or
// on a signal needs nothing but write(). Lines from two threads (two ports
// driven at once) are appended whole, one after the other.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <sys/types.h>

// Opens (appends to) the trace file; false with the reason when it cannot.
bool OpenTrace(const char* path, std::string& error);
// Flushes and closes; safe to call when no trace is open. A line written
// after it is dropped.
void CloseTrace();
// For the end of the program on a signal, outside any handler: waits a
// moment at most for another thread's line, then flushes without waiting
// for a slow reader, and closes.
void CloseTraceForEnd();
// In a fault's handler: from now on the trace never waits for its lock.
void TraceMustNotWait();
// A stop is on its way (may run in a handler): a trace that cannot be
// written now is cut, its last line saying so, rather than waited for.
void TraceStopComing();
// Closes without writing what is still buffered.
void DropTrace();
// True when the open trace is this file (device and inode).
bool TraceIsFile(dev_t device, ino_t inode);
// errno of the first trace write that failed since the trace was opened,
// 0 when none did.
int TraceWriteError();
// Read when a port is resolved, so it is a plain flag.
extern std::atomic<bool> traceOn;
inline bool TraceOn() { return traceOn.load(std::memory_order_relaxed); }
void TraceOut(uint16_t port, uint8_t value);
void TraceIn(uint16_t port, uint8_t value);
void TraceDelay(unsigned units);
