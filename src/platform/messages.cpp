// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/messages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t LongestStderrLine = 1024;

std::string programName = "romux";
int startupWarnings = 0;

}  // namespace

const std::string& ProgramName() { return programName; }

void SetProgramName(const char* name)
{
    programName = name;
    for (char& c : programName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void SayError(const std::string& words)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", programName.c_str(), words.c_str());
}

void SayFileError(const std::string& fileName, const std::string& words) { SayError(fileName + ": " + words); }

void WriteStderrLine(std::initializer_list<const char*> parts)
{
    char line[LongestStderrLine];
    size_t used = 0;
    for (const char* part : parts) {
        const size_t length = std::min(std::strlen(part), sizeof line - 1 - used);
        std::memcpy(line + used, part, length);
        used += length;
    }
    line[used++] = '\n';
    const ssize_t ignored = write(STDERR_FILENO, line, used);
    (void)ignored;
}

void NoteStartupWarning() { ++startupWarnings; }

void ResetStartupWarnings() { startupWarnings = 0; }
int StartupWarnings() { return startupWarnings; }
