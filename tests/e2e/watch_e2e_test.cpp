// SPDX-License-Identifier: GPL-2.0-or-later
// Watch mode as a user runs it: romux stays after the load, and the test
// changes the image the ways editors and linkers do, then ends it with
// Ctrl+C (SIGINT).
#include "scratch.h"

#include "records.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int LineWaitMs = 5000;
constexpr int SettleMs = 600;  // past the 200 ms quiet time, with room

std::string Record(uint16_t address, const std::string& data) { return testkit::IntelLine(address, data); }
const std::string EndRecord = ":00000001FF\r\n";
const std::string NoLine = "(no line)";

class WatchE2e : public ::testing::Test {
protected:
    void SetUp() override { Start({"rom.hex", "-h", "-w"}, "none"); }

    // romux with these arguments on the board in board.ram as LPT1; its
    // standard error goes with the output when asked for, and the output
    // into a pipe, or into a file when asked for.
    void Start(const std::vector<std::string>& arguments, const std::string& lpt2Form, bool withErrors = false,
               const std::string& image = "rom.hex", bool intoFile = false)
    {
        int fds[2];
        if (intoFile) {
            const std::string log = dir.path + "/out.log";
            fds[1] = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            fds[0] = open(log.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_TRUE(fds[0] >= 0 && fds[1] >= 0);
        } else {
            ASSERT_EQ(pipe(fds), 0);
        }
        outIsFile = intoFile;
        std::filesystem::create_directories(std::filesystem::path(dir / image).parent_path());
        WriteImage("AABBCC", image);
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            dup2(withErrors ? fds[1] : open("/dev/null", O_WRONLY), 2);
            dup2(open("/dev/null", O_RDONLY), 0);
            close(fds[0]);
            if (chdir(dir.path.c_str()) != 0) _exit(126);
            const std::string state = "XDG_STATE_HOME=" + dir.path + "/state";
            const std::string lpt1 = "ROMUX_LPT1=sim:" + dir.path + "/board.ram";
            const std::string lpt2 = "ROMUX_LPT2=" + lpt2Form;
            const char* env[] = {"PATH=/usr/bin:/bin", state.c_str(),     lpt1.c_str(), lpt2.c_str(),
                                 "ROMUX_LPT3=none",    "ROMUX_DELAY_NS=0", nullptr};
            std::vector<char*> argv{const_cast<char*>(ROMUX_BIN)};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execve(ROMUX_BIN, argv.data(), const_cast<char* const*>(env));
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
    }
    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }

    void WriteImage(const std::string& data, const std::string& name = "rom.hex")
    {
        testkit::WriteFile(dir / name, Record(0x100, data) + EndRecord);
    }
    void RenameOver(const std::string& text)
    {
        testkit::WriteFile(dir / "rom.tmp", text);
        ASSERT_EQ(std::rename((dir / "rom.tmp").c_str(), (dir / "rom.hex").c_str()), 0);
    }

