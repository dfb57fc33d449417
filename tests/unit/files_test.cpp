// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/files.h"

#include "other_user.h"
#include "scratch.h"

#include <gtest/gtest.h>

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

class FilesTest : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"romux-files"};
    std::string dir = scratch.path;

    // A child that dropped to nobody may have left a folder it cannot enter.
    void TearDown() override { chmod((dir + "/locked").c_str(), 0755); }
    void MakeFile(const std::string& name, const std::string& content) { testkit::WriteFile(dir + "/" + name, content); }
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
            if (maxFiles) {
                rlimit limit{maxFiles, maxFiles};
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            if (unprivileged && !testkit::BecomeUnprivileged()) _exit(254);
            _exit(attempt(dir));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? static_cast<uint8_t>(WEXITSTATUS(status)) : 253;
    }
};

TEST_F(FilesTest, NamesMatchWithoutRegardToCase)
{
    mkdir((dir + "/Images").c_str(), 0755);
    MakeFile("Images/rom.bin", "lower");
    EXPECT_EQ(ReadBack("IMAGES/ROM.BIN"), "lower");
    EXPECT_EQ(ReadBack("images\\Rom.Bin"), "lower");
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
    EXPECT_EQ(FileOpenRead(file, dir + "/nodir/rom.bin"), 3);
    EXPECT_EQ(FileCreate(file, dir + "/nodir/rom.bin"), 3);
    EXPECT_EQ(FileOpenRead(file, dir + "/plain/rom.bin"), 3);
    EXPECT_EQ(FileOpenRead(file, dir + "/sub"), 5);
    EXPECT_EQ(file.fd, -1);
    EXPECT_EQ(FileOpenReadWrite(file, dir + "/sub"), 5);
    EXPECT_EQ(FileCreate(file, dir + "/SUB"), 5);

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

void IgnoreSignal(int) {}

TEST(FilesPipe, ReadCarriesOnAfterShortReadsAndSignals)
{
    struct sigaction action{};
    action.sa_handler = IgnoreSignal;  // no SA_RESTART: a blocked read fails with EINTR
    struct sigaction previous{};
    sigaction(SIGUSR1, &action, &previous);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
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
    EXPECT_EQ(FileRead(file, buffer, 3, done), 0);
    writer.join();
    EXPECT_EQ(done, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
    FileClose(file);
    sigaction(SIGUSR1, &previous, nullptr);
}

// A named pipe never holds an open: without a writer it reads as an empty
// file, without a reader it is a drive that is not ready; with the other
// end there, bytes go through and reads wait for them again.
TEST_F(FilesTest, NamedPipesNeverHoldTheOpen)
{
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    DosFile file;
    ASSERT_EQ(FileOpenRead(file, fifo), 0);
    uint8_t buffer[4] = {};
    uint16_t done = 9;
    EXPECT_EQ(FileRead(file, buffer, sizeof buffer, done), 0);
    EXPECT_EQ(done, 0);
    FileClose(file);
    EXPECT_EQ(FileCreate(file, fifo), CodeOf(Status::DriveNotReady));
    EXPECT_EQ(FileOpenReadWrite(file, fifo), CodeOf(Status::DriveNotReady));

    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(FileCreate(file, fifo), 0);
    EXPECT_EQ(FileWrite(file, reinterpret_cast<const uint8_t*>("ab"), 2, done), 0);
    FileClose(file);
    EXPECT_EQ(read(reader, buffer, sizeof buffer), 2);
    close(reader);

    int writer = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(FileOpenRead(file, fifo), 0);
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(write(writer, "xyz", 3), 3);
        close(writer);
    });
    EXPECT_EQ(FileRead(file, buffer, 3, done), 0);
    late.join();
    EXPECT_EQ(done, 3) << "the read waits for a writer that is there";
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
