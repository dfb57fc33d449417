// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/board_port.h"
#include "screen/disk_error.h"
#include "state/settings.h"
#include "tools/load_dialog.h"
#include "tools/file_dialog.h"
#include "tools/port_status.h"
#include "jobs/board_writer.h"
#include "jobs/image_file.h"
#include "tools/progress.h"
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
// Five digits and a notation: 0x1FFFF, 1FFFFh, $1FFFF.
constexpr uint8_t LoadAddressLength = AddressFieldLength + 2;

const char* AddressLabel()
{
    return settings.fileType == Binary ? " Start Address :" : " Offset    : ";
}

bool HexLoader() { return settings.fileType == IntelHex || settings.fileType == MotorolaS; }

constexpr uint8_t NotFound = CodeOf(Status::FileNotFound);
constexpr uint8_t DriveNotReady = CodeOf(Status::DriveNotReady);

// The plan the dialog's fields and the Options menu make.
Plan PlanOf(const ImageFile& image)
{
    Plan plan;
    plan.image = image;
    plan.lpt = settings.lpt;
    plan.verify = settings.verify != 0;
    return plan;
}

LoadReport Load(const std::string& name, int32_t address)
{
    TraceOffForFile(ResolveFileName(name));
    return LoadPlanIntoMemory(PlanOf({name, settings.fileType, settings.loadMethod, address}));
}

// The address in the notations toolchains write: a letter that is no
// digit must not stand for one (1000h is 1000h, not 10011h).
bool TakeLoadAddress(const std::string& text, int32_t& address)
{
    std::string digits;
    if (text.empty()) {
        address = 0;
        return true;
    }
    if (!HexDigitsOf(text, digits) || digits.size() > AddressFieldLength) return false;
    HexToLong(digits, address);
    return true;
}

// Asked again after anything else, as a range is: the range error in the
// field's place, beeps and a key. False when the field or the error was
// left with Esc.
bool ReadLoadAddress(int32_t& address)
{
    const int x = WhereX(), y = WhereY();
    for (;;) {
        std::string text;
        InputLine(text, LoadAddressLength);
        if (text == EscText) return false;
        if (TakeLoadAddress(text, address)) return true;
        GotoXY(x, y);
        ClearEol();
        const char key = ShowRangeError(x, y);
        SetTextColor(LightCyan);
        GotoXY(x, y);
        ClearEol();
        if (key == KeyEsc) return false;
    }
}

char StrikeAnyKey()
{
    WriteText(" Strike any key...");
    return WaitForKey();
}

// Loads until the drive is ready or the user gives up; false after Esc.
bool LoadRetryingDrive(const std::string& name, int32_t address, LoadReport& report)
{
    for (;;) {
        report = Load(name, address);
        if (CodeOf(report.outcome.status) != DriveNotReady) return true;
        ClearScreen();
        ShowDiskError(DriveNotReady);
        if (StrikeAnyKey() == KeyEsc) return false;
    }
}

void ShowLoadError(Status status, const std::string& name)
{
    WriteText("\n\r");
    if (status == Status::PortStopped)
        WriteLine(PortTrouble());
    else
        ShowDiskError(CodeOf(status));
    if (CodeOf(status) == NotFound) WriteLine("   \"" + name + "\"");
}

// A port that cannot take the bytes is not loaded through at all: the
// attempt ends as if the load had found the port stopped.
bool PortCanLoad(Outcome& outcome)
{
    outcome.status = PortTrouble().empty() ? Status::Ok : Status::PortStopped;
    return outcome.status == Status::Ok;
}

// A hex load that ended early with its file open has its line to read first.
bool HexLoadFailed(const Outcome& outcome)
{
    return HexLoader() && outcome.opened && outcome.status != Status::Ok && !Stopped(outcome.status);
}

// What the hex loader told on its line is not told again.
bool ToldOnLine(const Outcome& outcome) { return HexLoader() && !RefusalText(outcome).empty(); }

