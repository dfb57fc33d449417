// SPDX-License-Identifier: GPL-2.0-or-later
// The line-output console device for command-line mode.
#pragma once
#include <string_view>

// Line output to stdout, teletype style; for command-line mode. Each screen
// row goes out as a line of UTF-8 when a line feed leaves it, up to the
// furthest column written on it; bells follow the row's text. A row still
// open when the device closes goes out as a last line. On a terminal the
// text shows as it is written (a move back: carriage return and rewrite;
// blink: SGR 5), leaving the same text visible.
void UseLineConsole();
// The same on standard error, when standard output carries data.
void UseLineConsoleOnStandardError();
// True while the line output is the console's device.
bool LineConsoleInUse();
// On a terminal only: a short text shown right of what the line says so
// far (how far a load has come), with the cursor kept where it was. It is
// not part of the line: the next output wipes it first, and so does
// WipeLineNote. Into a pipe or file, or with another device in use, nothing
// happens.
void ShowLineNote(std::string_view text);
void WipeLineNote();
// Into a pipe or file, with the line device in use: text goes out as one
// line of its own however long, not cut into rows of the screen's width
// (a log's line that grep must find whole); true when it went out so.
// On a terminal, or with another device in use, nothing happens.
bool WriteWholeLine(std::string_view text);
// A line of a log (a watch's reloads): whole as above into a pipe or a
// file, and as WriteLine writes it otherwise.
void WriteLogLine(std::string_view text);
