// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/board_port.h"
#include "tools/port_status.h"

#include "platform/port_startup.h"
#include "platform/ports/ports.h"
#include "screen/disk_error.h"

std::string PortTrouble(const Board& board)
{
    // Start-up's reason was on the screen before the menu took it; the box
    // repeats it (the device's name stood there) rather than call the port
    // not installed.
    if (board.dataPort == 0) {
        const char* failure = PortTroubleReason(board.lpt);
        return failure ? PortUnusableText(board.lpt, failure) : NotInstalledText(board.lpt);
    }
    if (const char* reason = PortFailure(board.dataPort)) return std::string(" ") + reason;
    return {};
}

std::string PortTrouble() { return PortTrouble(CurrentBoard()); }