// A byte that would land on another, or where the board's EPROM type is
// never read, stopped a binary load: said beside its progress text, as a
// hex load says it where it stopped.
bool TellConflict(const Outcome& outcome)
{
    if (HexLoader() || (outcome.status != Status::AddressConflict && outcome.status != Status::BeyondEprom))
        return false;
    WriteText("  " + RefusalText(outcome));
    Beep();
    WriteLine();
    return true;
}

// Bytes that a wrap moved or that landed above 1FFFFh, a line each, as the
// command line says them; true when there were any.
bool TellLanding(const Placement& placement)
{
    const std::vector<std::string> lines = PlacementLines(placement);
    for (const std::string& line : lines) WriteLine(" " + line);
    return !lines.empty();
}

// One file name, address and load. False when the user leaves the dialog;
// cleared tells whether the next prompt starts a fresh window.
bool Attempt(bool& cleared)
{
    // The name is told upper case, as the dialog always did, but looked up
    // as typed: with rom.bin and ROM.BIN both there, rom.bin means rom.bin.
    // The files layer matches case-blind only when no such name exists.
    std::string typed;
    GotoXY(1, WhereY());
    ClearEol();
    WriteText(" FILE NAME :");
    InputLine(typed, FileNameLength);
    std::string name = typed;
    UpperCaseText(name);
    // Only the first prompt stands out in yellow.
    SetTextColor(LightCyan);
    if (name.empty() || name == EscText) return false;

    WriteText("\r\n");
    WriteText(AddressLabel());
    int32_t address = 0;
    if (!ReadLoadAddress(address)) return false;

    LoadReport report;
    Outcome& outcome = report.outcome;
    if (PortCanLoad(outcome) && !LoadRetryingDrive(typed, address, report)) return false;
    // The progress line says " Stopped"; the next prompt comes below it.
    if (outcome.status == Status::LoadStopped) {
        if (settings.fileType == Binary) WriteLine();
        cleared = false;
        return true;
    }
    const bool conflictTold = TellConflict(outcome);
    // Lines that a hex load's own wait does not hold are held by one of theirs.
    const bool landingTold = TellLanding(report.placement);
    if ((HexLoadFailed(outcome) || landingTold) && StrikeAnyKey() == KeyEsc) return false;
    if (outcome.status != Status::Ok && !ToldOnLine(outcome) && !conflictTold) {
        ShowLoadError(outcome.status, name);
        cleared = false;
        return true;
    }
    // What was told stays to be read until the next prompt below it.
    cleared = !landingTold && !conflictTold;
    return true;
}

}  // namespace

namespace {

ImageSink CoverWithProgress(void* context, const ImageSink& chain)
{
    return ShowingProgress(*static_cast<LoadProgress*>(context), chain);
}

// The dump opens where a load began, and Quit asks about a board it wrote.
void NoteLoad(const ImageFile& image, const LoadProgress& progress, const Outcome& outcome)
{
    EndProgress(progress, image.type, outcome);
    if (outcome.changed) memoryChanged = 1;
    if (outcome.placed) viewAddress = outcome.start;
}

}  // namespace

LoadReport LoadPlanIntoMemory(const Plan& plan)
{
    LoadReport report;
    LoadProgress progress;
    const BoardTarget target{BoardOfLpt(plan.lpt), plan.verify, StopBeforeByte};
    LoadThroughChain(plan, target, report, {CoverWithProgress, &progress});
    NoteLoad(plan.image, progress, report.outcome);
    return report;
}

Outcome LoadIntoMemory(const ImageFile& image) { return LoadPlanIntoMemory(PlanOf(image)).outcome; }

Outcome LoadIntoMemory(const ImageFile& image, const ImageSink& end)
{
    LoadProgress progress;
    const Outcome outcome = LoadImageFile(image, ShowingProgress(progress, end));
    NoteLoad(image, progress, outcome);
    return outcome;
}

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
