#include "screen/disk_error.h"
#include "state/settings.h"
#include "images/load_dialog.h"
#include "images/file_dialog.h"
#include "images/hex_loader.h"
#include "images/image_writer.h"
#include "images/stop_check.h"
#include "platform/console/console.h"
#include "platform/files.h"
#include "platform/trace_policy.h"
#include "screen/dialog_fields.h"
#include "screen/hex_text.h"
#include "screen/keys.h"

#include <cstdint>
#include <string>

namespace {

constexpr uint8_t FileNameLength = 36;

const char* AddressLabel()
{
    return settings.fileType == Binary ? " Start Address :" : " Offset    : ";
}

bool HexLoader() { return settings.fileType == IntelHex || settings.fileType == MotorolaS; }

void Load(const std::string& name, int32_t address, uint8_t& result)
{
    TraceOffForFile(ResolveFileName(name));
    LoadByFileType(name, address, result);
}

char StrikeAnyKey()
{
    WriteText(" Strike any key...");
    return WaitForKey();
}

// Loads until the drive is ready or the user gives up; false after Esc.
bool LoadRetryingDrive(const std::string& name, int32_t address, uint8_t& result)
{
    for (;;) {
        // A flag left over from an earlier load, or from a try that stopped on
        // a read error, must not stop this one.
        loadFailed = false;
        Load(name, address, result);
        if (result != DriveNotReady) return true;
        ClearScreen();
        ShowDiskError(DriveNotReady);
        if (StrikeAnyKey() == KeyEsc) return false;
    }
}

void ShowLoadError(uint8_t result, const std::string& name)
{
    WriteText("\n\r");
    if (result == PortStopped)
        WriteLine(PortTrouble());
    else
        ShowDiskError(result);
    if (result == NotFound) WriteLine("   \"" + name + "\"");
}

// A port that cannot take the bytes is not loaded through at all: the
// attempt ends as if the load had found the port stopped.
bool PortCanLoad(uint8_t& result)
{
    result = PortTrouble().empty() ? 0 : PortStopped;
    return result == 0;
}

// One file name, address and load. False when the user leaves the dialog;
// cleared tells whether the next prompt starts a fresh window.
bool Attempt(bool& cleared)
{
    std::string name;
    GotoXY(1, WhereY());
    ClearEol();
    WriteText(" FILE NAME :");
    InputLine(name, FileNameLength);
    UpperCaseText(name);
    // Only the first prompt stands out in yellow.
    SetTextColor(LightCyan);
    if (name.empty() || name == EscText) return false;

    WriteText("\r\n");
    WriteText(AddressLabel());
    int32_t address = 0;
    if (!ReadAddressField(address)) return false;

    uint8_t result = 0;
    if (PortCanLoad(result) && !LoadRetryingDrive(name, address, result)) return false;
    // The progress line says " Stopped"; the next prompt comes below it.
    if (result == LoadStopped) {
        if (settings.fileType == Binary) WriteLine();
        cleared = false;
        return true;
    }
    if (result != PortStopped && HexLoader() && loadFailed && StrikeAnyKey() == KeyEsc) return false;
    if (result != 0) {
        ShowLoadError(result, name);
        cleared = false;
        return true;
    }
    cleared = true;
    return true;
}

}  // namespace

void LoadDialog()
{
    SavedRect area;
    OpenFileDialogBox(" LOAD FILE ", area);
    SetTextColor(Yellow);
    bool cleared = true;
    do {
        if (cleared) ClearScreen();
    } while (Attempt(cleared));
    CloseFileDialogBox(area);
}
