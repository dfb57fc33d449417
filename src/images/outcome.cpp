// SPDX-License-Identifier: GPL-2.0-or-later
#include "images/outcome.h"

#include "screen/disk_error.h"

// Turns the way a load ended into display text. OutcomeWords settles success and a stop itself,
// then asks RefusalText, and turns to the disk error's message only when that comes back empty.
std::string RefusalText(const Outcome& outcome)
{
    switch (outcome.status) {
    case Status::InvalidFile:
    case Status::NoLoadableSegment: return std::string(InvalidFileText);
    case Status::ChecksumError: return "Checksum error in line " + std::to_string(outcome.line);
    case Status::CountMismatch: return "Record count error in line " + std::to_string(outcome.line);
    case Status::EndMissing: return "No end record after line " + std::to_string(outcome.line);
    case Status::VerifyDifference: return std::string(WriteErrorText);
    case Status::AddressConflict:
        return outcome.line == 0 ? std::string(AddressConflictText)
                                 : std::string(AddressConflictText) + " in line " + std::to_string(outcome.line);
    case Status::BeyondEprom:
        return outcome.line == 0 ? std::string(BeyondEpromText)
                                 : std::string(BeyondEpromText) + " in line " + std::to_string(outcome.line);
    // OutcomeWords takes the empty string as "not a refusal", so a new refusal status needs its
    // own case above.
    default: return {};
    }
}

std::string OutcomeWords(const Outcome& outcome, bool hexFile)
{
    std::string words;
    if (outcome.status == Status::Ok) words = hexFile ? "complete" : "Complete";
    else if (outcome.status == Status::LoadStopped) words = std::string(StoppedText);
    else if (const std::string refusal = RefusalText(outcome); !refusal.empty()) words = refusal;
    else if (const char* text = DiskErrorText(CodeOf(outcome.status))) words = text;
    // Words that are empty or all blanks give npos and end up empty; two leading blanks give 2,
    // and just those go.
    words.erase(0, words.find_first_not_of(' ') == std::string::npos ? words.size() : words.find_first_not_of(' '));
    return words;
}
