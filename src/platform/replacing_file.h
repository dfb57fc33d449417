// SPDX-License-Identifier: GPL-2.0-or-later
// A file written whole or not at all: the bytes go to a temporary file
// beside it, which takes the file's name only when the work is done. Until
// then an earlier file of that name stays as it was, and a stop of any kind
// (the work ends early, a write fails, the program is ended by a signal)
// removes the temporary file; one that a program killed outright left is
// removed by the next program that replaces the same file. "-" is standard output, and a device or a pipe
// is written as it is, since neither can be replaced.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ReplacingFile {
    int fd = -1;
    std::string target;     // the name the file has when it is whole
    std::string temporary;  // empty: written in place
    bool ownFd = false;     // standard output stays open
    bool earlier = false;   // a file of that name is there, to be replaced
};

// The name that means standard output.
inline constexpr const char* StandardOutputName = "-";

// Opens the way to name (resolved as a DOS name is) and gives the I/O result
// code. A new file's mode follows the umask; an earlier one's mode is kept.
uint8_t BeginReplacing(ReplacingFile& file, const std::string& name);
// Every byte, or the I/O result code of the write that failed.
uint8_t WriteReplacing(ReplacingFile& file, const void* data, std::size_t count);
// The file is whole: on disk, then under its name. The I/O result code; on
// failure the temporary file is gone and the earlier file stays.
uint8_t FinishReplacing(ReplacingFile& file);
// The work did not end: the temporary file goes, the earlier file stays.
void AbandonReplacing(ReplacingFile& file);
