// SPDX-License-Identifier: GPL-2.0-or-later
// The programs run as a user runs them from a shell, on board files of their
// own: stdout is a pipe, stderr a file, stdin /dev/null.
#pragma once
#include "scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cmdline {

constexpr std::size_t BoardSize = 262144;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

using testkit::WriteFile;
inline std::string ReadFile(const std::string& path) { return testkit::FileText(path); }

const std::string banner =
    "╔══════════════════════════════════════════╗\n"
    "║ VL-ROMUX                    Version 1.1  ║\n"
    "║ Made by the ROMUX developers, 1995       ║\n"
    "║                                          ║\n"
    "║ Printer Port                             ║\n"
    "╚══════════════════════════════════════════╝\n";

const std::string romuxppBanner =
    "╔══════════════════════════════════════════╗\n"
    "║ VL-ROMUXPP                  Version 2.1  ║\n"
    "║ Made by the ROMUX developers, 1998       ║\n"
    "║                                          ║\n"
    "║ Printer Port                             ║\n"
    "╚══════════════════════════════════════════╝\n";

// Run drives one program to its end: Spawn forks it with the environment list that SetUp fills and
// SetVariable edits, then Run drains its stdout and collects its status and stderr. Edits to the
// list therefore count only for programs started afterwards.
class CommandLineE2e : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"romux-e2e-cmdline"};
    // Reads scratch, so it must stay declared after it.
    std::string dir = scratch.path;
    std::string board;
    std::vector<std::string> environment;

    void SetUp() override
    {
        // Only names the board file; nothing creates it here.
        board = dir + "/board.ram";
        environment = {"PATH=/usr/bin:/bin", "XDG_STATE_HOME=" + dir, "ROMUX_LPT1=sim:" + board,
                       "ROMUX_LPT2=none", "ROMUX_LPT3=none", "ROMUX_DELAY_NS=0"};
    }

    void SetVariable(const std::string& assignment)
    {
        // The name keeps its '=', so setting "ROMUX_LPT1=" cannot remove a variable whose name
        // merely begins the same way. An assignment must contain '=': without one the name is
        // empty and matches every entry.
        std::string name = assignment.substr(0, assignment.find('=') + 1);
        std::erase_if(environment, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
        if (assignment.back() != '=') environment.push_back(assignment);  // "NAME=" removes it
    }

    // Starts the program in the test directory with stdin from /dev/null.
    pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, int outFd, int errFd)
    {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        pid_t pid = fork();
        if (pid == 0) {
            // execve wants null-terminated arrays of mutable pointers. These point into argv and
            // environment, which must not change before the call.
            std::vector<char*> args, env;
            for (std::string& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            for (std::string& e : environment) env.push_back(e.data());
            env.push_back(nullptr);
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(outFd, 1);
            dup2(errFd, 2);
            // Lets arguments name files relative to the test directory, as Image returns them.
            if (chdir(dir.c_str()) != 0) _exit(126);
            execve(program.c_str(), args.data(), env.data());
            // Reached only if execve fails. _exit keeps the forked copy of the test from running
            // its exit handlers or flushing inherited output buffers.
            _exit(127);
        }
        return pid;
    }

    RunResult Run(const std::vector<std::string>& arguments, const std::string& program = ROMUX_BIN)
    {
        std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A pipe on stdout, as in `romux rom.bin | tee log`.
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        pid_t pid = Spawn(program, arguments, pipeFds[1], err);
        // While the parent held this write end, the read loop would never see end of file.
        close(pipeFds[1]);
        RunResult result;
        char chunk[4096];
        ssize_t got;
        while ((got = read(pipeFds[0], chunk, sizeof chunk)) > 0) result.out.append(chunk, static_cast<std::size_t>(got));
        close(pipeFds[0]);
        int status = 0;
        // Waiting comes after draining, since a program blocked on a full pipe would never exit.
        // stderr goes to a file, so it cannot fill up meanwhile.
        waitpid(pid, &status, 0);
        close(out);
        close(err);
        // Shell convention: exit 1 gives 1, death by signal 9 gives 137.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.err = ReadFile(errPath);
        return result;
    }

    std::string Board() { return ReadFile(board); }
    std::string Image(const std::string& name, const std::string& bytes)
    {
        // Overwrites any earlier image of that name.
        WriteFile(dir + "/" + name, bytes);
        return name;
    }
};

}  // namespace cmdline
