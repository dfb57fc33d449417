// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/board_port.h"

#include "screen/disk_error.h"
#include "platform/console/console.h"
#include "platform/port_startup.h"
#include "platform/ports/port_backend.h"
#include "state/settings.h"

#include <string>

Board CurrentBoard() { return BoardOfLpt(settings.lpt); }

bool SelectBoardPort(int lpt)
{
    SelectPort(lpt);
    if (BiosPrinterBase(lpt) != 0) return true;
    // A port that start-up could not use has had its reason on stderr.
    if (!PortTroubleTold(lpt)) WriteLine(NotInstalledText(lpt).substr(1));  // at the line's start, unlike a load's
    return false;
}

std::string BoardPortName(int lpt)
{
    const std::string name = "LPT" + std::to_string(lpt);
    const std::string setup = DescribeBoardSetup(AttachedBoardSetup(lpt));
    return setup.empty() ? name : name + " (" + setup + ")";
}