    // The next line of output, or NoLine when none comes within timeoutMs.
    std::string NextLine(int timeoutMs = LineWaitMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (size_t newline = pending.find('\n'); newline != std::string::npos) {
                std::string line = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd fd{out, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return NoLine;
            char chunk[512];
            const ssize_t got = read(out, chunk, sizeof chunk);
            // A file is always ready, and at its end until more is written.
            if (got == 0 && outIsFile) {
                usleep(10000);
                continue;
            }
            if (got <= 0) return NoLine;
            pending.append(chunk, static_cast<size_t>(got));
        }
    }
    void ExpectReload(const std::string& after, const std::string& lead = "rom\\.hex: ")
    {
        const std::string line = NextLine();
        EXPECT_TRUE(std::regex_match(line, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2} " + lead + after))) << line;
    }
    void SkipToWatching(const std::string& image = "rom.hex")
    {
        std::string line;
        while ((line = NextLine()) != NoLine && line.find("Watching") == std::string::npos) {
        }
        ASSERT_EQ(line, "  Watching " + image + " for changes; Ctrl+C ends the watch");
    }
    // The wait status once the program has ended, or -1 after a while.
    int WaitStatus()
    {
        for (int tries = 0; tries < LineWaitMs / 10; ++tries) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            usleep(10000);
        }
        return -1;
    }
    // Ctrl+C, and the exit status it ends with.
    int EndWatch()
    {
        if (kill(pid, SIGINT) != 0) return -1;
        EXPECT_EQ(NextLine(), "  Watch ended");
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string BoardAt(long address, size_t count, const std::string& board = "board.ram")
    {
        return testkit::FileText(dir / board).substr(static_cast<size_t>(address), count);
    }

    testkit::ScratchDir dir{"rxwatch"};
    pid_t pid = -1;
    int out = -1;
    bool outIsFile = false;
    std::string pending;
};

TEST_F(WatchE2e, ReloadsOncePerChangeSurvivesADamagedFileAndEndsOnCtrlC)
{
    SkipToWatching();
    WriteImage("AABBCD");  // in place: truncate, write, close
    ExpectReload("1 of 3 bytes written, 2 checked: complete");
    RenameOver(Record(0x100, "AABBCE") + EndRecord);  // as an editor saves
    ExpectReload("1 of 3 bytes written, 2 checked: complete");
    RenameOver("half a build\r\n");
    ExpectReload("Invalid file type");
    RenameOver(Record(0x100, "01BBCE") + EndRecord);
    ExpectReload("1 of 3 bytes written, 2 checked: complete");
    EXPECT_EQ(NextLine(SettleMs), NoLine) << "one reload per change";
    EXPECT_EQ(BoardAt(0x100, 3), "\x01\xBB\xCE");
    EXPECT_EQ(EndWatch(), 0);
}

// A linker that writes its output in pieces: each piece comes within the
// quiet time of the last, so the file is loaded once, whole.
TEST_F(WatchE2e, AFileWrittenInPiecesLoadsOnceWhole)
{
    SkipToWatching();
    constexpr int Pieces = 5;
    constexpr useconds_t Apart = 150000;  // within the 200 ms quiet time
    std::string whole, pieces[Pieces];
    std::string data;
    for (int piece = 0; piece < Pieces; ++piece) {
        std::string bytes;
        for (int i = 0; i < 16; ++i) bytes += static_cast<char>(piece * 16 + i + 1);
        const std::string hex = testkit::HexDigits(bytes);
        pieces[piece] = Record(static_cast<uint16_t>(0x200 + piece * 16), hex);
        data += bytes;
    }
    pieces[Pieces - 1] += EndRecord;
    const int fd = open((dir / "rom.hex").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int piece = 0; piece < Pieces; ++piece) {
        if (piece > 0) usleep(Apart);
        ASSERT_EQ(write(fd, pieces[piece].data(), pieces[piece].size()), static_cast<ssize_t>(pieces[piece].size()));
    }
    close(fd);
    ExpectReload("80 of 80 bytes written, 0 checked.*: complete");
    EXPECT_EQ(NextLine(SettleMs), NoLine) << "one reload for the whole file";
    EXPECT_EQ(BoardAt(0x200, data.size()), data);
    EXPECT_EQ(EndWatch(), 0);
}

TEST_F(WatchE2e, CtrlCAfterAFailedLoadSaysTheBoardDoesNotHoldTheFile)
{
    SkipToWatching();
    RenameOver("not a hex file\r\n");
    ExpectReload("Invalid file type");
    EXPECT_EQ(EndWatch(), 1);
}

class OverrunWatchE2e : public WatchE2e {
protected:
    // The record at 100h, 1FF00h above: three bytes at 20000h, which the
    // 128 KB wrap of Intel hex brings down to 0.
    void SetUp() override { Start({"rom.hex", "-h", "-w", "1FF00"}, "none", true); }
};

TEST_F(OverrunWatchE2e, EachLoadTellsItsOwnWrappedBytes)
{
    const std::string past = "romux: rom.hex: 3 bytes wrapped round: file addresses 00100h-00102h landed at 00000h-00002h";
    std::string line, before;
    while ((line = NextLine()) != NoLine && line.find("Watching") == std::string::npos) before += line + "\n";
    EXPECT_NE(before.find(past), std::string::npos) << before;
    WriteImage("AABBCD");
    EXPECT_EQ(NextLine(), past);
    ExpectReload("1 of 3 bytes written, 2 checked: complete");
    EXPECT_EQ(EndWatch(), 0);
}

class PairWatchE2e : public WatchE2e {
protected:
    void SetUp() override { Start({"rom.hex", "-h", "-p", "-w"}, "sim:" + dir.path + "/board2.ram"); }
};

TEST_F(PairWatchE2e, EachBoardGetsALineOfItsOwnAtEveryReload)
{
    // AA BB CC at 100h: AA and CC to the even board at 80h, BB to the odd.
    SkipToWatching();
    WriteImage("AABBCD");
    ExpectReload("1 of 2 bytes written, 1 checked: Complete", "LPT1 even: ");
    ExpectReload("0 of 1 bytes written, 1 checked: Complete", "LPT2 odd:  ");
    RenameOver("half a build\r\n");
    ExpectReload("Invalid file type", "LPT1 even: ");
    ExpectReload("Invalid file type", "LPT2 odd:  ");
    std::remove((dir / "rom.hex").c_str());
    ExpectReload("File Not Found", "");
    WriteImage("AA01CD");
    ExpectReload("0 of 2 bytes written, 2 checked: Complete", "LPT1 even: ");
    // Nothing of the odd half is as the record has it: not a sample to read.
    ExpectReload("1 of 1 bytes written, 0 checked \\(no byte matched\\): Complete", "LPT2 odd:  ");
    EXPECT_EQ(NextLine(SettleMs), NoLine) << "one reload per change";
    EXPECT_EQ(BoardAt(0x80, 2, "board.ram"), "\xAA\xCD");
    EXPECT_EQ(BoardAt(0x80, 1, "board2.ram"), "\x01");
    EXPECT_EQ(EndWatch(), 0);
}

// A build that removes its output folder and makes it again, slowly (the
// file missing for a while: said once) and at once (one reload).
class BuildWatchE2e : public WatchE2e {
protected:
    void SetUp() override { Start({"build/rom.hex", "-h", "-w"}, "none", false, "build/rom.hex"); }
    void RemoveBuild() { std::filesystem::remove_all(dir / "build"); }
    void MakeBuild() { std::filesystem::create_directory(dir / "build"); }
};

TEST_F(BuildWatchE2e, FollowsTheFileThroughAFolderRemovedAndMadeAgain)
{
    SkipToWatching("build/rom.hex");
    RemoveBuild();
    ExpectReload("Path Not Found", "build/rom\\.hex: ");
    MakeBuild();
    EXPECT_EQ(NextLine(SettleMs), NoLine) << "the file is still missing: said once";
    WriteImage("AABBCD", "build/rom.hex");
    ExpectReload("1 of 3 bytes written, 2 checked: complete", "build/rom\\.hex: ");

    // rm -rf build; mkdir build; cp new.hex build/rom.hex
    RemoveBuild();
    MakeBuild();
    WriteImage("AABBCE", "build/rom.hex");
    ExpectReload("1 of 3 bytes written, 2 checked: complete", "build/rom\\.hex: ");
    EXPECT_EQ(NextLine(SettleMs), NoLine) << "one reload per build";
    EXPECT_EQ(BoardAt(0x100, 3), "\xAA\xBB\xCE");
    EXPECT_EQ(EndWatch(), 0);
}

// A build that removes a folder further up the path and makes the whole
// path again; a folder on the way only touched (its times) is no change.
class DeepBuildWatchE2e : public WatchE2e {
protected:
    void SetUp() override { Start({"out/a/rom.hex", "-h", "-w"}, "none", false, "out/a/rom.hex"); }
};

TEST_F(DeepBuildWatchE2e, FollowsTheFileThroughAFolderFurtherUpRemovedAndMadeAgain)
{
    SkipToWatching("out/a/rom.hex");
    std::filesystem::remove_all(dir / "out");
    std::filesystem::create_directories(dir / "out/a");
    WriteImage("AABBCD", "out/a/rom.hex");
    ExpectReload("1 of 3 bytes written, 2 checked: complete", "out/a/rom\\.hex: ");
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "out").c_str(), nullptr, 0), 0);
    EXPECT_EQ(NextLine(SettleMs), NoLine) << "a folder touched is no change";
    EXPECT_EQ(BoardAt(0x100, 3), "\xAA\xBB\xCD");
    EXPECT_EQ(EndWatch(), 0);
}

