// SPDX-License-Identifier: GPL-2.0-or-later
// romux -r on simulated boards whose files the test fills itself: each
// format against the board file and against srec_cat, the pair against the
// pair load, the stable read on an unstable cell, and the ways a read can
// end early, which must leave an earlier file as it was.
#include "scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t BoardBytes = 0x40000;

using Bytes = std::vector<uint8_t>;

Bytes Slice(const Bytes& bytes, std::size_t first, std::size_t last)
{
    return Bytes(bytes.begin() + static_cast<long>(first), bytes.begin() + static_cast<long>(last) + 1);
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

bool HasSrecCat() { return std::system("command -v srec_cat >/dev/null 2>&1") == 0; }

class ReadBoardE2e : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"romux-read"};
    std::string dir = scratch.path;
    Bytes boards[2] = {testkit::RandomBytes(BoardBytes, 1), testkit::RandomBytes(BoardBytes, 2)};

    void SetUp() override
    {
        testkit::WriteFile(BoardPath(1), boards[0]);
        testkit::WriteFile(BoardPath(2), boards[1]);
    }

    std::string BoardPath(int lpt) const { return dir + "/board" + std::to_string(lpt) + ".ram"; }
    std::string Path(const std::string& name) const { return dir + "/" + name; }

    std::string Command(const std::string& arguments, const std::string& lpt1Options = "") const
    {
        return "cd '" + dir + "' && exec env -u ROMUX_TRACE XDG_STATE_HOME='" + dir +
               "' ROMUX_DELAY_NS=0 ROMUX_LPT3=none ROMUX_LPT1='sim:" + BoardPath(1) + lpt1Options +
               "' ROMUX_LPT2='sim:" + BoardPath(2) + "' '" ROMUX_BIN "' " + arguments;
    }

    RunResult Run(const std::string& arguments, const std::string& lpt1Options = "")
    {
        const std::string command = Command(arguments, lpt1Options) + " >out.txt 2>err.txt";
        RunResult result;
        const int status = std::system(command.c_str());
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = testkit::FileText(Path("out.txt"));
        result.err = testkit::FileText(Path("err.txt"));
        return result;
    }

    // The bytes of a hex or S-record file as srec_cat reads it, from first on.
    Bytes SrecCatBytes(const std::string& name, const std::string& format, unsigned first)
    {
        const std::string command = "cd '" + dir + "' && srec_cat " + name + " " + format + " -offset -" +
                                    std::to_string(first) + " -o srec.bin -binary 2>srec.err";
        EXPECT_EQ(std::system(command.c_str()), 0) << testkit::FileText(Path("srec.err"));
        return testkit::FileBytes(Path("srec.bin"));
    }

    // A read of the whole board twice into keep.bin, long enough to be
    // stopped, once it has begun (its temporary file is there); -1 when it
    // never began.
    pid_t StartLongRead() const
    {
        const std::string command = Command("-r keep.bin 0 3FFFF -v -p") + " >out.txt 2>err.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            _exit(127);
        }
        for (int i = 0; i < 500 && StrayFiles().empty(); ++i) usleep(10000);
        if (!StrayFiles().empty()) return pid;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }

    // What is left in the folder beside the files the test made.
    std::vector<std::string> StrayFiles() const
    {
        std::vector<std::string> stray;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            const std::string name = entry.path().filename();
            if (name.rfind(".", 0) == 0) stray.push_back(name);
        }
        return stray;
    }
};

std::string Lines(const std::string& text, char recordType)
{
    std::istringstream in(text);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.size() > 1 && line[1] == recordType) kept += line + "\n";
    return kept;
}

