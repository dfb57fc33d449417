// Watch mode as a user runs it: romux stays after the load, and the test
// changes the image the ways editors and linkers do, then ends it with
// Ctrl+C (SIGINT).
#include "scratch.h"

#include "records.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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
    // standard error goes with the output when asked for.
    void Start(const std::vector<std::string>& arguments, const std::string& lpt2Form, bool withErrors = false)
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        WriteImage("AABBCC");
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
            if (got <= 0) return NoLine;
            pending.append(chunk, static_cast<size_t>(got));
        }
    }
    void ExpectReload(const std::string& after, const std::string& lead = "rom\\.hex: ")
    {
        const std::string line = NextLine();
        EXPECT_TRUE(std::regex_match(line, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2} " + lead + after))) << line;
    }
    void SkipToWatching()
    {
        std::string line;
        while ((line = NextLine()) != NoLine && line.find("Watching") == std::string::npos) {
        }
        ASSERT_EQ(line, "  Watching rom.hex for changes; Ctrl+C ends the watch");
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
    const std::string past = "romux: rom.hex: 3 bytes wrapped round: file addresses 100h-102h landed at 00000h-00002h";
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
    ExpectReload("1 of 1 bytes written, 0 checked \\(no record\\): Complete", "LPT2 odd:  ");
    EXPECT_EQ(NextLine(SettleMs), NoLine) << "one reload per change";
    EXPECT_EQ(BoardAt(0x80, 2, "board.ram"), "\xAA\xCD");
    EXPECT_EQ(BoardAt(0x80, 1, "board2.ram"), "\x01");
    EXPECT_EQ(EndWatch(), 0);
}

}  // namespace
