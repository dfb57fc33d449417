// SPDX-License-Identifier: GPL-2.0-or-later
// Console output as a teletype would print it: the console keeps writing
// into video memory, and each screen row becomes one line of UTF-8 text when
// a line feed leaves it. Into a pipe or file a row goes out whole, so a
// rewrite at an earlier column (the loaders make their progress text steady
// that way) only changes what the line will say. On a terminal the text goes
// out as it is written, a move back becomes a carriage return and a rewrite,
// and the blink bit becomes SGR 5; what is left on the line is the same.
#include "platform/console/console.h"
#include "platform/console/console_device.h"
#include "platform/console/line_output.h"
#include "platform/console/cp437.h"
#include "platform/console/video.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* BlinkOn = "\033[5m";
constexpr char AttributesOff[] = "\033[0m";
constexpr int MaxNoteWidth = 16;  // a note is a few characters (" 42%")

struct LineState {
    int fd = STDOUT_FILENO;            // where the lines go
    bool live = false;                 // that is a terminal
    int furthest[ScreenRows + 1] = {}; // last column written per row, 0: nothing to print
    int bells = 0;                     // sounded since the last line went out
    int liveRow = 0;                   // row whose text the terminal line shows, 0: none
    int liveColumn = 0;                // columns of it shown so far
    bool liveBlink = false;
    int noteWidth = 0;                 // columns of the note right of the cursor, 0: none
};

LineState line;

uint16_t CellAt(int x, int y) { return ActiveVideoMemory()[(y - 1) * ScreenColumns + (x - 1)]; }

void Emit(const std::string& text)
{
    std::FILE* stream = line.fd == STDERR_FILENO ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void AppendBells(std::string& out)
{
    out.append(static_cast<std::size_t>(line.bells), '\a');
    line.bells = 0;
}

// Pipe or file: a row goes out whole, up to the furthest column written.
void AppendRow(std::string& out, int y)
{
    for (int x = 1; x <= line.furthest[y]; ++x) AppendCp437(out, static_cast<uint8_t>(CellAt(x, y)));
    line.furthest[y] = 0;
}

// The window scrolls right after the line feed of its bottom row; the rows
// not yet printed move up with their text.
void FollowScroll(int y)
{
    if (y != WindowBottom()) return;
    for (int row = WindowTop(); row < WindowBottom(); ++row) line.furthest[row] = line.furthest[row + 1];
    line.furthest[WindowBottom()] = 0;
}

void AppendLiveCell(std::string& out, uint16_t cell)
{
    bool blink = (cell >> 8) & BlinkBit;
    if (blink != line.liveBlink) {
        out += blink ? BlinkOn : AttributesOff;
        line.liveBlink = blink;
    }
    AppendCp437(out, static_cast<uint8_t>(cell));
}

// Blanks over the note, then back: backspace and blank are all a terminal
// needs, and the line's own text is not touched.
void AppendNoteWipe(std::string& out)
{
    out.append(static_cast<std::size_t>(line.noteWidth), ' ');
    out.append(static_cast<std::size_t>(line.noteWidth), '\b');
    line.noteWidth = 0;
}

void EndLiveLine(std::string& out)
{
    AppendNoteWipe(out);
    if (line.liveBlink) out += AttributesOff;
    line.liveBlink = false;
    line.liveRow = line.liveColumn = 0;
    out += '\n';
}

void WrittenLive(int x, int y)
{
    std::string out;
    AppendNoteWipe(out);
    if (line.liveRow != y) {
        if (line.liveRow != 0) EndLiveLine(out);  // moved to another row without a line feed
        line.liveRow = y;
    }
    if (x <= line.liveColumn) {
        out += '\r';
        line.liveColumn = 0;
    }
    for (int column = line.liveColumn + 1; column <= x; ++column) AppendLiveCell(out, CellAt(column, y));
    line.liveColumn = x;
    Emit(out);
}

void Written(int x, int y)
{
    if (line.live) {
        WrittenLive(x, y);
        return;
    }
    if (x > line.furthest[y]) line.furthest[y] = x;
}

void LineFeed(int y)
{
    std::string out;
    if (line.live) {
        EndLiveLine(out);
    } else {
        AppendRow(out, y);
        AppendBells(out);
        out += '\n';
        FollowScroll(y);
    }
    Emit(out);
}

void Bell()
{
    if (line.live)
        Emit("\a");
    else
        ++line.bells;
}

// The program ends inside a row: it is printed as a line of its own.
void Close()
{
    std::string out;
    if (line.live) {
        AppendNoteWipe(out);
        if (line.liveRow != 0) EndLiveLine(out);
    } else {
        int last = 0;
        for (int y = 1; y <= ScreenRows; ++y)
            if (line.furthest[y] > 0) last = y;
        for (int y = 1; y <= last; ++y) {
            if (line.furthest[y] == 0) continue;
            AppendRow(out, y);
            if (y == last) AppendBells(out);
            out += '\n';
        }
        AppendBells(out);
    }
    Emit(out);
}

// Run from the platform's cleanup stack, perhaps inside a signal handler
// (Ctrl+C during a load), so system calls only: a line cut short must not
// leave the shell's prompt blinking after it or a load's note beside it.
void EndLineOnExit()
{
    char out[2 * MaxNoteWidth + sizeof AttributesOff];
    std::size_t used = 0;
    for (int i = 0; i < line.noteWidth; ++i) out[used++] = ' ';
    for (int i = 0; i < line.noteWidth; ++i) out[used++] = '\b';
    line.noteWidth = 0;
    if (line.liveBlink) {
        for (std::size_t i = 0; i + 1 < sizeof AttributesOff; ++i) out[used++] = AttributesOff[i];
        line.liveBlink = false;
    }
    if (used == 0) return;
    ssize_t written = write(line.fd, out, used);
    (void)written;
}

const ConsoleDevice lineDevice{.name = "line", .bell = Bell, .written = Written, .lineFeed = LineFeed, .close = Close};

void UseLineConsoleOn(int fd)
{
    line = LineState{};
    line.fd = fd;
    line.live = isatty(line.fd) == 1;
    static bool cleanupPushed = false;
    if (line.live && !cleanupPushed) {
        PushConsoleCleanup(EndLineOnExit);
        cleanupPushed = true;
    }
    UseConsoleDevice(&lineDevice);
}

}  // namespace

void UseLineConsole() { UseLineConsoleOn(STDOUT_FILENO); }

void UseLineConsoleOnStandardError() { UseLineConsoleOn(STDERR_FILENO); }

bool LineConsoleInUse() { return CurrentConsoleDevice() == &lineDevice; }

void ShowLineNote(std::string_view text)
{
    if (!line.live || CurrentConsoleDevice() != &lineDevice) return;
    std::string out;
    AppendNoteWipe(out);
    const std::string_view shown = text.substr(0, MaxNoteWidth);
    out += shown;
    out.append(shown.size(), '\b');
    line.noteWidth = static_cast<int>(shown.size());
    Emit(out);
}

void WipeLineNote()
{
    if (!line.live || line.noteWidth == 0) return;
    std::string out;
    AppendNoteWipe(out);
    Emit(out);
}

bool WriteWholeLine(std::string_view text)
{
    if (line.live || CurrentConsoleDevice() != &lineDevice) return false;
    std::string out;
    for (const char c : text) AppendCp437(out, static_cast<uint8_t>(c));
    AppendBells(out);
    out += '\n';
    Emit(out);
    return true;
}

void WriteLogLine(std::string_view text)
{
    if (!WriteWholeLine(text)) WriteLine(text);
}