TEST_F(ReadBoardE2e, EachFormatHoldsTheBoardsBytesForSrecCat)
{
    if (!HasSrecCat()) GTEST_SKIP() << "srec_cat (package srecord) is not installed";
    const struct {
        const char* range;
        unsigned first, last;
    } ranges[] = {
        {"1000 1FFF", 0x1000, 0x1FFF},      // inside one 64 KB page
        {"0xFFF5 10010h", 0xFFF5, 0x10010}, // across FFFFh, the notations mixed
        {"'$30001' 3FFFF", 0x30001, 0x3FFFF}, // up to the board's top
        {"", 0, 0x1FFFF},                   // none: the largest EPROM, 128 KB
        {"100 100", 0x100, 0x100},          // one byte
    };
    const struct {
        const char* option;
        const char* name;
        const char* srecFormat;
    } formats[] = {{"", "out.bin", ""}, {"-h", "out.hex", "-intel"}, {"-s", "out.s", ""}};
    for (const auto& range : ranges) {
        for (const auto& format : formats) {
            SCOPED_TRACE(std::string(range.range) + " " + format.option);
            std::remove(Path(format.name).c_str());
            RunResult r = Run(std::string("-r ") + format.name + " " + range.range + " " + format.option);
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            const Bytes expected = Slice(boards[0], range.first, range.last);
            char done[80];
            std::snprintf(done, sizeof done, " Reading...  Complete\a\n%u bytes read from LPT1, %05Xh-%05Xh\n",
                          range.last - range.first + 1, range.first, range.last);
            // A range over the board's tag says where it lives.
            const std::string tag =
                range.last >= 0x3FF00 ? "3FF00h-3FF07h holds the program's tag of the board, not an image's bytes\n" : "";
            EXPECT_TRUE(r.out.ends_with(done + tag + "\n")) << r.out;
            if (*format.option == '\0')
                EXPECT_TRUE(testkit::FileBytes(Path(format.name)) == expected);
            else
                EXPECT_TRUE(SrecCatBytes(format.name, format.srecFormat, range.first) == expected);
        }
    }
}

TEST_F(ReadBoardE2e, RecordsAreTheOnesTheRangeNeeds)
{
    // Intel hex: 04 records where the address passes FFFFh; S-records: S1
    // and S9 up to FFFFh, S2 and S8 above.
    ASSERT_EQ(Run("-r a.hex FFF0 1000F -h").status, 0);
    const std::string hex = testkit::FileText(Path("a.hex"));
    EXPECT_TRUE(hex.starts_with(":10FFF000")) << hex;
    EXPECT_NE(hex.find("\n:020000040001F9\n:10000000"), std::string::npos) << hex;
    EXPECT_TRUE(hex.ends_with("\n:00000001FF\n")) << hex;
    EXPECT_EQ(hex.find('\r'), std::string::npos) << "lines end with LF";

    ASSERT_EQ(Run("-r a.s 0 FFFF -s").status, 0);
    const std::string shortS = testkit::FileText(Path("a.s"));
    EXPECT_TRUE(shortS.starts_with("S0030000FC\nS113")) << shortS.substr(0, 40);
    EXPECT_TRUE(shortS.ends_with("\nS9030000FC\n"));
    EXPECT_EQ(Lines(shortS, '1').size(), 0x1000u * (2 + 2 + 4 + 32 + 2 + 1)) << "4096 records of 16 bytes";

    ASSERT_EQ(Run("-r b.s FFF0 1000F -s").status, 0);
    const std::string wideS = testkit::FileText(Path("b.s"));
    EXPECT_EQ(Lines(wideS, '1'), "");
    EXPECT_NE(wideS.find("\nS214010000"), std::string::npos) << wideS;
    EXPECT_TRUE(wideS.ends_with("\nS804000000FB\n"));
}

TEST_F(ReadBoardE2e, TheProgramsOwnLoadersPutTheBytesBack)
{
    for (const char* option : {"-b", "-h", "-s"}) {
        SCOPED_TRACE(option);
        ASSERT_EQ(Run(std::string("-r back.img 0FF00 1FFFF ") + option).status, 0);
        testkit::WriteFile(BoardPath(1), Bytes(BoardBytes, 0xFF));
        RunResult r = Run(std::string("back.img -v ") + option + (std::string(option) == "-b" ? " FF00" : ""));
        EXPECT_EQ(r.status, 0) << r.out;
        const Bytes now = testkit::FileBytes(BoardPath(1));
        EXPECT_TRUE(Slice(now, 0xFF00, 0x1FFFF) == Slice(boards[0], 0xFF00, 0x1FFFF));
        EXPECT_EQ(now[0xFEFF], 0xFF) << "nothing before the range";
        testkit::WriteFile(BoardPath(1), boards[0]);
    }
}

