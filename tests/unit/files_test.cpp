// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/files.h"

#include "other_user.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the DOS-style file calls against real files, pipes and devices, and checks the result code,
// the count done and the descriptor each leaves. FilesTest gives a scratch folder, a read-back
// helper and a forked child for tries that need another user or a descriptor limit. StreamWaits
// adds a named pipe and a global stop check with a countdown, which a test must wind up again
// before each new wait. The last test checks the errno table on its own.
class FilesTest : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"romux-files"};
    std::string dir = scratch.path;

    // A child that dropped to nobody may have left a folder it cannot enter.
    void TearDown() override { chmod((dir + "/locked").c_str(), 0755); }
    void MakeFile(const std::string& name, const std::string& content) { testkit::WriteFile(dir + "/" + name, content); }
    // Reads a single block, so it suits only contents of up to FileBlockSize bytes.
    std::string ReadBack(const std::string& name)
    {
        DosFile file;
        EXPECT_EQ(FileOpenRead(file, dir + "/" + name), 0) << name;
        uint8_t buffer[FileBlockSize];
        uint16_t done = 0;
        EXPECT_EQ(FileRead(file, buffer, FileBlockSize, done), 0);
        FileClose(file);
        return std::string(reinterpret_cast<char*>(buffer), done);
    }
    // Runs the open in a child with the given limits and user, since root
    // ignores file modes; the exit status carries the result code.
    uint8_t InChild(uint8_t (*attempt)(const std::string&), bool unprivileged, rlim_t maxFiles = 0)
    {
        pid_t pid = fork();
        if (pid == 0) {
            // The limit and the change of user happen only in the child, so the test process keeps
            // its own; 0 leaves the limit alone.
            if (maxFiles) {
                rlimit limit{maxFiles, maxFiles};
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            if (unprivileged && !testkit::BecomeUnprivileged()) _exit(254);
            // _exit skips the exit handlers and the flush of stdio buffers copied from the parent,
            // which would otherwise run or print twice.
            _exit(attempt(dir));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // 253 stands for a child ended by a signal and 254 for one that could not change user;
        // neither is a code the callers expect.
        return WIFEXITED(status) ? static_cast<uint8_t>(WEXITSTATUS(status)) : 253;
    }
};

TEST_F(FilesTest, NamesMatchWithoutRegardToCase)
{
    mkdir((dir + "/Images").c_str(), 0755);
    MakeFile("Images/rom.bin", "lower");
    EXPECT_EQ(ReadBack("IMAGES/ROM.BIN"), "lower");
    EXPECT_EQ(ReadBack("images\\Rom.Bin"), "lower");
    // The result carries the spelling found on disk, with the backslashes turned into slashes.
    EXPECT_EQ(ResolveFileName(dir + "\\IMAGES\\ROM.BIN"), dir + "/Images/rom.bin");

    // The name as typed wins over a case-blind neighbour.
    MakeFile("Images/ROM.BIN", "upper");
    EXPECT_EQ(ReadBack("Images/ROM.BIN"), "upper");
    EXPECT_EQ(ReadBack("Images/rom.bin"), "lower");

    // A new file goes into the directory that matched, under the typed name.
    DosFile file;
    ASSERT_EQ(FileCreate(file, dir + "/IMAGES/NEW.BIN"), 0);
    uint16_t done = 0;
    EXPECT_EQ(FileWrite(file, reinterpret_cast<const uint8_t*>("new"), 3, done), 0);
    EXPECT_EQ(done, 3);
    FileClose(file);
    EXPECT_EQ(ReadBack("Images/NEW.BIN"), "new");
}

TEST_F(FilesTest, ABackslashNameThatExistsIsTakenAsTyped)
{
    MakeFile("odd\\name", "literal");
    EXPECT_EQ(ReadBack("odd\\name"), "literal");
}

TEST_F(FilesTest, ReadsInBlocksAndCountsWhatWasDone)
{
    // One byte more than a block: the reads give 512, 1 and then 0. The end of the file is code 0
    // with nothing done, not an error.
    MakeFile("big.bin", std::string(513, 'x'));
    DosFile file;
    ASSERT_EQ(FileOpenRead(file, dir + "/big.bin"), 0);
    uint8_t buffer[FileBlockSize];
    uint16_t done = 0;
    EXPECT_EQ(FileRead(file, buffer, FileBlockSize, done), 0);
    EXPECT_EQ(done, 512);
    EXPECT_EQ(FileRead(file, buffer, FileBlockSize, done), 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(FileRead(file, buffer, FileBlockSize, done), 0);
    EXPECT_EQ(done, 0);
    FileClose(file);
    // With the number gone, a second close cannot hit a descriptor that was opened in between
    // under the same number.
    EXPECT_EQ(file.fd, -1);
    FileClose(file);  // closing twice is harmless
}

TEST_F(FilesTest, RealFaultsGiveTheirCodes)
{
    mkdir((dir + "/sub").c_str(), 0755);
    MakeFile("plain", "x");
    DosFile file;
    EXPECT_EQ(FileOpenRead(file, dir + "/missing.bin"), 2);
    EXPECT_EQ(file.fd, -1);
    // The system reports ENOENT for a missing folder as for a missing file, so the open has to
    // tell them apart: 3 here, 2 above.
    EXPECT_EQ(FileOpenRead(file, dir + "/nodir/rom.bin"), 3);
    EXPECT_EQ(FileCreate(file, dir + "/nodir/rom.bin"), 3);
    EXPECT_EQ(FileOpenRead(file, dir + "/plain/rom.bin"), 3);
    // Linux lets a folder be opened for reading, so the refusal must come from the open call
    // itself, which must also leave no descriptor behind.
    EXPECT_EQ(FileOpenRead(file, dir + "/sub"), 5);
    EXPECT_EQ(file.fd, -1);
    EXPECT_EQ(FileOpenReadWrite(file, dir + "/sub"), 5);
    // SUB matches the folder sub without regard to case, so the create fails instead of making a
    // second name.
    EXPECT_EQ(FileCreate(file, dir + "/SUB"), 5);

    // This device opens normally and fails each write with ENOSPC. Starting done at 99 shows that
    // the failed write sets it to 0.
    ASSERT_EQ(FileCreate(file, "/dev/full"), 0);
    uint8_t block[FileBlockSize] = {};
    uint16_t done = 99;
    EXPECT_EQ(FileWrite(file, block, FileBlockSize, done), 101);
    EXPECT_EQ(done, 0);
    FileClose(file);
}

TEST_F(FilesTest, ReadOnlyDirectoryAndTooManyFiles)
{
    mkdir((dir + "/locked").c_str(), 0755);
    MakeFile("locked/rom.bin", "x");
    chmod((dir + "/locked").c_str(), 0555);
    // The other user must be able to pass through the scratch folder, or the open below would fail
    // before reaching the file.
    chmod(dir.c_str(), 0755);
    auto create = [](const std::string& d) {
        DosFile file;
        return FileCreate(file, d + "/locked/new.bin");
    };
    auto open = [](const std::string& d) {
        DosFile file;
        return FileOpenRead(file, d + "/locked/rom.bin");
    };
    EXPECT_EQ(InChild(create, true), 5);
    EXPECT_EQ(InChild(open, true), 0);
    // Standard input, output and error take the three handles allowed.
    EXPECT_EQ(InChild(open, false, 3), 4);
}

// An empty handler is needed rather than SIG_IGN, because an ignored signal does not interrupt a
// blocked read.
void IgnoreSignal(int) {}

TEST(FilesPipe, ReadCarriesOnAfterShortReadsAndSignals)
{
    struct sigaction action{};
    action.sa_handler = IgnoreSignal;  // no SA_RESTART: a blocked read fails with EINTR
    struct sigaction previous{};
    sigaction(SIGUSR1, &action, &previous);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Taken before the thread starts, so that the signal goes to the thread that reads and not to
    // the writer.
    pthread_t reader = pthread_self();
    std::thread writer([&] {
        auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
        pause();
        EXPECT_EQ(write(fds[1], "a", 1), 1);
        pause();
        pthread_kill(reader, SIGUSR1);
        pause();
        EXPECT_EQ(write(fds[1], "bc", 2), 2);
        close(fds[1]);
    });
    DosFile file{fds[0]};
    uint8_t buffer[8] = {};
    uint16_t done = 0;
    // One call for three bytes has to gather them: "a" after about 30 ms, an interrupted wait at
    // 60, "bc" at 90.
    EXPECT_EQ(FileRead(file, buffer, 3, done), 0);
    writer.join();
    EXPECT_EQ(done, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
    FileClose(file);
    sigaction(SIGUSR1, &previous, nullptr);
}

// A stop check that says yes after a few asks: a wait that never ends
// would hang the test.
int asksLeft = 0;
// Set to 4, it says no four times and yes on the fifth ask. It then stays at yes until asksLeft is
// set again.
bool StopAfterAFewAsks() { return --asksLeft < 0; }

class StreamWaits : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        fifo = dir + "/pipe";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        asksLeft = 4;
        SetStreamStop(StopAfterAFewAsks);
        // Otherwise a write to a pipe whose reader has left would kill the test process instead of
        // returning an error.
        previousPipe = std::signal(SIGPIPE, SIG_IGN);  // as the programs have it
    }
    void TearDown() override
    {
        SetStreamStop(nullptr);
        std::signal(SIGPIPE, previousPipe);
        FilesTest::TearDown();
    }
    // The other end, opened after a moment: as a writer that gives text and
    // leaves, or as a reader.
    std::thread Late(int flags, std::string text = {})
    {
        // The text is captured by copy, but the fixture through this, so the thread must be joined
        // before the test ends.
        return std::thread([this, flags, text] {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            const int fd = open(fifo.c_str(), flags | O_CLOEXEC);
            if (!text.empty()) {
                EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            }
            otherEnd = fd;
            // A writer closes at once so that the read meets the end of the stream; a reader stays
            // open until the test closes otherEnd.
            if ((flags & O_ACCMODE) == O_WRONLY) close(fd);
        });
    }
    std::string fifo;
    std::atomic<int> otherEnd{-1};
    void (*previousPipe)(int) = SIG_DFL;
};

// Without the other side a pipe waits; the wait ends on a stop with 254,
// never as an empty file or a drive that is not ready.
TEST_F(StreamWaits, WithoutTheOtherSideAWaitEndsOnAStop)
{
    DosFile file;
    // Opening for reading succeeds without a writer, so the wait falls to FileRead. The create and
    // the read-write open below wait in the open itself.
    ASSERT_EQ(FileOpenRead(file, fifo), 0);
    uint8_t buffer[4] = {};
    uint16_t done = 9;
    EXPECT_EQ(FileRead(file, buffer, sizeof buffer, done), CodeOf(Status::LoadStopped));
    EXPECT_EQ(done, 0);
    FileClose(file);
    asksLeft = 4;
    EXPECT_EQ(FileCreate(file, fifo), CodeOf(Status::LoadStopped));
    asksLeft = 4;
    EXPECT_EQ(FileOpenReadWrite(file, fifo), CodeOf(Status::LoadStopped));
}

TEST_F(StreamWaits, AReadWaitsForAWriterThatComesLate)
{
    // Enough asks to outlast the 60 ms delay, while a writer that never came would still end the
    // wait.
    asksLeft = 1000;
    DosFile file;
    ASSERT_EQ(FileOpenRead(file, fifo), 0);
    std::thread writer = Late(O_WRONLY, "xyz");
    uint8_t buffer[8] = {};
    uint16_t done = 0;
    // Eight bytes are asked for and three come: the writer's leaving ends the read with code 0 and
    // a short count.
    EXPECT_EQ(FileRead(file, buffer, sizeof buffer, done), 0);
    writer.join();
    EXPECT_EQ(done, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), done), "xyz");
    FileClose(file);
}

