#include "tools/board_port.h"

#include "platform/console/console.h"
#include "platform/machine.h"
#include "state/settings.h"

#include <string>

bool SelectBoardPort(int lpt)
{
    SelectPort(BiosPrinterBase(lpt));
    if (settings.dataPort != 0) return true;
    WriteLine("Printer port LPT" + std::to_string(lpt) + " not installed");
    return false;
}
