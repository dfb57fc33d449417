// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/target_reset.h"

#include "platform/messages.h"
#include "platform/ports/ports.h"

// Turns a board into calls on the port layer for its reset line, keyed by the port's base word; a
// base of 0 never gets that far. Holding and releasing test only the base, while the queries also
// need a wired line.
bool HasResetLine(const Board& board) { return board.dataPort != 0 && IsWired(ResetLineOf(board.dataPort)); }

std::string ResetLineText(const Board& board)
{
    return HasResetLine(board) ? ResetLineName(ResetLineOf(board.dataPort)) : "";
}

void HoldTarget(const Board& board)
{
    if (board.dataPort != 0) DriveTarget(board.dataPort, Target::Held);
}

void LetTargetRun(const Board& board)
{
    if (board.dataPort != 0) DriveTarget(board.dataPort, Target::Running);
}

bool TargetHeld(const Board& board) { return HasResetLine(board) && TargetOnPort(board.dataPort) == Target::Held; }

void TellTargetHeld(const Board& board, const std::string& why)
{
    // A board without a line never counts as held, so it stays silent here.
    if (!TargetHeld(board)) return;
    SayError("the target is held in reset (" + ResetLineText(board) + "): " + why);
}
