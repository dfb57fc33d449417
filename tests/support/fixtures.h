// SPDX-License-Identifier: GPL-2.0-or-later
// The fixtures the unit tests share, made of the kit's parts.
#pragma once
#include "board_on_lpt.h"
#include "key_script.h"
#include "program_state.h"
#include "scratch.h"
#include "screen_reader.h"

#include "link/link.h"
#include "tools/board_port.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

constexpr uint16_t Lpt1Base = LptBase[1];

// ---------------------------------------------------------------- dialogs

// The headless console with a recognisable screen under the dialog and the
// File menu's text window current.
inline void PrepareScreen()
{
    ResetConsole();
    UseHeadlessConsole();
    uint16_t* cells = VideoMemory(ColourSegment);
    for (int i = 0; i < ScreenCells; ++i) cells[i] = static_cast<uint16_t>(0x1E00 | ('a' + i % 26));
    SetWindow(2, 5, 79, 24);
    SetTextColor(14);
    SetTextBackground(1);
}

// The Load, Save and Fill dialogs: a short scratch folder that is also the
// current one, the board on LPT1 in it, and the prepared screen under them.
class DialogTest : public ::testing::Test {
protected:
    DialogTest()
    {
        PrepareScreen();
        under = Screen();
    }

    FreshProgram fresh;
    ScratchDir dir{"rxd"};
    CurrentDir here{dir.path};
    BoardOnLpt board{dir.path + "/board.ram"};
    std::vector<uint16_t> under;  // the screen before the dialog
};

// Opening a socket fails with ENXIO: a drive that is not ready.
inline bool MakeSocketFile(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bool made = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return made;
}

// Runs body in a child process (another user, other limits, its own mounts)
// and gives back what it returned, or why the child did not finish. The
// child must not use gtest assertions.
inline std::string InChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string report = body();
        size_t written = 0;
        while (written < report.size()) {
            ssize_t n = write(fds[1], report.data() + written, report.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return report + "\n[child ended abnormally, status " + std::to_string(status) + "]";
    return report;
}

// ------------------------------------------------------- the menu screens

// What the board holds at address before a test changes it.
inline uint8_t Pattern(int32_t address)
{
    return static_cast<uint8_t>(address ^ (address >> 8) ^ (address >> 16) ^ 0x5A);
}

// The menu program's screens on a board reached only through the real link;
// the board's counts tell how often the program read it. SetUp and TearDown
// may run again inside a test, for a fresh start between table cases.
class MenuScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        scratch.emplace("romux-menu");
        dir = scratch->path;
        board.emplace(scratch->path + "/board.ram");
        board->Fill(Pattern);
        ForgetTraffic();
        LinkReadValue(CurrentBoard(), 0);
        statusReadsPerByte = board->counts.statusReads;
        ASSERT_GT(statusReadsPerByte, 0);
        ForgetTraffic();
    }
    void TearDown() override
    {
        board.reset();
        scratch.reset();
        ResetProgramState();
    }

    // Sets bytes of the board directly, as a board prepared beforehand.
    void Poke(int32_t address, std::initializer_list<uint8_t> bytes) { board->Set(address, bytes); }
    std::vector<uint8_t> BoardFile() const { return board->Ram(); }
    long BytesRead() const { return board->counts.statusReads / statusReadsPerByte; }
    void ForgetTraffic() { board->ForgetTraffic(); }

    std::optional<ScratchDir> scratch;
    std::filesystem::path dir;
    std::optional<BoardOnLpt> board;
    long statusReadsPerByte = 1;
};

// --------------------------------------------- loads on a started platform

// The platform started on a simulated board of its own (LPT1, or LPT2 when
// asked), with the headless console: for tests that load images and look at
// the RAM.
class BoardSession : public ::testing::Test {
protected:
    ScratchDir scratch{"romux-board"};
    const std::string dir = scratch.path;
    const std::string board = dir + "/board.ram";

    void SetUp() override { ResetProgramState(); }
    void TearDown() override
    {
        platform.reset();
        ResetProgramState();
    }

    // Between the cases of a table: a new board file and a clean screen.
    void FreshBoard()
    {
        platform.reset();
        std::filesystem::remove(board);
        ResetConsole();
        UseHeadlessConsole();
    }
    // lpt1Options: what follows the board path, e.g. ",stuck=102-102".
    void Start(const std::string& lpt1Options = "", const std::string& lpt2 = "none")
    {
        platform.emplace(dir);
        platform->Port(1, "sim:" + board + lpt1Options);
        platform->Port(2, lpt2);
        platform->Start();
        ResetSettings();
    }
    // The board's RAM as its file holds it once the platform has let go.
    std::vector<uint8_t> StopAndReadBoard()
    {
        platform.reset();
        return FileBytes(board);
    }
    std::string MakeFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path = dir + "/" + name;
        WriteFile(path, bytes);
        return path;
    }

    std::optional<StartedPlatform> platform;
};

}  // namespace testkit
