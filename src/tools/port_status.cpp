// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/board_port.h"
#include "tools/port_status.h"

#include "platform/port_startup.h"
#include "platform/ports/ports.h"
#include "screen/disk_error.h"
#include "state/settings.h"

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

bool RetryCurrentPort() { return BiosPrinterBase(settings.lpt) == 0 && RetryHeldPort(settings.lpt); }

bool RetryHeldPorts()
{
    bool back = false;
    for (int lpt = 1; lpt <= PortCount; ++lpt) back = RetryHeldPort(lpt) || back;
    return back;
}
