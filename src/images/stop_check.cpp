#include "images/stop_check.h"

#include "platform/console/console.h"
#include "platform/port_startup.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/ports.h"
#include "platform/signals.h"
#include "screen/keys.h"
#include "state/settings.h"

namespace {


// The LPT whose BIOS word the settings took; a port that is not installed
// has the word 0, and the lowest such LPT is the one that was chosen.
int SelectedLpt()
{
    for (int lpt = 1; lpt <= PortCount; ++lpt)
        if (BiosPrinterBase(lpt) == settings.dataPort) return lpt;
    return 1;
}

}  // namespace

bool StopRequested()
{
    if (StopSignal() != 0) return true;
    while (KeyWaiting()) {
        const uint8_t key = ReadKey();
        if (key == KeyEsc) return true;
        if (key == 0) ReadKey();  // the scan code of an extended key
    }
    return false;
}

std::string NotInstalledText(int lpt) { return " Printer port LPT" + std::to_string(lpt) + " not installed"; }

std::string PortTrouble()
{
    if (settings.dataPort == 0) return NotInstalledText(SelectedLpt());
    if (const char* reason = PortFailure(settings.dataPort)) return std::string(" ") + reason;
    return {};
}
