// SPDX-License-Identifier: GPL-2.0-or-later
// The command interpreter as a child program on the user's terminal. While it
// runs, the terminal is in its normal mode and this program ignores the
// keyboard's interrupt and quit signals, which belong to the shell then
// (system() does the same); the child starts with the default dispositions.
#include "platform/shell.h"

#include "platform/console/console.h"
#include "platform/console/video.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* interpreter = "/bin/sh";

// What the program wrote before starting the shell stands on the cleared
// screen above the cursor; the terminal's normal screen does not show video
// memory, so write those rows there as plain text.
void EchoRowsAboveCursor()
{
    const uint16_t* cells = ActiveVideoMemory();
    const int cursorRow = WindowTop() + WhereY() - 1;
    std::fputs("\033[0m\033[H\033[2J", stdout);
    for (int row = 1; row < cursorRow; ++row) {
        std::string line;
        for (int column = 0; column < ScreenColumns; ++column) {
            auto ch = static_cast<char>(cells[(row - 1) * ScreenColumns + column] & 0xFF);
            line += ch >= 0x20 && ch < 0x7F ? ch : ' ';
        }
        line.erase(line.find_last_not_of(' ') + 1);
        std::puts(line.c_str());
    }
    std::fflush(stdout);
}

void WaitFor(pid_t child)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

void Spawn()
{
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);  // ignored here, but the shell's pipelines need it
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    char* const arguments[] = {const_cast<char*>(interpreter), nullptr};
    pid_t child = 0;
    // A shell that cannot be started leaves nothing to wait for.
    if (posix_spawn(&child, interpreter, nullptr, &attributes, arguments, environ) == 0) WaitFor(child);
    posix_spawnattr_destroy(&attributes);
}

}  // namespace

void SetCommandInterpreter(const char* path) { interpreter = path; }

void RunCommandInterpreter()
{
    SuspendConsole();
    if (ConsoleOwnsTerminal()) EchoRowsAboveCursor();
    struct sigaction ignore {};
    struct sigaction oldInterrupt {};
    struct sigaction oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInterrupt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    Spawn();
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    ResumeConsole();
}
