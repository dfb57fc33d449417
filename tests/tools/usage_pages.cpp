// The usage pages as `romux -?` shows them, on whichever console fits:
// the terminal (the last page stays after the end) or the page printer.
#include "app/help.h"
#include "platform/console_device.h"
#include "platform/machine.h"

int main()
{
    if (!PlatformStart()) return 1;
    if (UseTerminalConsole())
        KeepScreenOnExit();
    else
        UsePagePrinterConsole();
    ShowUsage();
    CloseConsoleDevice();
    PlatformStop();
    return 0;
}
