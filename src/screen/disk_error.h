// SPDX-License-Identifier: GPL-2.0-or-later
// The one place where outcomes become words.
#pragma once
#include "platform/status.h"

#include <cstdint>
#include <string>
#include <string_view>

// What the loaders write behind " Loading..." when a load stops early.
inline constexpr std::string_view InvalidFileText = "Invalid file type";
inline constexpr std::string_view WriteErrorText = "Writing ROMUX error...";
inline constexpr std::string_view AddressConflictText = "Address conflict";
inline constexpr std::string_view BeyondEpromText = "Larger than the EPROM";
// Where the outcome of work that the user ended would stand.
inline constexpr std::string_view StoppedText = " Stopped";

// Writes the one-line message of an I/O result code at the cursor and ends
// the line; a code not in the table writes nothing.
void ShowDiskError(uint16_t code);
// The message text (with its leading blank), or null when the code has none.
const char* DiskErrorText(uint16_t code);

// " Printer port LPTn not installed": what every load says of a port the
// machine does not have.
std::string NotInstalledText(int lpt);
// " Printer port LPTn: REASON": a port the machine has but the program
// could not use ("in use by another program").
std::string PortUnusableText(int lpt, const std::string& reason);
