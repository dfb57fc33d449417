// SPDX-License-Identifier: GPL-2.0-or-later
// The usage pages as `romux -?` shows them, on whichever console fits, without
// the rest of start-up: the terminal (the last page stays after the end) or
// the page printer.
#include "app/modes.h"
#include "platform/cleanup.h"
#include "platform/console/console.h"
#include "platform/port_startup.h"
#include "state/product.h"

int main()
{
    PlatformStart(product.programName, PortUse::None);
    int status = RunUsage();
    CloseConsoleDevice();
    PlatformStop();
    return status;
}