// The file replaced by a symlink into another folder: what the link names
// is watched from then on, there and through the link.
TEST_F(WatchE2e, FollowsASymlinkToAFileInAnotherFolder)
{
    SkipToWatching();
    std::filesystem::create_directory(dir / "out");
    WriteImage("AABBCD", "out/real.hex");
    ASSERT_EQ(symlink("out/real.hex", (dir / "rom.lnk").c_str()), 0);
    ASSERT_EQ(std::rename((dir / "rom.lnk").c_str(), (dir / "rom.hex").c_str()), 0);
    ExpectReload("1 of 3 bytes written, 2 checked: complete");
    WriteImage("AABBCE", "out/real.hex");  // the target rewritten in place
    ExpectReload("1 of 3 bytes written, 2 checked: complete");
    testkit::WriteFile(dir / "out/real.tmp", Record(0x100, "01BBCE") + EndRecord);
    ASSERT_EQ(std::rename((dir / "out/real.tmp").c_str(), (dir / "out/real.hex").c_str()), 0);
    ExpectReload("1 of 3 bytes written, 2 checked: complete");
    EXPECT_EQ(NextLine(SettleMs), NoLine) << "one reload per change";
    EXPECT_EQ(BoardAt(0x100, 3), "\x01\xBB\xCE");
    EXPECT_EQ(EndWatch(), 0);
}

