// The usage pages as `romux -?` shows them, on whichever console fits:
// the terminal (the last page stays after the end) or the page printer.
#include "app/help.h"
#include "platform/console/console.h"
#include "platform/console/terminal.h"
#include "platform/console/page_printer.h"
#include "platform/machine.h"
#include "state/product.h"

int main()
{
    PlatformStart(product.programName);
    if (UseTerminalConsole())
        KeepScreenOnExit();
    else
        UsePagePrinterConsole();
    ShowUsage();
    CloseConsoleDevice();
    PlatformStop();
    return 0;
}
