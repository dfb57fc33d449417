// SPDX-License-Identifier: GPL-2.0-or-later
// A stream (a pipe, a device) read whole into memory, for a job that must
// read its file more than once; the copy has a name of its own that opens
// like any file.
#pragma once
#include <cstdint>
#include <string>

struct Spool {
    int fd = -1;
    std::string name;  // the copy's name, for an open
};

// Copies the stream name into spool; the file layer's code of a failed open
// or read, 0 on success.
uint8_t SpoolStream(const std::string& name, Spool& spool);
void EndSpool(Spool& spool);