// A relative link names its target from its own folder, not from the one
// the program was started in.
class RelativeLinkWatchE2e : public WatchE2e {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(dir / "elsewhere");
        ASSERT_EQ(symlink("../build/fw.hex", (dir / "elsewhere/link.hex").c_str()), 0);
        Start({"elsewhere/link.hex", "-h", "-w"}, "none", false, "build/fw.hex");
    }
};

TEST_F(RelativeLinkWatchE2e, ReloadsWhenTheFileItNamesChanges)
{
    SkipToWatching("elsewhere/link.hex");
    WriteImage("AABBCD", "build/fw.hex");
    ExpectReload("1 of 3 bytes written, 2 checked: complete", "elsewhere/link\\.hex: ");
    EXPECT_EQ(BoardAt(0x100, 3), "\xAA\xBB\xCD");
    EXPECT_EQ(EndWatch(), 0);
}

// A kill (timeout, an IDE's stop button) or a hang-up ends the watch as
// Ctrl+C does, and the program then ends by that signal; a save after it
// loads nothing more.
TEST_F(WatchE2e, SigtermAndSighupEndTheWatchAndThenTheProgram)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        if (pid < 0) {
            close(out);
            pending.clear();
            Start({"rom.hex", "-h", "-w"}, "none");
        }
        SkipToWatching();
        ASSERT_EQ(kill(pid, signal), 0);
        EXPECT_EQ(NextLine(), "  Watch ended");
        const int status = WaitStatus();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    }
}

// The board's record cut short, removed or replaced with another file while
// the watch runs: the next reload says so in one line and goes on with a
// record made anew, all of the image written.
TEST_F(WatchE2e, ARecordChangedUnderTheWatchIsTakenAnew)
{
    constexpr size_t RecordSize = 335872;
    const struct {
        const char* name;
        void (*change)(const std::string& record);
        const char* said;
    } cases[] = {
        {"cut to nothing", [](const std::string& r) { ASSERT_EQ(truncate(r.c_str(), 0), 0); }, "was cut short"},
        {"cut within its header", [](const std::string& r) { ASSERT_EQ(truncate(r.c_str(), 4096), 0); },
         "was cut short"},
        {"removed", [](const std::string& r) { ASSERT_EQ(unlink(r.c_str()), 0); }, "was replaced or removed"},
        {"replaced by other bytes",
         [](const std::string& r) {
             testkit::WriteFile(r + ".new", std::string(RecordSize, '\x5A'));
             ASSERT_EQ(std::rename((r + ".new").c_str(), r.c_str()), 0);
         },
         "was replaced or removed"},
    };
    char data = 'A';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (out >= 0) close(out);
        if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
        pending.clear();
        std::filesystem::remove_all(dir / "state");
        Start({"rom.hex", "-h", "-w"}, "none", true);
        SkipToWatching();
        std::string record;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "state/romux"))
            if (entry.path().extension() == ".rec") record = entry.path().string();
        ASSERT_FALSE(record.empty());
        c.change(record);
        const std::string hex = std::string("AABB") + data + data;
        WriteImage(hex);
        const std::string line = NextLine();
        EXPECT_NE(line.find(c.said), std::string::npos) << line;
        ExpectReload("3 of 3 bytes written, 0 checked \\(no record\\): complete");
        EXPECT_EQ(BoardAt(0x100, 3), std::string("\xAA\xBB") + static_cast<char>((data - 'A' + 10) * 17));
        EXPECT_EQ(EndWatch(), 0);
        ++data;
    }
}

// Into a pipe or a file, a reload's line goes out whole however long it is.
class LongNameWatchE2e : public WatchE2e {
protected:
    const std::string name = "a-rather-long-name-for-the-firmware-of-the-target.hex";
    void SetUp() override {}
};

TEST_F(LongNameWatchE2e, ReloadLinesAreNotCutAtTheScreenWidth)
{
    for (const bool intoFile : {false, true}) {
        SCOPED_TRACE(intoFile ? "into a file" : "into a pipe");
        if (out >= 0) close(out);
        pending.clear();
        Start({name, "-h", "-w"}, "none", false, name, intoFile);
        SkipToWatching(name);
        WriteImage(intoFile ? "AABBCE" : "AABBCD", name);
        const std::string line = NextLine();
        EXPECT_GT(line.size(), 80u);
        EXPECT_TRUE(std::regex_match(line, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2} " + name +
                                                      ": 1 of 3 bytes written, 2 checked: complete")))
            << line;
        EXPECT_EQ(EndWatch(), 0);
    }
}

}  // namespace