TEST_F(ReadBoardE2e, APairReadIsWhatAPairLoadPutsBack)
{
    RunResult r = Run("-r fw.bin 0 7FFF -p");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with(" Reading...  Complete\a\n65536 bytes read from LPT1 and LPT2, 00000h-07FFFh\n\n"))
        << r.out;
    const Bytes image = testkit::FileBytes(Path("fw.bin"));
    ASSERT_EQ(image.size(), 0x10000u);
    for (std::size_t k = 0; k < 0x8000; ++k) {
        ASSERT_EQ(image[2 * k], boards[0][k]) << k;
        ASSERT_EQ(image[2 * k + 1], boards[1][k]) << k;
    }
    testkit::WriteFile(BoardPath(1), Bytes(BoardBytes, 0xFF));
    testkit::WriteFile(BoardPath(2), Bytes(BoardBytes, 0xFF));
    EXPECT_EQ(Run("fw.bin -p -v").status, 0);
    EXPECT_TRUE(Slice(testkit::FileBytes(BoardPath(1)), 0, 0x7FFF) == Slice(boards[0], 0, 0x7FFF));
    EXPECT_TRUE(Slice(testkit::FileBytes(BoardPath(2)), 0, 0x7FFF) == Slice(boards[1], 0, 0x7FFF));

    // A hex file of the pair carries the 16-bit image's own addresses, so it
    // loads back with no offset.
    testkit::WriteFile(BoardPath(1), boards[0]);
    testkit::WriteFile(BoardPath(2), boards[1]);
    ASSERT_EQ(Run("-r fw.hex 100 17FF -p -h").status, 0);
    testkit::WriteFile(BoardPath(1), Bytes(BoardBytes, 0xFF));
    testkit::WriteFile(BoardPath(2), Bytes(BoardBytes, 0xFF));
    EXPECT_EQ(Run("fw.hex -h -p -v").status, 0);
    EXPECT_TRUE(Slice(testkit::FileBytes(BoardPath(1)), 0x100, 0x17FF) == Slice(boards[0], 0x100, 0x17FF));
    EXPECT_TRUE(Slice(testkit::FileBytes(BoardPath(2)), 0x100, 0x17FF) == Slice(boards[1], 0x100, 0x17FF));
    EXPECT_EQ(testkit::FileBytes(BoardPath(1))[0xFF], 0xFF);
}

