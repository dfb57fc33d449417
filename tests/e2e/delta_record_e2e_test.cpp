// SPDX-License-Identifier: GPL-2.0-or-later
// The record behind delta loads, by the real program: a verified delta load
// never ends in success on a board that lacks the file, whatever left the
// record behind; a full disk costs the record and nothing else; a board
// file keeps one record whatever name it is reached by.
#include "scratch.h"
#include "tmux_harness.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr size_t ImageSize = 0x20000;
constexpr const char* GoodDelay = "1000";   // the clocks' 2000 ns reach a 300 ns board
constexpr const char* ShortDelay = "100";   // 200 ns do not
constexpr const char* SlowBoard = ",slow=300";

class DeltaRecordE2e : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"romux-e2e-record"};
    const std::string dir = scratch.path;
    const std::string board = dir + "/board.ram";
    std::string state = dir;

    // The program with LPT1 on the board (given as form, with options); the
    // exit status in status, standard output and error together.
    std::string Run(const std::vector<std::string>& arguments, int& status, const std::string& options = "",
                    const std::string& delay = GoodDelay, const std::string& form = "")
    {
        const std::string lpt1 = "sim:" + (form.empty() ? board : form) + options;
        std::vector<std::string> argv{"env",  "-i", "PATH=/usr/bin:/bin", "XDG_STATE_HOME=" + state,
                                      "ROMUX_LPT1=" + lpt1, "ROMUX_LPT2=none", "ROMUX_LPT3=none",
                                      "ROMUX_DELAY_NS=" + delay, "sh", "-c", "exec \"$0\" \"$@\" 2>&1", ROMUX_BIN};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return e2e::RunCommand(argv, &status);
    }
    std::string Image(const std::string& bytes)
    {
        const std::string path = dir + "/fw.bin";
        testkit::WriteFile(path, bytes);
        return path;
    }
    bool BoardHolds(const std::string& bytes) const { return testkit::FileText(board).substr(0, bytes.size()) == bytes; }
};

