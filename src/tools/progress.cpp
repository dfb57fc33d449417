// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/progress.h"

#include "platform/console/console.h"
#include "platform/console/line_output.h"
#include "screen/disk_error.h"

#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A real port takes about a minute for 128 KB with verify; four updates a
// second show that it moves without flooding a slow terminal.
constexpr Clock::duration NoteInterval = std::chrono::milliseconds(250);
constexpr uint64_t WholeFile = 100;
constexpr std::string_view CompleteText = " Loading...  complete       ";

void ShowProgress(void* context)
{
    auto& progress = *static_cast<LoadProgress*>(context);
    progress.mark = ShowBlinkingProgress(progress.text);
    progress.shown = true;
    SinkBegin(progress.cover.covered);
}

// On the command line a teletype's note; in the menu program's box the
// cells after the text, so that no other cell of the box moves.
void ShowNote(const char* note)
{
    if (LineConsoleInUse())
        ShowLineNote(note);
    else
        ShowCellNote(note);
}

void NotePercent(LoadProgress& progress, uint64_t read, uint64_t length)
{
    const Clock::time_point now = Clock::now();
    if (progress.noted && now - progress.lastNote < NoteInterval) return;
    progress.noted = true;
    progress.lastNote = now;
    const uint64_t percent = read >= length ? WholeFile : read * WholeFile / length;
    char note[8];
    std::snprintf(note, sizeof note, " %u%%", static_cast<unsigned>(percent));
    ShowNote(note);
}

// A percentage beside the text, renewed a few times a second. Not part of
// the line: a pipe or file never sees it, and it is gone before the load's
// closing text.
void NoteRead(void* context, uint64_t read, uint64_t length)
{
    auto& progress = *static_cast<LoadProgress*>(context);
    SinkProgress(progress.cover.covered, read, length);
    // A pipe has no end to measure against; before the text there is
    // nothing to stand beside.
    if (length != 0 && progress.shown) NotePercent(progress, read, length);
    ConsoleTick();  // lets a full-screen terminal show the blinking progress
}

Status PassOn(void* context, const ImageByte& byte)
{
    return SinkWrite(static_cast<LoadProgress*>(context)->cover.covered, byte);
}

RunTaken PassOnRun(void* context, const ImageRun& run)
{
    return SinkWriteRun(static_cast<LoadProgress*>(context)->cover.covered, run);
}

}  // namespace

ImageSink ShowingProgress(LoadProgress& progress, const ImageSink& covered)
{
    const std::string_view text = progress.text;
    progress = LoadProgress{};
    progress.text = text;
    progress.cover.covered = covered;
    ImageSink sink = Covering(progress.cover, PassOn, PassOnRun);
    sink.begin = ShowProgress;
    sink.progress = NoteRead;
    return sink;
}

ProgressMark ShowBlinkingProgress(std::string_view text)
{
    textAttr |= BlinkBit;
    WriteChar(LineFeed);
    WriteChar(CarriageReturn);
    WriteText(text);
    return {WhereX() - static_cast<int>(text.size()), WhereY()};
}

void ReturnToProgress(const ProgressMark& mark)
{
    WipeLineNote();
    WipeCellNote();
    textAttr &= static_cast<uint8_t>(~BlinkBit);
    GotoXY(mark.x, mark.y);
}

void EndBinaryProgress(const LoadProgress& progress, const Outcome& outcome)
{
    if (!progress.shown) return;
    ReturnToProgress(progress.mark);
    WriteText(progress.text);
    if (outcome.status == Status::LoadStopped) WriteText(StoppedText);
    Beep();
}

void EndHexProgress(const LoadProgress& progress, const Outcome& outcome)
{
    if (!progress.shown) return;
    // The refusal stands where the load stopped, blinking with the text.
    if (const std::string refusal = RefusalText(outcome); !refusal.empty()) {
        WriteText(refusal);
        WriteChar(Bell);
    }
    ReturnToProgress(progress.mark);
    WriteText(outcome.status == Status::Ok ? CompleteText : progress.text);
    WriteLine(outcome.status == Status::LoadStopped ? StoppedText : "");
    WriteChar(Bell);
    WriteLine();
}

void EndProgress(const LoadProgress& progress, FileType type, const Outcome& outcome)
{
    if (type == Binary)
        EndBinaryProgress(progress, outcome);
    else
        EndHexProgress(progress, outcome);
}

void EndCompareProgress(const LoadProgress& progress, const Outcome& outcome)
{
    if (!progress.shown) return;
    const std::string refusal = RefusalText(outcome);
    if (!refusal.empty()) WriteText(refusal);
    ReturnToProgress(progress.mark);
    WriteText(progress.text);
    if (outcome.status == Status::LoadStopped) WriteText(StoppedText);
    Beep();
    WriteLine();
}
