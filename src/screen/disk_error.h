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
// What a hex or S-record load writes of a refused line or byte
// ("Invalid file type", "Checksum error in line N", "Writing ROMUX
// error..."); empty for any other outcome.
std::string RefusalText(const Outcome& outcome);
// The outcome in the words its load shows, without leading blanks:
// "Complete" (complete for a hex file), the refusal, "Stopped", or the
// disk error's message.
std::string OutcomeWords(const Outcome& outcome, bool hexFile);
