// SPDX-License-Identifier: GPL-2.0-or-later
// DOS file semantics over POSIX. Every operation gives the program's I/O
// result code: 0 success, DOS codes 1-17, file-layer codes 100-106,
// critical-error codes 150-162.
#pragma once
#include "platform/status.h"

#include <cstdint>
#include <string>

struct DosFile {
    int fd = -1;
};

constexpr uint16_t FileBlockSize = 512;

// Names: tried as typed first; when that does not exist, each path
// component is matched case-insensitively; '\' is accepted as separator.
uint8_t FileOpenRead(DosFile& file, const std::string& name);
uint8_t FileOpenReadWrite(DosFile& file, const std::string& name);
uint8_t FileCreate(DosFile& file, const std::string& name);   // create or truncate
// On a stream (a pipe, a socket, a terminal) the open of a pipe for
// writing, every read and every write wait for the other side; each wait
// asks the stream stop check every few milliseconds and gives up with 254
// (LoadStopped) when it says so.
uint8_t FileRead(DosFile& file, uint8_t* buffer, uint16_t count, uint16_t& done);
uint8_t FileWrite(DosFile& file, const uint8_t* buffer, uint16_t count, uint16_t& done);
void FileClose(DosFile& file);
// The stream stop check: a stop signal by default (null puts it back); the
// menu program adds Esc.
void SetStreamStop(bool (*stopWanted)());
// Size in bytes of an opened regular file; 0 for anything else (a pipe, a
// device), whose end cannot be known before it comes.
uint64_t FileLength(const DosFile& file);
// True when the name (resolved as for an open) is a regular file, whose
// reading never waits; false for a pipe, a device, or nothing there.
bool IsRegularFile(const std::string& name);
// The name as it resolves on disk (the case-insensitive match), or the name
// itself when nothing matches.
std::string ResolveFileName(const std::string& name);
// True when the name (resolved as for an open, any link or case followed)
// is a file the program itself writes while it runs: a simulated board's
// RAM or the port trace. Nothing else may ever write there.
bool IsProgramOwnFile(const std::string& name);
// errno to the program's code; reading tells EIO apart (100 on read, 101 on write).
uint8_t DosErrorCode(int errnoValue, bool reading);
