// SPDX-License-Identifier: GPL-2.0-or-later
// The target on a board's reset line (reset=Dn:L of its port): held while
// what its ROM holds is not an image, let run when it is. Without a line
// every one of these does nothing.
#pragma once
#include "link/link.h"

#include <string>

bool HasResetLine(const Board& board);
// "D7", for the messages; empty without a line.
std::string ResetLineText(const Board& board);
void HoldTarget(const Board& board);
void LetTargetRun(const Board& board);
bool TargetHeld(const Board& board);
// One line on standard error when the line holds the target:
// "romux: the target is held in reset (D7): why".
void TellTargetHeld(const Board& board, const std::string& why);