// A reader that takes nothing stops the write only by a stop; one that
// leaves makes it a write error.
TEST_F(StreamWaits, AWriteWaitsForItsReaderAndFailsWhenItLeaves)
{
    asksLeft = 1000;
    DosFile file;
    std::thread reader = Late(O_RDONLY | O_NONBLOCK);
    ASSERT_EQ(FileCreate(file, fifo), 0) << "the open waits for the reader";
    reader.join();
    const std::string block(FileBlockSize, 'x');
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    uint16_t done = 0;
    uint8_t code = 0;
    asksLeft = 4;
    // A thousand blocks are 512,000 bytes, far more than the 64 KiB a Linux pipe holds by default,
    // so the pipe fills long before the loop runs out.
    for (int i = 0; i < 1000 && code == 0; ++i) code = FileWrite(file, bytes, FileBlockSize, done);
    EXPECT_EQ(code, CodeOf(Status::LoadStopped)) << "the pipe filled and the stop came";
    close(otherEnd);
    // The countdown has run out by now; without new asks the stop could hide the write error
    // expected here.
    asksLeft = 1000;
    EXPECT_EQ(FileWrite(file, bytes, FileBlockSize, done), CodeOf(Status::DiskWriteError));
    FileClose(file);
}

TEST(FilesErrno, MapsOntoTheProgramsCodes)
{
    const struct {
        int errnoValue;
        uint8_t reading, writing;
    } cases[] = {
        {ENOENT, 2, 2},     {ENOTDIR, 3, 3},  {EMFILE, 4, 4},     {ENFILE, 4, 4},   {EACCES, 5, 5},
        {EPERM, 5, 5},      {EISDIR, 5, 5},   {EROFS, 150, 150},  {ENXIO, 152, 152}, {ENODEV, 152, 152},
        {ENOMEDIUM, 152, 152}, {EIO, 100, 101}, {ENOSPC, 101, 101}, {EBADF, 6, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DosErrorCode(c.errnoValue, true), c.reading) << "errno " << c.errnoValue;
        EXPECT_EQ(DosErrorCode(c.errnoValue, false), c.writing) << "errno " << c.errnoValue;
    }
}

}  // namespace