// Each way to a record that says more than the board took, then `-d -v`:
// exit 1, or the board holds the file.
TEST_F(DeltaRecordE2e, VerifiedDeltaLoadNeverSucceedsOnABoardWithoutTheFile)
{
    const struct {
        const char* name;
        std::string image;
        const char* offset;
        const char* options;      // the board's, in every run
        const char* firstDelay;   // of the load that leaves the record
        bool firstVerified;
        bool calibrateAfter;
        bool boardCanHoldIt;
    } cases[] = {
        // The calibration's trials read at delays the board cannot take:
        // cells that hold its patterns read as FFh there (the image leaves
        // out address 0, where the sample would see the first of them).
        {"after a calibration on a slow board", std::string(ImageSize - 1, '\xFF'), "1", SlowBoard, GoodDelay, true,
         true, true},
        {"cells that take no writes", testkit::RandomBytes<std::string>(ImageSize, 5), "0", ",stuck=100-1FE",
         GoodDelay, false, false, false},
        {"a load at too short a delay", testkit::RandomBytes<std::string>(ImageSize, 6), "0", SlowBoard, ShortDelay,
         false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(board);
        std::filesystem::remove_all(dir + "/romux");
        const std::string image = Image(c.image);
        int status = -1;
        std::vector<std::string> first{image, c.offset};
        if (c.firstVerified) first.push_back("-v");
        Run(first, status, c.options, c.firstDelay);
        if (c.calibrateAfter) {
            const std::string report = Run({"-a"}, status, c.options, GoodDelay);
            ASSERT_EQ(status, 0) << report;
        }
        const std::string out = Run({image, "-d", "-v", c.offset}, status, c.options, GoodDelay);
        const auto BoardHolds = [&](const std::string& bytes) {
            return testkit::FileText(board).substr(std::stoul(c.offset, nullptr, 16), bytes.size()) == bytes;
        };
        if (c.boardCanHoldIt) {
            EXPECT_EQ(status, 0) << out;
            EXPECT_TRUE(BoardHolds(c.image)) << out;
        } else {
            EXPECT_EQ(status, 1) << out;
        }
        EXPECT_FALSE(status == 0 && !BoardHolds(c.image)) << out;
    }
}

// The record file of the board (the one record in the state folder).
std::string RecordFileIn(const std::string& state)
{
    for (const auto& entry : std::filesystem::directory_iterator(state + "/romux"))
        if (entry.path().extension() == ".rec") return entry.path().string();
    return "";
}

// A record whose cells were made to claim image B where the board holds A
// (258 bytes, which a sample of 34 misses): a delta load of B then drops
// the record in one line and writes B whole.
TEST_F(DeltaRecordE2e, ARecordChangedOutsideTheProgramIsDropped)
{
    constexpr size_t ValuesAt = 8192;
    const std::string a = testkit::RandomBytes<std::string>(ImageSize, 11);
    std::string b = a;
    for (size_t i = 0; i < 258; ++i) b[(i * 509 + 7) % ImageSize] = static_cast<char>(~a[(i * 509 + 7) % ImageSize]);
    constexpr size_t ReadBitsAt = ValuesAt + 0x40000 + 0x8000;
    const struct {
        const char* name;
        bool firstVerified;
        bool readBitsSet;  // the bytes only sent are made to look read back
    } cases[] = {{"values edited", true, false}, {"values and read bits edited", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(board);
        std::filesystem::remove_all(dir + "/romux");
        int status = -1;
        const std::string aImage = dir + "/a.bin";
        testkit::WriteFile(aImage, a);
        std::vector<std::string> first{aImage};
        if (c.firstVerified) first.push_back("-v");
        std::string out = Run(first, status);
        ASSERT_EQ(status, 0) << out;
        const std::string record = RecordFileIn(dir);
        ASSERT_FALSE(record.empty());
        std::string text = testkit::FileText(record);
        for (size_t at = 0; at < ImageSize; ++at)
            if (a[at] != b[at]) text[ValuesAt + at] = b[at];
        if (c.readBitsSet) std::fill_n(text.begin() + ReadBitsAt, ImageSize / 8, '\xFF');
        testkit::WriteFile(record, text);
        const std::string image = Image(b);
        out = Run({image, "-d", "-v"}, status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_TRUE(BoardHolds(b)) << out;
        EXPECT_NE(out.find("does not match its checksum"), std::string::npos) << out;
        EXPECT_NE(out.find("131072 of 131072 bytes written"), std::string::npos) << out;
    }
}

// A record whose every value holds, yet is not this board's as it is now:
// restored from a backup, kept while another state folder's program loaded
// the board, kept while the board lost power, or kept while the user's own
// load landed on the board's tag. The board's tag does not match, and the
// delta load of A writes all of A, said in one line.
TEST_F(DeltaRecordE2e, ARecordTheBoardsTagDoesNotMatchIsNotTrusted)
{
    namespace fs = std::filesystem;
    const std::string a = testkit::RandomBytes<std::string>(ImageSize, 12);
    std::string b = a;
    for (size_t i = 0; i < 258; ++i) b[(i * 509 + 7) % ImageSize] = static_cast<char>(~a[(i * 509 + 7) % ImageSize]);
    const std::string aImage = dir + "/a.bin", bImage = dir + "/b.bin", tagImage = dir + "/tag.bin";
    testkit::WriteFile(aImage, a);
    testkit::WriteFile(bImage, b);
    testkit::WriteFile(tagImage, std::string(16, '\x42'));
    enum Change { Restored, OtherState, PowerLost, LoadOnTag };
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"state folder restored from a backup", Restored},
        {"another state folder's load", OtherState},
        {"board power lost", PowerLost},
        {"the user's load over the tag", LoadOnTag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(board);
        fs::remove_all(dir + "/romux");
        fs::remove_all(dir + "/other");
        fs::remove_all(dir + "/backup");
        int status = -1;
        std::string out = Run({aImage, "-v"}, status);
        ASSERT_EQ(status, 0) << out;
        // Beside the image, the tag alone.
        const std::string ram = testkit::FileText(board);
        EXPECT_EQ(ram.substr(0, ImageSize), a);
        EXPECT_EQ(ram.substr(ImageSize, 0x3FF00 - ImageSize), std::string(0x3FF00 - ImageSize, '\xFF'));
        switch (c.change) {
        case Restored:
            fs::copy(dir + "/romux", dir + "/backup", fs::copy_options::recursive);
            Run({bImage, "-v"}, status);
            fs::remove_all(dir + "/romux");
            fs::rename(dir + "/backup", dir + "/romux");
            break;
        case OtherState:
            state = dir + "/other";
            Run({bImage, "-v"}, status);
            state = dir;
            break;
        case PowerLost: {
            std::string lost = testkit::FileText(board);
            lost.replace(0, b.size(), b);
            lost.replace(0x3FF00, 0x100, std::string(0x100, '\xFF'));
            testkit::WriteFile(board, lost);
            break;
        }
        case LoadOnTag:
            out = Run({tagImage, "3FF00"}, status);
            EXPECT_EQ(status, 0) << out;
            EXPECT_EQ(testkit::FileText(board).substr(0x3FF00, 16), std::string(16, '\x42'))
                << "the user's bytes stay where the tag was";
            break;
        }
        out = Run({aImage, "-d", "-v"}, status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_TRUE(BoardHolds(a)) << out;
        EXPECT_NE(out.find("The board does not show the tag its record names: writing every byte"), std::string::npos)
            << out;
        EXPECT_NE(out.find("131072 of 131072 bytes written"), std::string::npos) << out;
    }
}

// The record cut short by another program while a load writes into it: the
// load goes on to its end (the record then knows nothing), and no bus fault
// ends it.
TEST_F(DeltaRecordE2e, ARecordCutShortUnderALoadEndsNoLoad)
{
    const std::string bytes = testkit::RandomBytes<std::string>(ImageSize, 13);
    const std::string image = Image(bytes);
    int status = -1;
    // Traced, so that the load takes a while.
    const std::string command = "exec env -i PATH=/usr/bin:/bin XDG_STATE_HOME='" + state + "' ROMUX_LPT1='sim:" +
                                board + "' ROMUX_LPT2=none ROMUX_LPT3=none ROMUX_DELAY_NS=0 ROMUX_TRACE=/dev/null '" +
                                ROMUX_BIN + "' '" + image + "' -v >'" + dir + "/out.txt' 2>&1";
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        _exit(127);
    }
    bool began = false;
    for (int tries = 0; tries < 1000 && !began; ++tries) {
        began = testkit::FileText(board).substr(0, 16) == bytes.substr(0, 16);
        if (!began) usleep(2000);
    }
    ASSERT_TRUE(began);
    const std::string record = RecordFileIn(dir);
    ASSERT_FALSE(record.empty());
    ASSERT_EQ(truncate(record.c_str(), 0), 0);
    int wait = 0;
    ASSERT_EQ(waitpid(pid, &wait, 0), pid);
    EXPECT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0)
        << (WIFSIGNALED(wait) ? strsignal(WTERMSIG(wait)) : "") << testkit::FileText(dir + "/out.txt");
    EXPECT_TRUE(BoardHolds(bytes));
    // The next delta load trusts nothing of it.
    const std::string out = Run({image, "-d", "-v"}, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("131072 of 131072 bytes written"), std::string::npos) << out;
}

// A board reached through a hard link or a symlink is the same board, with
// the same record: what one name loaded, the other knows.
TEST_F(DeltaRecordE2e, EveryNameOfABoardFileSharesItsRecord)
{
    const std::string image = Image(testkit::RandomBytes<std::string>(0x2000, 7));
    int status = -1;
    Run({image, "-v"}, status);
    ASSERT_EQ(status, 0);
    const std::string linked = dir + "/linked.ram", symlinked = dir + "/symlinked.ram";
    ASSERT_EQ(link(board.c_str(), linked.c_str()), 0);
    ASSERT_EQ(symlink(board.c_str(), symlinked.c_str()), 0);
    for (const std::string& name : {linked, symlinked}) {
        const std::string out = Run({image, "-d", "-v"}, status, "", GoodDelay, name);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("0 of 8192 bytes written"), std::string::npos) << name << "\n" << out;
    }
    // What the board file took through the link is known through its name.
    const std::string changed = testkit::RandomBytes<std::string>(0x2000, 8);
    Image(changed);
    Run({image, "-v"}, status, "", GoodDelay, linked);
    const std::string out = Run({image, "-d", "-v"}, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("0 of 8192 bytes written"), std::string::npos) << out;
    EXPECT_TRUE(BoardHolds(changed));
}

