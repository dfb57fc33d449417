// SPDX-License-Identifier: GPL-2.0-or-later
// Output devices that write to standard output: the line output of
// command-line mode (in a pipe and on a terminal) and the page printer.
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/line_output.h"
#include "platform/console/page_printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs console output with standard output redirected to a file or to a
// pseudo-terminal, and gives back the bytes written.
std::string CaptureOutput(bool onTerminal, const std::function<void()>& write, void (*useDevice)() = UseLineConsole)
{
    // Text still in the stdio buffer belongs to the real output; without this flush it would end
    // up in the captured bytes.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int reader = -1;
    int writer = -1;
    if (onTerminal) {
        // Here reader is the controlling side of the pseudo-terminal and writer the side a program
        // sees as its terminal.
        EXPECT_EQ(openpty(&reader, &writer, nullptr, nullptr, nullptr), 0);
    } else {
        char path[] = "/tmp/line_output_XXXXXX";
        writer = mkstemp(path);
        // A second open gives the reader its own file offset, still at 0 after the writer has
        // moved on. The unlinked file lives until both descriptors are closed.
        reader = open(path, O_RDONLY);
        unlink(path);
    }
    dup2(writer, STDOUT_FILENO);
    ResetConsole();
    // The device is chosen after dup2, so whatever it asks about standard output is answered by
    // the file or pseudo-terminal.
    useDevice();
    write();
    // Closing and flushing come before standard output is restored, because the end of an
    // unfinished row is part of the result: "abc\a" is expected as "abc\a\n".
    CloseConsoleDevice();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(writer);
    // Without O_NONBLOCK a read from the pseudo-terminal could wait for more; now 0 or an error
    // ends the loop. Reading starts only after write has returned, so terminal output has to fit
    // the pseudo-terminal's buffer.
    fcntl(reader, F_SETFL, O_NONBLOCK);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    close(reader);
    UseHeadlessConsole();
    return bytes;
}

// What a terminal leaves visible: carriage returns rewind the line, SGR
// sequences and bells show nothing.
std::string VisibleText(const std::string& bytes)
{
    std::string text;
    std::string row;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char ch = bytes[i];
        // Skips to the 'm' that ends an SGR sequence; any other kind of sequence would swallow
        // text up to the next 'm'.
        if (ch == '\033') {
            while (i < bytes.size() && bytes[i] != 'm') ++i;
        } else if (ch == '\r') {
            // Only the column goes back, the row stays: "ab\rc" leaves "cb", and a \r just before
            // \n changes nothing.
            column = 0;
        } else if (ch == '\n') {
            text += row + '\n';
            row.clear();
            column = 0;
        } else if (ch != '\a') {
            if (column < row.size())
                row[column] = ch;
            else
                row += ch;
            ++column;
        }
    }
    return text + row;
}

// The expected texts are written for a pipe, bells included, while VisibleText drops bells; this
// makes the two comparable.
std::string WithoutBells(std::string text)
{
    std::erase(text, '\a');
    return text;
}

// The loaders' progress text: blinking, then rewritten steady in place, then
// completed on the same line.
void LoaderProgress()
{
    WriteLine("");
    // Bit 7 of the attribute is blink, which the terminal test looks for as SGR 5.
    textAttr |= 0x80;
    WriteText("\n\r Loading...");
    // " Loading..." has 11 characters, so after it the cursor is in column 12 and x becomes 1, the
    // column where it began.
    int x = WhereX() - 11;
    int y = WhereY();
    textAttr &= 0x7F;
    Beep();
    GotoXY(x, y);
    WriteText(" Loading...");
    WriteLine("  complete       ");
}

struct OutputCase {
    const char* name;
    void (*write)();
    const char* expected;  // in a pipe
};

