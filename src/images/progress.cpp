#include "images/progress.h"

#include "platform/console/console.h"
#include "platform/console/line_output.h"

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// A real port takes about a minute for 128 KB with verify; four updates a
// second show that it moves without flooding a slow terminal.
constexpr Clock::duration NoteInterval = std::chrono::milliseconds(250);
constexpr uint64_t WholeFile = 100;

struct LoadReading {
    uint64_t length = 0;  // 0: not known yet, or not a regular file
    bool lengthAsked = false;
    uint64_t read = 0;
    Clock::time_point lastNote{};
    bool noted = false;
};

LoadReading reading;

}  // namespace

ProgressMark ShowBlinkingProgress()
{
    reading = LoadReading{};
    textAttr |= BlinkBit;
    WriteChar(LineFeed);
    WriteChar(CarriageReturn);
    WriteText(LoadingText);
    return {WhereX() - static_cast<int>(LoadingText.size()), WhereY()};
}

void NoteLoadRead(const DosFile& file, uint16_t count)
{
    if (!reading.lengthAsked) {
        reading.length = FileLength(file);
        reading.lengthAsked = true;
    }
    reading.read += count;
    if (reading.length == 0) return;  // a pipe: no end to measure against
    const Clock::time_point now = Clock::now();
    if (reading.noted && now - reading.lastNote < NoteInterval) return;
    reading.noted = true;
    reading.lastNote = now;
    const uint64_t percent = reading.read >= reading.length ? WholeFile : reading.read * WholeFile / reading.length;
    char note[8];
    std::snprintf(note, sizeof note, " %u%%", static_cast<unsigned>(percent));
    ShowLineNote(note);
}

void ReturnToProgress(const ProgressMark& mark)
{
    WipeLineNote();
    textAttr &= static_cast<uint8_t>(~BlinkBit);
    GotoXY(mark.x, mark.y);
}