// A record that holds other values at every address of the file passes
// nothing over, and says so rather than that there is no record.
TEST_F(DeltaRecordE2e, AFileNoByteOfWhichTheRecordHoldsIsWrittenWholeAndSaysWhy)
{
    int status = -1;
    const std::string image = Image(std::string(0x100, '\x00'));
    Run({image, "-d"}, status);
    ASSERT_EQ(status, 0);
    Image(std::string(0x100, '\x01'));
    std::string out = Run({image, "-d"}, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("  No byte of the file matches the record: writing every byte\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("No record"), std::string::npos) << out;
    EXPECT_NE(out.find("  256 of 256 bytes written, 0 checked\n"), std::string::npos) << out;
    EXPECT_TRUE(BoardHolds(std::string(0x100, '\x01')));
    out = Run({image, "-d"}, status);
    EXPECT_NE(out.find("  0 of 256 bytes written, 34 checked\n"), std::string::npos) << out;
}

// The state folder on a small file system, filled up: a load, and a Fill in
// the menu, end as they would with room, and one line says the record is
// not kept.
class FullDiskE2e : public DeltaRecordE2e {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
        std::filesystem::create_directories(mountPoint);
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted = true;
        state = mountPoint;
        std::filesystem::create_directories(mountPoint + "/romux");
        // Fill it: the last write stops at the first full block.
        FILE* filler = std::fopen((mountPoint + "/filler").c_str(), "w");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }
    void TearDown() override
    {
        if (mounted) umount2(mountPoint.c_str(), MNT_DETACH);
    }
    const std::string mountPoint = dir + "/state";
    bool mounted = false;
};

TEST_F(FullDiskE2e, LoadsGoOnWithoutARecord)
{
    const std::string bytes = testkit::RandomBytes<std::string>(ImageSize, 9);
    const std::string image = Image(bytes);
    for (const char* delta : {"", "-d"}) {
        int status = -1;
        std::vector<std::string> arguments{image, "-v"};
        if (*delta) arguments.push_back(delta);
        const std::string out = Run(arguments, status);
        SCOPED_TRACE(std::string("load ") + delta);
        EXPECT_EQ(status, 0) << out;
        EXPECT_TRUE(BoardHolds(bytes));
        const std::string line = "cannot keep the record of what the board holds (No space left on device); going on "
                                 "without it\n";
        const size_t said = out.find(line);
        EXPECT_NE(said, std::string::npos) << out;
        EXPECT_EQ(out.find(line, said + 1), std::string::npos) << "said once\n" << out;
    }
    // No empty record is left behind to be taken up again.
    for (const auto& entry : std::filesystem::directory_iterator(mountPoint + "/romux"))
        EXPECT_NE(entry.path().extension(), ".rec") << entry.path();
}

// The menu program says it before it takes the screen, and a Fill of the
// whole 128 KB then ends as it would with room.
TEST_F(FullDiskE2e, MenuSaysSoFirstAndItsFillGoesThrough)
{
    e2e::TmuxSession session({ROMUX_BIN}, {{{"XDG_STATE_HOME", mountPoint}, {"ROMUX_DELAY_NS", "0"}}});
    e2e::Screen screen = session.WaitFor("Press Enter to continue");
    ASSERT_TRUE(screen.Contains("(No space left on device); going on")) << screen.Text();
    session.SendKey("Enter");
    ASSERT_TRUE(session.WaitFor("ASCII").Contains("ASCII"));
    // File, Fill: 0 to 1FFFF with 5Ah.
    for (const char* key : {"Right", "Enter", "Down", "Down", "Enter"}) session.SendKey(key);
    ASSERT_TRUE(session.WaitFor("Start Address : ").Contains("Start Address : "));
    session.SendText("0\r1FFFF\r");
    ASSERT_TRUE(session.WaitFor("Data     : ").Contains("Data     : "));
    session.SendText("5A\r");
    screen = session.WaitUntil([](const e2e::Screen& s) { return !s.Contains("Data     : "); }, 30s);
    EXPECT_FALSE(screen.Contains("Data     : ")) << "the box asks for the next fill once this one is done\n"
                                                  << screen.Text();
    EXPECT_EQ(testkit::FileText(session.BoardFile()).substr(0, ImageSize), std::string(ImageSize, '\x5A'));
    session.SendKey("Escape");
    EXPECT_EQ(session.WaitForExit(200ms), -1) << "the program is still running";
}

}  // namespace