TEST_F(ReadBoardE2e, AStableReadStopsAtTheCellThatReadsDifferently)
{
    testkit::WriteFile(Path("keep.bin"), std::string("earlier"));
    for (const char* pair : {"", " -p"}) {
        SCOPED_TRACE(pair);
        RunResult r = Run(std::string("-r keep.bin 1000 1FFF -v") + pair, ",flaky=1234");
        EXPECT_EQ(r.status, 1);
        char unstable[64];
        std::snprintf(unstable, sizeof unstable, "Unstable read at 01234h: %02Xh then %02Xh\n", boards[0][0x1234],
                      static_cast<uint8_t>(~boards[0][0x1234]));
        EXPECT_NE(r.out.find(unstable), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Complete"), std::string::npos) << r.out;
        EXPECT_EQ(testkit::FileText(Path("keep.bin")), "earlier");
        EXPECT_TRUE(StrayFiles().empty());
    }
    // Read once, the same cell gives its value and the read goes through.
    EXPECT_EQ(Run("-r keep.bin 1000 1FFF", ",flaky=1234").status, 0);
    EXPECT_TRUE(testkit::FileBytes(Path("keep.bin")) == Slice(boards[0], 0x1000, 0x1FFF));
}

TEST_F(ReadBoardE2e, WhatAReadSawADeltaLoadPassesOver)
{
    // One board and a pair: the record of each board knows the bytes read,
    // so loading the file back writes none of them.
    ASSERT_EQ(Run("-r one.bin 1000 1FFF").status, 0);
    RunResult one = Run("one.bin 1000 -d");
    EXPECT_EQ(one.status, 0) << one.out;
    EXPECT_NE(one.out.find("  0 of 4096 bytes written, 34 checked\n"), std::string::npos) << one.out;

    ASSERT_EQ(Run("-r two.bin 0 7FF -p").status, 0);
    RunResult two = Run("two.bin -p -d");
    EXPECT_EQ(two.status, 0) << two.out;
    EXPECT_NE(two.out.find("  LPT1 even: 0 of 2048 bytes written, 34 checked\n"
                           "  LPT2 odd:  0 of 2048 bytes written, 34 checked\n"),
              std::string::npos)
        << two.out;

    // A board that read back unstable is known no more.
    ASSERT_EQ(Run("-r x.bin 1000 1FFF -v", ",flaky=1800").status, 1);
    RunResult after = Run("one.bin 1000 -d");
    EXPECT_NE(after.out.find("  4096 of 4096 bytes written, 0 checked\n"), std::string::npos) << after.out;
}

TEST_F(ReadBoardE2e, ARangeTheBoardCannotHoldIsRefusedBeforeAnyPort)
{
    // LPT1 names a board file in a folder that is not there: touching the
    // port at all would say so on standard error.
    const struct {
        const char* arguments;
        const char* refusal;
    } cases[] = {
        {"-r x.bin 2000 1000", "start 02000h is above end 01000h"},
        {"-r x.bin 0 40000", "end 40000h is above 3FFFFh"},
        {"-r x.bin 0 123456789", "end '123456789' is above 3FFFFh"},
        {"-r x.bin 0 1 2", "'2' after start and end: -r FILE [start] [end]"},
        {"-r x.bin b.bin", "start 'b.bin' is not a hexadecimal number"},
        {"-r x.bin 0 1G", "end '1G' is not a hexadecimal number"},
        {"-r x.bin -q", "-q is not an option of -r (it takes -b, -h, -s, -p, -v, -1, -2, -3)"},
        {"-r", "-r needs a file name: -r FILE [start] [end] [options]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string command = "cd '" + dir + "' && ROMUX_LPT1=sim:" + dir +
                                    "/no/such/board.ram ROMUX_LPT2=none ROMUX_LPT3=none XDG_STATE_HOME='" + dir +
                                    "' '" ROMUX_BIN "' " + c.arguments + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(testkit::FileText(Path("out.txt")), "") << "not even the banner";
        EXPECT_EQ(testkit::FileText(Path("err.txt")), std::string("romux: ") + c.refusal + "\n");
        EXPECT_FALSE(std::filesystem::exists(Path("x.bin")));
    }
}

TEST_F(ReadBoardE2e, ABoardsOwnFileIsNeverTheFileRead)
{
    // Renamed over by a short range, the board file would be no board.
    for (int lpt : {1, 2}) {
        SCOPED_TRACE(lpt);
        RunResult r = Run("-r " + BoardPath(lpt) + " 0 FF");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "romux: " + BoardPath(lpt) + " is LPT" + std::to_string(lpt) + "'s board file; nothing is read\n");
        EXPECT_TRUE(testkit::FileBytes(BoardPath(lpt)) == boards[lpt - 1]);
    }
    // Nor the port trace, which the read itself writes.
    testkit::WriteFile(Path("trace.txt"), std::string("earlier trace\n"));
    std::string command = Command("-r trace.txt 0 FF") + " >out.txt 2>err.txt";
    command.replace(command.find("-u ROMUX_TRACE"), 14, "ROMUX_TRACE='" + Path("trace.txt") + "'");
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(testkit::FileText(Path("err.txt")), "romux: trace.txt is the port trace; nothing is read\n");
    EXPECT_EQ(testkit::FileText(Path("trace.txt")), "earlier trace\n");
}

// A port that start-up could not use has had its reason; the read says
// nothing more of it (not "not installed" on top).
TEST_F(ReadBoardE2e, APortStartUpCouldNotUseIsToldOnce)
{
    std::string command = Command("-r out.bin 0 FF") + " >out.txt 2>err.txt";
    const std::string lpt1 = "ROMUX_LPT1='sim:" + BoardPath(1) + "'";
    command.replace(command.find(lpt1), lpt1.size(), "ROMUX_LPT1=/dev/no-such-parport");
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string out = testkit::FileText(Path("out.txt")), err = testkit::FileText(Path("err.txt"));
    EXPECT_EQ(out.find("not installed"), std::string::npos) << out;
    EXPECT_EQ(err.find("not installed"), std::string::npos) << err;
    EXPECT_EQ(err.rfind("romux: LPT1 /dev/no-such-parport: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
}

// Nor a board's record, by its own name or another (a symlink), nor a
// new name among the records: replaced by the range read, the record would
// say the board holds it.
TEST_F(ReadBoardE2e, ABoardsRecordIsNeverTheFileRead)
{
    ASSERT_EQ(Run("-r first.bin 0 F").status, 0);  // the records are made
    std::string record;
    for (const auto& entry : std::filesystem::directory_iterator(Path("romux")))
        if (entry.path().extension() == ".rec") record = entry.path().string();
    ASSERT_FALSE(record.empty());
    ASSERT_EQ(symlink(record.c_str(), Path("record.link").c_str()), 0);
    const std::string before = testkit::FileText(record);
    for (const std::string& name : {record, Path("record.link"), Path("romux/known-0123456789abcdef.rec")}) {
        SCOPED_TRACE(name);
        const RunResult r = Run("-r " + name + " 0 FF");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "romux: " + name + " is the record of what a board holds; nothing is read\n");
    }
    EXPECT_TRUE(testkit::FileText(record) == before);
    EXPECT_FALSE(std::filesystem::exists(Path("romux/known-0123456789abcdef.rec")));
}

TEST_F(ReadBoardE2e, ToStandardOutputOnlyTheBytesGoThere)
{
    const std::string command = Command("-r - 0 3FFFF") + " 2>err.txt | cat > piped.bin";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(testkit::FileBytes(Path("piped.bin")) == boards[0]);
    const std::string err = testkit::FileText(Path("err.txt"));
    EXPECT_NE(err.find("VL-ROMUX"), std::string::npos) << err;
    EXPECT_NE(err.find("262144 bytes read from LPT1, 00000h-3FFFFh"), std::string::npos) << err;
}

TEST_F(ReadBoardE2e, AFullDeviceFailsTheReadAndSaysSo)
{
    // Standard output, and the file named, on a device that takes nothing.
    for (const std::string& redirect : {std::string("-r - >/dev/full"), std::string("-r /dev/full >out.txt")}) {
        SCOPED_TRACE(redirect);
        std::remove(Path("out.txt").c_str());
        const int status = std::system((Command(redirect + " 0 FFF") + " 2>err.txt").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string texts = testkit::FileText(Path("out.txt")) + testkit::FileText(Path("err.txt"));
        EXPECT_NE(texts.find(" Reading... Disk Write Error"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("Complete"), std::string::npos) << texts;
    }
    for (const auto& entry : std::filesystem::directory_iterator("/dev"))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".full")) << "a device is written in place";
}

TEST_F(ReadBoardE2e, AFullDiskLeavesTheEarlierFileAndNoTemporaryFile)
{
    // A small tmpfs of a mount namespace of its own: root's to make.
    const std::string disk = Path("disk");
    std::filesystem::create_directory(disk);
    const std::string inner = "mount -t tmpfs -o size=64k none '" + disk + "' && printf earlier > '" + disk +
                              "/keep.bin' && (" + Command("-r '" + disk + "/keep.bin' 0 3FFFF") +
                              " >out.txt 2>err.txt); echo \\$? > status.txt; ls -A '" + disk + "' > left.txt";
    const std::string command = "cd '" + dir + "' && unshare -m sh -c \"" + inner + "\" 2>unshare.err";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(Path("left.txt")))
        GTEST_SKIP() << "no tmpfs in a mount namespace here: " << testkit::FileText(Path("unshare.err"));
    EXPECT_EQ(testkit::FileText(Path("status.txt")), "1\n");
    EXPECT_EQ(testkit::FileText(Path("left.txt")), "keep.bin\n") << "no temporary file";
    const std::string out = testkit::FileText(Path("out.txt"));
    EXPECT_NE(out.find(" Reading... Disk Write Error\a\n  "), std::string::npos) << out;
    EXPECT_NE(out.find("keep.bin is left as it was"), std::string::npos) << out;
}

TEST_F(ReadBoardE2e, CtrlCLeavesTheEarlierFileAndNoTemporaryFile)
{
    testkit::WriteFile(Path("keep.bin"), std::string("earlier"));
    chmod(Path("keep.bin").c_str(), 0640);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const pid_t pid = StartLongRead();
        ASSERT_GT(pid, 0) << "the read never began";
        usleep(20000);
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        const std::string out = testkit::FileText(Path("out.txt"));
        EXPECT_NE(out.find(" Reading... Stopped\a\n  keep.bin is left as it was\n"), std::string::npos) << out;
        EXPECT_EQ(testkit::FileText(Path("keep.bin")), "earlier");
        EXPECT_TRUE(StrayFiles().empty());
    }
    // The file that replaces it keeps its mode.
    ASSERT_EQ(Run("-r keep.bin 0 F").status, 0);
    struct stat info {};
    ASSERT_EQ(stat(Path("keep.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Names up to the longest the file system takes: the temporary file
// beside them fits too.
TEST_F(ReadBoardE2e, ALongestNameIsReadInto)
{
    for (const std::size_t length : {std::size_t{248}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const RunResult r = Run("-r " + name + " 0 F");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(testkit::FileBytes(Path(name)) == Slice(boards[0], 0, 0xF));
        EXPECT_TRUE(StrayFiles().empty());
    }
}

// A read killed outright leaves its temporary file; the next read of that
// file removes it, and leaves the one of a read still running.
TEST_F(ReadBoardE2e, TheNextReadRemovesATemporaryFileAKilledReadLeft)
{
    const pid_t pid = StartLongRead();
    ASSERT_GT(pid, 0) << "the read never began";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_EQ(StrayFiles().size(), 1u) << "killed outright, it leaves its temporary file";
    const std::string running = ".keep.bin." + std::to_string(getpid()) + ".AbCdEf";
    testkit::WriteFile(Path(running), std::string("a read still at work"));
    const RunResult r = Run("-r keep.bin 0 F");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(StrayFiles(), std::vector<std::string>{running});
}

TEST_F(ReadBoardE2e, ANewFilesModeFollowsTheUmask)
{
    const std::string command = "umask 027 && " + Command("-r new.bin 0 F") + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct stat info {};
    ASSERT_EQ(stat(Path("new.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A link names the file to replace: the bytes go to build/fw.bin, and the
// link stays a link.
TEST_F(ReadBoardE2e, ALinkedFileIsReplacedAndTheLinkKept)
{
    std::filesystem::create_directory(Path("build"));
    testkit::WriteFile(Path("build/fw.bin"), std::string("earlier"));
    ASSERT_EQ(symlink("build/fw.bin", Path("link.bin").c_str()), 0);
    ASSERT_EQ(Run("-r link.bin 0 FF").status, 0);
    ASSERT_TRUE(std::filesystem::is_symlink(Path("link.bin")));
    EXPECT_EQ(std::filesystem::read_symlink(Path("link.bin")), "build/fw.bin");
    EXPECT_TRUE(testkit::FileBytes(Path("build/fw.bin")) == Slice(boards[0], 0, 0xFF));
    EXPECT_TRUE(StrayFiles().empty());
    const auto build = std::filesystem::directory_iterator(Path("build"));
    EXPECT_EQ(std::distance(begin(build), end(build)), 1) << "no temporary file beside it";
}

}  // namespace
