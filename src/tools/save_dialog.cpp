// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/board_port.h"
#include "screen/disk_error.h"
#include "tools/save_dialog.h"
#include "tools/file_dialog.h"
#include "tools/port_status.h"
#include "link/link.h"
#include "platform/console/console.h"
#include "platform/files.h"
#include "screen/dialog_fields.h"
#include "screen/hex_text.h"
#include "screen/keys.h"
#include "state/settings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr uint8_t NotFound = CodeOf(Status::FileNotFound);
constexpr uint8_t WriteProtected = CodeOf(Status::WriteProtected);
constexpr uint8_t DriveNotReady = CodeOf(Status::DriveNotReady);
constexpr uint8_t AccessDenied = CodeOf(Status::AccessDenied);
constexpr uint8_t Stopped = CodeOf(Status::LoadStopped);  // a wait on a pipe given up

constexpr int EntryColumn = 20;
constexpr uint8_t FileNameLength = 30;

struct SaveRange {
    int32_t start;
    int32_t end;
};

// False when the field was left with Esc.
bool ReadAddress(int row, int32_t& address)
{
    GotoXY(EntryColumn, row);
    SetTextColor(White);
    return ReadAddressField(address);
}

// The copy counts up from the start to the end, so a range the wrong way
// round is refused before anything is opened. False when the user leaves.
bool ReadRange(SaveRange& range)
{
    for (;;) {
        ClearScreen();
        SetTextColor(LightCyan);
        WriteLine(" Start Address : ");
        WriteText(" End Address   : ");
        if (!ReadAddress(1, range.start) || !ReadAddress(2, range.end)) return false;
        // As in Fill: the board ends there, and a slip of the finger must
        // not write megabytes.
        if (range.end > MemoryTop) {
            range.end = MemoryTop;
            Beep();
        }
        if (range.start <= range.end) return true;
        if (ShowRangeError(2, 3) == KeyEsc) return false;
    }
}

// False after Esc or an empty name. The name is shown upper case, as the
// dialog always did; typed keeps the user's spelling, which is looked up
// first (the files layer matches case-blind only when no such name
// exists) and given to a new file, since a Linux user who types out.bin
// expects out.bin, not OUT.BIN.
bool ReadFileName(std::string& name, std::string& typed)
{
    WriteText("\n\r");
    SetTextColor(Yellow);
    WriteText(" FILE NAME : ");
    InputLine(name, FileNameLength);
    if (name.empty() || name == EscText) return false;
    typed = name;
    UpperCaseText(name);
    return true;
}

bool FileExists(const std::string& name)
{
    DosFile probe;
    if (FileOpenRead(probe, name) != 0) return false;
    FileClose(probe);
    return true;
}

// True on Y.
bool OverwriteAgreed(const std::string& name)
{
    ClearScreen();
    WriteText(" \"" + name + " is exist Over write Y/N :");
    char answer = 0;
    ChooseKey(answer, "NY", WhereX(), WhereY());
    return answer == 'Y';
}

const char* RetryPrompt(uint8_t status)
{
    switch (status) {
    case DriveNotReady: return " Stricke any key when ready...";
    case WriteProtected: return " Strike any key when ready...";
    default: return " Strike any key...";
    }
}

// Opens the file for the copy, asking before an existing file is replaced
// and letting the user retry after every failure. False when the user
// leaves (N, or Esc at a prompt); nothing has been truncated then unless
// Y was answered.
bool OpenTarget(const std::string& name, const std::string& typed, DosFile& file)
{
    uint8_t status = 0;
    bool agreed = false;
    for (;;) {
        bool opened = false;
        // After a write-protected disk the file is created straight away, as
        // the open would only fail the same way.
        if (status != WriteProtected) {
            status = FileOpenReadWrite(file, typed);
            opened = status == 0;
        }
        if (status == Stopped) return false;  // Esc while a pipe waited for its reader
        bool mayCreate = status == NotFound || status == WriteProtected || status == DriveNotReady;
        if (mayCreate && (agreed || !FileExists(typed))) {
            status = FileCreate(file, typed);
        } else {
            bool yes = OverwriteAgreed(name);
            if (opened) FileClose(file);
            if (!yes) return false;
            agreed = true;
            status = FileCreate(file, typed);
        }
        if (status == 0) return true;
        if (status == Stopped) return false;
        ClearScreen();
        ShowDiskError(status);
        WriteText(RetryPrompt(status));
        if (WaitForKey() == KeyEsc) return false;
    }
}

