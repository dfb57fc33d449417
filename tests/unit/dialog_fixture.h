// Shared by the Load, Save and Fill dialog tests: a simulated board in a
// temporary directory, key scripts in stages with a look at the screen
// between them, and a way to run a dialog in a child process (another user,
// other limits, its own mounts).
#pragma once
#include "state/settings.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/sim_board.h"
#include "platform/console/video.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace dialog_test {

// Short, so that whole paths fit the dialogs' name fields.
inline std::string MakeTempDir()
{
    std::string pattern = "/tmp/rxd-XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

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

// A test directory that is also the current one, so that the dialogs can be
// given short relative names.
class WorkDir {
public:
    WorkDir() : path(MakeTempDir()), previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~WorkDir()
    {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    std::string path;

private:
    std::filesystem::path previous;
};

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The board behind LPT1, with its RAM in a file the test can read and set
// directly (the simulation maps the file shared, so both views agree).
class Board {
public:
    explicit Board(const std::string& dir, SimBoardOptions options = {}) : path_(dir + "/board.ram")
    {
        options.path = path_;
        std::string error;
        context_ = OpenSimBoard(options, error);
        if (!context_) {
            ADD_FAILURE() << "cannot open the simulated board: " << error;
            return;
        }
        AttachPort(1, 0x378, &simBoardBackend, context_);
        SelectPort(0x378);
        SetDelayUnit(0);
        fd_ = open(path_.c_str(), O_RDWR);
    }
    ~Board()
    {
        if (fd_ >= 0) close(fd_);
        DetachAllPorts();
    }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    uint8_t At(int32_t address) const
    {
        uint8_t value = 0;
        if (pread(fd_, &value, 1, address) != 1) ADD_FAILURE() << "board file unreadable";
        return value;
    }
    std::string Bytes(int32_t address, size_t count) const
    {
        std::string bytes(count, '\0');
        if (pread(fd_, bytes.data(), count, address) != static_cast<ssize_t>(count))
            ADD_FAILURE() << "board file unreadable";
        return bytes;
    }
    void Set(int32_t address, const std::string& bytes)
    {
        if (pwrite(fd_, bytes.data(), bytes.size(), address) != static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "board file not writable";
    }
    // The simulation behind LPT1, for a test that wraps it.
    void* Context() const { return context_; }
    // Every address a different-looking byte, so that a shifted or short copy shows.
    void FillPattern()
    {
        std::string bytes(BoardSize, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 256 + 3) & 0xFF);
        Set(0, bytes);
    }

private:
    std::string path_;
    void* context_ = nullptr;
    int fd_ = -1;
};

// The screen as a key wait found it. Columns and rows from 1.
struct Shot {
    std::vector<uint16_t> cells;
    int bells = 0;
    int cursorX = 0;
    int cursorY = 0;

    uint16_t Cell(int x, int y) const { return cells[(y - 1) * ScreenColumns + (x - 1)]; }
    char Char(int x, int y) const { return static_cast<char>(Cell(x, y) & 0xFF); }
    uint8_t Attr(int x, int y) const { return static_cast<uint8_t>(Cell(x, y) >> 8); }
    std::string Text(int y, int x1, int x2) const
    {
        std::string text;
        for (int x = x1; x <= x2; ++x) text += Char(x, y);
        return text;
    }
};

inline Shot TakeShot()
{
    Shot shot;
    const uint16_t* cells = VideoMemory(ColourSegment);
    shot.cells.assign(cells, cells + ScreenCells);
    shot.bells = HeadlessBellsTaken();
    shot.cursorX = WindowLeft() + WhereX() - 1;
    shot.cursorY = WindowTop() + WhereY() - 1;
    return shot;
}

// Keys for one key wait onwards; `before` runs when the wait is reached
// (after the screen was taken), to change the world the way a user would
// between two keys (make a drive ready, a disk writable).
struct Stage {
    std::string keys;
    std::function<void()> before = nullptr;
};

namespace detail {
inline std::deque<Stage> stages;
inline std::vector<Shot> shots;

inline void NextStage()
{
    shots.push_back(TakeShot());
    if (stages.empty()) {
        std::fputs("dialog test: the dialog waits for a key after the last stage\n", stderr);
        std::abort();
    }
    Stage stage = std::move(stages.front());
    stages.pop_front();
    if (stage.before) stage.before();
    HeadlessKeys(stage.keys);
}
}  // namespace detail

// Runs the dialog on the first stage's keys. Shot i is the screen when the
// keys of stage i + 1 were asked for; the last shot is the screen after the
// dialog returned.
inline std::vector<Shot> RunStages(const std::function<void()>& dialog, std::vector<Stage> stages)
{
    detail::stages.assign(stages.begin(), stages.end());
    detail::shots.clear();
    HeadlessBellsTaken();
    if (!detail::stages.empty()) {
        Stage first = std::move(detail::stages.front());
        detail::stages.pop_front();
        if (first.before) first.before();
        HeadlessKeys(first.keys);
    }
    SetHeadlessOutOfKeys(detail::NextStage);
    dialog();
    SetHeadlessOutOfKeys(nullptr);
    detail::shots.push_back(TakeShot());
    if (!detail::stages.empty() || HeadlessKeysLeft() != 0)
        ADD_FAILURE() << "the dialog closed with keys left over";
    return detail::shots;
}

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

inline std::vector<uint16_t> ScreenNow()
{
    const uint16_t* cells = VideoMemory(ColourSegment);
    return {cells, cells + ScreenCells};
}

// Runs body in a child process and gives back what it returned, or why the
// child did not finish. The child must not use gtest assertions.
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

}  // namespace dialog_test