// Both the pipe and the terminal test run these cases. In "abc\b\bX" the cursor goes back to
// column 2, so X replaces b and c stays. In the loader case the bell sounds before the rewrite,
// yet a pipe gets it after the finished row.
const OutputCase outputCases[] = {
    {"empty line", [] { WriteLine(""); }, "\n"},
    {"code page 437 as UTF-8", [] { WriteLine("\xC9\xCD\xBB\xBA\xC8\xBC \x18\x1B\x7F\xDF\x82"); },
     "╔═╗║╚╝ ↑←⌂▀é\n"},
    {"rewrite keeps the furthest column", LoaderProgress, "\n\n Loading...  complete       \a\n"},
    {"bells after the row's text", [] { WriteText("Writing ROMUX error...\a"); WriteLine(""); WriteLine(""); },
     "Writing ROMUX error...\a\n\n"},
    {"written trailing blanks stay", [] { WriteLine("ab   "); }, "ab   \n"},
    {"unfinished row at the end", [] { WriteText("abc\a"); }, "abc\a\n"},
    {"backspace overwrites", [] { WriteLine("abc\b\bX"); }, "aXc\n"},
    {"a full row wraps", [] { WriteText(std::string(80, 'x') + "yz"); WriteLine(""); },
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\nyz\n"},
};

TEST(LineOutput, PipeGetsEachRowWhenItsLineEnds)
{
    for (const auto& test : outputCases)
        EXPECT_EQ(CaptureOutput(false, test.write), test.expected) << test.name;
}

// The bytes differ from a pipe's through colours and rewrites, so only what stays visible is
// compared.
TEST(LineOutput, TerminalShowsTheSameTextAsItComes)
{
    for (const auto& test : outputCases)
        EXPECT_EQ(VisibleText(CaptureOutput(true, test.write)), WithoutBells(test.expected)) << test.name;
}

TEST(LineOutput, TerminalShowsBlinkAndRewrite)
{
    std::string bytes = CaptureOutput(true, LoaderProgress);
    EXPECT_NE(bytes.find("\033[5m Loading..."), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\a"), std::string::npos);
    // The steady text must start with a carriage return and run straight on into "complete", which
    // shows that the blinking row was overwritten and not repeated below.
    EXPECT_NE(bytes.find("\r\033[0m Loading...  complete"), std::string::npos) << bytes;
}

TEST(LineOutput, PipeHasNoEscapeSequences)
{
    std::string bytes = CaptureOutput(false, LoaderProgress);
    EXPECT_EQ(bytes.find('\033'), std::string::npos);
}

TEST(LineOutput, ScrollingPastTheBottomKeepsEveryLineInOrder)
{
    std::string expected;
    // More lines than the screen has rows, so the first ones scroll away before the device is
    // closed and must have been written by then.
    for (int n = 1; n <= 40; ++n) expected += "line " + std::to_string(n) + "\n";
    std::string bytes = CaptureOutput(false, [] {
        for (int n = 1; n <= 40; ++n) WriteLine("line " + std::to_string(n));
    });
    EXPECT_EQ(bytes, expected);
}

TEST(PagePrinter, EveryKeyWaitPrintsThePageAndTheEndPrintsTheLast)
{
    // The keys are compared only after CaptureOutput returns, since a failure message printed
    // inside would land in the captured bytes.
    std::vector<uint8_t> keys;
    std::string bytes = CaptureOutput(
        false,
        [&keys] {
            WriteLine("first page   ");
            WriteLine("");
            WriteLine("\xDA\xC4\xBF");
            keys.push_back(ReadKey());
            ClearScreen();
            GotoXY(3, 20);
            WriteText("second");
            // The cursor moves back to the start of the row, yet "second" to its right must still
            // be printed.
            GotoXY(1, 20);
        },
        UsePagePrinterConsole);
    EXPECT_EQ(keys, std::vector<uint8_t>{' '});
    // Blanks at the end of "first page   " are dropped. The second page has its text in row 20,
    // column 3, hence 19 line ends and two blanks before it.
    EXPECT_EQ(bytes, "first page\n\n┌─┐\n\n" + std::string(19, '\n') + "  second\n");
}

TEST(PagePrinter, AWaitWithNothingNewGetsEscAndPrintsNothing)
{
    std::vector<uint8_t> keys;
    std::string bytes = CaptureOutput(
        false,
        [&keys] {
            WriteText("menu");
            keys.push_back(ReadKey());
            keys.push_back(ReadKey());
        },
        UsePagePrinterConsole);
    // The first wait prints the page and gets a space; the second finds nothing new and gets Esc.
    // "menu" appears once, so closing does not print the page again.
    EXPECT_EQ(keys, (std::vector<uint8_t>{' ', 0x1B}));
    EXPECT_EQ(bytes, "menu\n");
}

TEST(ConsoleDevice, ClosingTwiceAndWritingAfterTheEndAreHarmless)
{
    std::string bytes = CaptureOutput(false, [] {
        WriteText("done");
        // CaptureOutput closes the device a second time after this function returns; the line
        // written in between must not appear.
        CloseConsoleDevice();
        WriteLine("after the end");
    });
    EXPECT_EQ(bytes, "done\n");
}

}  // namespace
