// SPDX-License-Identifier: GPL-2.0-or-later
// The one place where outcomes become words. The texts are the
// program's own, misspellings included; users and scripts know them so.
#include "screen/disk_error.h"

#include "platform/console/console.h"

namespace {

struct DiskErrorEntry {
    uint16_t code;
    const char* text;
};

constexpr DiskErrorEntry diskErrors[] = {
    // DOS function codes
    {1, " Invalid Function Number"},
    {2, " File Not Found"},
    {3, " Path Not Found"},
    {4, " Too Many Open Files"},
    {5, " File Access Denied"},
    {6, " Invalid File Handle"},
    {12, " Invalid Acces Code"},
    {15, " Invalid Drive Number"},
    {16, " Cannot Remove Current Directory"},
    {17, " Cannot Rename Across Drive"},
    // file layer
    {100, " Disk Read Error"},
    {101, " Disk Write Error"},
    {102, " File Not Assigned"},
    {103, " File Not Open"},
    {104, " File Not Open For Input"},
    {105, " File Not Open For Output"},
    {106, " Invalid Numeric Format"},
    // critical errors 0..12, raised by 150
    {150, " Disk Is Write Protected"},
    {151, " Unknow Unit"},
    {152, " Drive Not Read"},
    {153, " Unknow Command"},
    {154, " CRC Error"},
    {155, " Bad Drive Request Structure Length"},
    {156, " Disk Seek Error"},
    {157, " Unknow Media Type"},
    {158, " Sector Not Found"},
    {159, " Printer Out Of Paper"},
    {160, " Device Write Fault"},
    {161, " Device Read Fault"},
    {162, " Hardware Failure"},
    // the program's own: a byte did not read back as written
    {255, " Writing ROMUX error..."},
};

}  // namespace

const char* DiskErrorText(uint16_t code)
{
    for (const DiskErrorEntry& entry : diskErrors)
        if (entry.code == code) return entry.text;
    return nullptr;
}

void ShowDiskError(uint16_t code)
{
    if (const char* text = DiskErrorText(code)) WriteLine(text);
}

std::string NotInstalledText(int lpt) { return " Printer port LPT" + std::to_string(lpt) + " not installed"; }

std::string PortUnusableText(int lpt, const std::string& reason)
{
    return " Printer port LPT" + std::to_string(lpt) + ": " + reason;
}
