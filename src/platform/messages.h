// SPDX-License-Identifier: GPL-2.0-or-later
// What the platform says on standard error: every line begins with the
// program's name, and the warnings of start-up are counted.
#pragma once
#include <initializer_list>
#include <string>

// The name the platform's messages begin with ("romux").
const std::string& ProgramName();
// Kept in lower case, whatever the product calls itself.
void SetProgramName(const char* name);

// "romux: words" on standard error, after everything standard output
// holds, so that the two read in order where they go to one place.
void SayError(const std::string& words);
// "romux: FILE: words": what went wrong with a file the user named.
void SayFileError(const std::string& fileName, const std::string& words);

// One line on standard error, built in place and written with one system
// call, so that the way out may say it from a signal handler; a line longer
// than the buffer is cut.
void WriteStderrLine(std::initializer_list<const char*> parts);

// Start-up warnings printed on standard error (unusable ports, a bad
// variable, a failed self-check). The full screen would cover them at once,
// so the terminal device lets the user read them first.
void NoteStartupWarning();
int StartupWarnings();
// None counted, as at start-up.
void ResetStartupWarnings();