// The outcome of a save that did not run to its end, where the write
// error's text stands; the box closes after a key.
void ReportUnfinished(std::string_view text, bool bell)
{
    WriteText("\r\n");
    WriteLine(text);
    WriteText("  Strike any key...");
    if (bell) Beep();
    WaitForKey();
}

// What ended a copy early.
enum class CopyEnd { Done, WriteFailed, Stopped, PortFailed };

// Gathers the next block from the board, up to stop; it ends early, after
// a byte, when the user asks or the port stops answering.
CopyEnd GatherBlock(const Board& board, int32_t& address, int32_t stop, uint8_t* block, uint16_t& count)
{
    count = 0;
    while (count < FileBlockSize && address != stop) {
        if (StopRequested()) return CopyEnd::Stopped;
        if (LinkReadByte(board, address++, block[count++]) != Status::Ok) return CopyEnd::PortFailed;
    }
    return CopyEnd::Done;
}

// Every byte comes from the board at the moment it is saved; there is no
// other copy of the emulator's memory. A copy that ends early keeps what
// was read before it ended.
CopyEnd CopyToFile(const Board& board, const SaveRange& range, DosFile& file)
{
    uint8_t block[FileBlockSize];
    int32_t address = range.start;
    const int32_t stop = range.end + 1;
    CopyEnd end = CopyEnd::Done;
    while (end == CopyEnd::Done && address != stop) {
        ConsoleTick();  // lets a full-screen terminal show " Writing..."
        uint16_t count = 0;
        end = GatherBlock(board, address, stop, block, count);
        if (end == CopyEnd::PortFailed) --count;  // that byte never came from the board
        uint16_t done = 0;
        uint8_t status = FileWrite(file, block, count, done);
        if (status == Stopped)
            end = CopyEnd::Stopped;  // Esc while a pipe's reader took nothing
        else if (status != 0 || done < count)
            end = CopyEnd::WriteFailed;
    }
    FileClose(file);
    return end;
}

void ReportCopyEnd(CopyEnd end)
{
    switch (end) {
    case CopyEnd::WriteFailed: ReportUnfinished("  Write Error or Disk Full", true); break;
    case CopyEnd::Stopped: ReportUnfinished(StoppedText, false); break;
    case CopyEnd::PortFailed: ReportUnfinished(PortTrouble(), true); break;
    case CopyEnd::Done: break;
    }
}

void Save()
{
    SaveRange range{};
    std::string name;
    std::string typed;
    if (!ReadRange(range) || !ReadFileName(name, typed)) return;
    // Nothing is opened, so an existing file stays as it is.
    if (std::string trouble = PortTrouble(); !trouble.empty()) {
        ReportUnfinished(trouble, true);
        return;
    }
    // A board's RAM or the trace under the name (by any spelling or link):
    // truncating it would take the board's contents with it.
    if (IsProgramOwnFile(typed)) {
        ClearScreen();
        ShowDiskError(AccessDenied);
        WriteText(RetryPrompt(AccessDenied));
        WaitForKey();
        return;
    }
    DosFile file;
    if (!OpenTarget(name, typed, file)) return;
    GotoXY(1, WhereY());
    DeleteLine();
    WriteText(" Writing...");
    WriteText(name);
    ReportCopyEnd(CopyToFile(CurrentBoard(), range, file));
}

}  // namespace

void SaveDialog()
{
    SavedRect area;
    OpenFileDialogBox(" SAVE to FILE  ", area);
    Save();
    CloseFileDialogBox(area);
}
