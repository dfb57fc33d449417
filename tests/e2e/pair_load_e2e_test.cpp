// SPDX-License-Identifier: GPL-2.0-or-later
// romux -p on two simulated boards, LPT1 and LPT2: each board file against
// the split the test makes itself, the outcome line of each board, and the
// port traffic against the two single-chip loads it stands for.
#include "board_tag.h"
#include "records.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t BoardBytes = 0x40000;
constexpr uint8_t Erased = 0xFF;
const std::string BothComplete = "\n LPT1 even: Loading...  Complete\n LPT2 odd:  Loading...  Complete\a\n\n";

using Bytes = std::vector<uint8_t>;
using Image = std::map<uint32_t, uint8_t>;  // place in the file's address space -> byte

// What each board should hold: place p at offset + p / 2 on board p % 2.
std::vector<Bytes> Split(const Image& image, uint32_t offset)
{
    std::vector<Bytes> boards(2, Bytes(BoardBytes, Erased));
    for (const auto& [place, value] : image) boards[place % 2][(offset + place / 2) % BoardBytes] = value;
    return boards;
}

void Place(Image& image, uint32_t at, const Bytes& data)
{
    for (uint32_t i = 0; i < data.size(); ++i) image[at + i] = data[i];
}

std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The bytes as the hex digits the record helpers take.
std::string Digits(const Bytes& bytes)
{
    return testkit::HexDigits(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string IntelRecord(unsigned type, uint16_t address, const Bytes& data)
{
    return testkit::IntelLine(address, Digits(data), type);
}

std::string S2Record(uint32_t address, const Bytes& data) { return testkit::SLine('2', address, Digits(data)); }

struct RunResult {
    int status = -1;
    std::string out;
};

class PairLoadE2e : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"romux-pair"};
    std::string dir = scratch.path;

    std::string BoardPath(int lpt) const { return dir + "/board" + std::to_string(lpt) + ".ram"; }

    void EraseBoards()
    {
        std::remove(BoardPath(1).c_str());
        std::remove(BoardPath(2).c_str());
    }

    std::string Sim(int lpt, const std::string& options = "") const { return "sim:" + BoardPath(lpt) + options; }

    // romux in the scratch folder with LPT1 and LPT2 on the two board files
    // unless the test names other port forms, and a trace file on request.
    std::string Command(const std::string& arguments, std::string lpt1 = "", std::string lpt2 = "",
                        const std::string& trace = "") const
    {
        if (lpt1.empty()) lpt1 = Sim(1);
        if (lpt2.empty()) lpt2 = Sim(2);
        return "cd '" + dir + "' && exec env -u ROMUX_TRACE XDG_STATE_HOME='" + dir + "' ROMUX_DELAY_NS=0 ROMUX_LPT3=none" +
               " ROMUX_LPT1='" + lpt1 + "' ROMUX_LPT2='" + lpt2 + "'" +
               (trace.empty() ? " " : " ROMUX_TRACE='" + trace + "' ") + "'" ROMUX_BIN "' " + arguments;
    }

    RunResult Run(const std::string& arguments, std::string lpt1 = "", std::string lpt2 = "",
                  const std::string& trace = "")
    {
        const std::string command = Command(arguments, lpt1, lpt2, trace) + " >out.txt 2>err.txt";
        RunResult result;
        const int status = std::system(command.c_str());
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = testkit::FileText(dir + "/out.txt");
        return result;
    }

    // The command started in the background with its standard output on a
    // pipe, whose read end goes to output.
    pid_t StartInBackground(const std::string& arguments, int& output) const
    {
        int ends[2];
        if (pipe(ends) != 0) return -1;
        const std::string command = Command(arguments) + " 2>/dev/null";
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(ends[1], 1);
            close(ends[0]);
            execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            _exit(127);
        }
        close(ends[1]);
        output = ends[0];
        return pid;
    }

    // Ctrl+C to a program started in the background: what it printed until
    // it ended, and its wait status. One that hangs is killed (the test then
    // fails on the status).
    static std::string Interrupt(pid_t pid, int output, int& status)
    {
        kill(pid, SIGINT);
        std::string out;
        char chunk[4096];
        pollfd wait{output, POLLIN, 0};
        ssize_t got = 0;
        while (poll(&wait, 1, 10000) > 0 && (got = read(output, chunk, sizeof chunk)) > 0)
            out.append(chunk, static_cast<std::size_t>(got));
        close(output);
        if (got != 0) kill(pid, SIGKILL);
        status = 0;
        waitpid(pid, &status, 0);
        return out;
    }

    void ExpectBoards(const std::vector<Bytes>& expected, const std::string& what)
    {
        EXPECT_TRUE(testkit::WithoutTag(testkit::FileBytes(BoardPath(1))) == testkit::WithoutTag(expected[0]))
            << what << ": even board";
        EXPECT_TRUE(testkit::WithoutTag(testkit::FileBytes(BoardPath(2))) == testkit::WithoutTag(expected[1]))
            << what << ": odd board";
    }

    // A load that both boards take in full, each its half of the image.
    void ExpectSplitLoad(const std::string& arguments, const Image& image, uint32_t offset)
    {
        EraseBoards();
        RunResult r = Run(arguments);
        EXPECT_EQ(r.status, 0) << arguments;
        EXPECT_EQ(r.out.find("VL-ROMUX"), r.out.rfind("VL-ROMUX")) << "one banner";
        EXPECT_TRUE(r.out.ends_with(BothComplete)) << r.out;
        ExpectBoards(Split(image, offset), arguments);
    }

    // The boards and what the program keeps of them, to run several
    // commands from the same start.
    void SaveBoards()
    {
        namespace fs = std::filesystem;
        fs::remove_all(dir + "/saved");
        fs::create_directory(dir + "/saved");
        for (const char* name : {"board1.ram", "board2.ram", "romux"})
            if (fs::exists(dir + "/" + name)) fs::copy(dir + "/" + name, dir + "/saved/" + name, fs::copy_options::recursive);
    }

    // The board files are written over in place: a board is known by its
    // file's inode, and a copy would be another board.
    void RestoreBoards()
    {
        namespace fs = std::filesystem;
        for (const char* name : {"board1.ram", "board2.ram"})
            if (fs::exists(dir + "/saved/" + name))
                fs::copy_file(dir + "/saved/" + name, dir + "/" + name, fs::copy_options::overwrite_existing);
        fs::remove_all(dir + "/romux");
        if (fs::exists(dir + "/saved/romux")) fs::copy(dir + "/saved/romux", dir + "/romux", fs::copy_options::recursive);
    }

    // The trace lines of one port's registers.
    static std::string PortTraffic(const std::string& trace, const std::string& portPrefix)
    {
        std::istringstream in(testkit::FileText(trace));
        std::string line, kept;
        while (std::getline(in, line))
            if (line.rfind("out " + portPrefix, 0) == 0 || line.rfind("in " + portPrefix, 0) == 0) kept += line + "\n";
        return kept;
    }
};

TEST_F(PairLoadE2e, BinarySplitsByFilePosition)
{
    // An odd length and an odd offset: the lane follows the file position,
    // and the offset is where each half begins on its board.
    const Bytes bytes = testkit::RandomBytes(3001, 1);
    testkit::WriteFile(dir + "/fw.bin", bytes);
    Image image;
    Place(image, 0, bytes);
    ExpectSplitLoad("fw.bin -p -v", image, 0);
    ExpectSplitLoad("fw.bin -p -v 1fff", image, 0x1FFF);
}

TEST_F(PairLoadE2e, IntelHexSplitsByRecordAddress)
{
    // Segment (02) and linear (04) bases, a record across a 64 KB line and
    // an image above 128 KB, as a linker writes a 16-bit target's ROM.
    const Bytes low = testkit::RandomBytes(32, 2), segment = testkit::RandomBytes(21, 3),
                high = testkit::RandomBytes(16, 4);
    std::string text = IntelRecord(4, 0, {0x00, 0x00}) + IntelRecord(0, 0x0100, low) +
                       IntelRecord(2, 0, {0x10, 0x00}) + IntelRecord(0, 0x0011, segment) +
                       IntelRecord(4, 0, {0x00, 0x02}) + IntelRecord(0, 0xFFF8, high) + IntelRecord(1, 0, {});
    testkit::WriteFile(dir + "/fw.hex", text);
    Image image;
    Place(image, 0x100, low);
    Place(image, 0x10011, segment);
    Place(image, 0x2FFF8, high);
    ExpectSplitLoad("fw.hex -h -p -v 100", image, 0x100);
}

TEST_F(PairLoadE2e, S28SplitsByRecordAddress)
{
    const Bytes first = testkit::RandomBytes(30, 5), odd = testkit::RandomBytes(17, 6),
                top = testkit::RandomBytes(16, 7);
    std::string text = "S00600004844521B\r\n" + S2Record(0x000000, first) + S2Record(0x012345, odd) +
                       S2Record(0x03FFF0, top) + "S804000000FB\r\n";
    testkit::WriteFile(dir + "/fw.s28", text);
    Image image;
    Place(image, 0, first);
    Place(image, 0x12345, odd);
    Place(image, 0x3FFF0, top);
    ExpectSplitLoad("fw.s28 -s -p -v", image, 0);
}

TEST_F(PairLoadE2e, RefusedLineStopsBothBoardsAfterWhatWasRead)
{
    const Bytes data = testkit::RandomBytes(16, 11);
    std::string damaged = IntelRecord(0, 0x0060, data);
    damaged[damaged.size() - 3] ^= 1;  // the checksum's last digit
    const struct {
        std::string secondLine;
        std::string refusal;
    } cases[] = {
        {"S1130000285F245F2212226A000424290008237C2A\r\n", "Invalid file type"},
        {damaged, "Checksum error in line 2"},
    };
    Image image;
    Place(image, 0x40, data);
    for (const auto& c : cases) {
        testkit::WriteFile(dir + "/fw.hex", IntelRecord(0, 0x0040, data) + c.secondLine + IntelRecord(0, 0x0080, data));
        EraseBoards();
        RunResult r = Run("fw.hex -h -p -v");
        EXPECT_EQ(r.status, 1) << c.refusal;
        EXPECT_TRUE(r.out.ends_with("\n LPT1 even: Loading..." + c.refusal + "\a\n"
                                    " LPT2 odd:  Loading..." + c.refusal + "\a\a\n\n"))
            << r.out;
        ExpectBoards(Split(image, 0), c.refusal);
    }
}

TEST_F(PairLoadE2e, VerifyFailureFailsOnlyThatBoard)
{
    const Bytes bytes = testkit::RandomBytes(64, 8);
    testkit::WriteFile(dir + "/fw.bin", bytes);
    Image image;
    Place(image, 0, bytes);
    const std::string complete = "Loading...  Complete";
    const std::string failed = "Loading...Writing ROMUX error...\a";
    const struct {
        int stuckLpt;
        std::string expectedTail;
    } cases[] = {
        {1, "\n LPT1 even: " + failed + "\n LPT2 odd:  " + complete + "\a\n\n"},
        {2, "\n LPT1 even: " + complete + "\n LPT2 odd:  " + failed + "\a\n\n"},
    };
    for (const auto& c : cases) {
        EraseBoards();
        const std::string stuck = ",stuck=10-10";  // the 17th byte of each half
        RunResult r = Run("fw.bin -p -v", c.stuckLpt == 1 ? Sim(1, stuck) : "", c.stuckLpt == 2 ? Sim(2, stuck) : "");
        EXPECT_EQ(r.status, 1) << c.stuckLpt;
        EXPECT_TRUE(r.out.ends_with(c.expectedTail)) << r.out;
        // The other board holds its whole half; the stuck one stops at the
        // byte that did not read back.
        std::vector<Bytes> expected = Split(image, 0);
        Bytes& stopped = expected[c.stuckLpt - 1];
        std::fill(stopped.begin() + 0x10, stopped.end(), Erased);
        ExpectBoards(expected, "stuck on LPT" + std::to_string(c.stuckLpt));
    }
}

TEST_F(PairLoadE2e, EachPortSeesTheTrafficOfItsSingleChipLoad)
{
    // A delta load after a change at one byte of each half: the sample read
    // back before the writes, and the writes left, are the single load's too.
    Bytes bytes = testkit::RandomBytes(301, 9);
    testkit::WriteFile(dir + "/fw.bin", bytes);
    ASSERT_EQ(Run("fw.bin -p -v 3").status, 0);
    bytes[100] ^= 0xFF;
    bytes[201] ^= 0xFF;
    testkit::WriteFile(dir + "/fw.bin", bytes);
    const struct {
        const char* options;
        bool erased;
    } loads[] = {{"-v 3", true}, {"-d -v 3", false}};
    for (const auto& load : loads) {
        // Erased in place: each board keeps its record, and so the tag that
        // follows from the record's.
        if (load.erased)
            for (int lpt : {1, 2}) testkit::WriteFile(BoardPath(lpt), Bytes(BoardBytes, Erased));
        SaveBoards();
        const std::string pair = dir + "/pair.trace";
        std::remove(pair.c_str());
        ASSERT_EQ(Run("fw.bin -p " + std::string(load.options), "", "", pair).status, 0) << load.options;
        const struct {
            const char* lane;
            const char* port;
        } singles[] = {{"-e -1 ", "37"}, {"-o -2 ", "27"}};
        for (const auto& single : singles) {
            const std::string command = "fw.bin " + std::string(single.lane) + load.options;
            const std::string trace = dir + "/single.trace";
            std::remove(trace.c_str());
            RestoreBoards();
            ASSERT_EQ(Run(command, "", "", trace).status, 0) << command;
            const std::string expected = PortTraffic(trace, single.port);
            EXPECT_FALSE(expected.empty()) << command;
            EXPECT_TRUE(PortTraffic(pair, single.port) == expected) << command;
        }
    }
}

TEST_F(PairLoadE2e, DeltaLoadJudgesEachBoardByItsOwnRecord)
{
    Bytes bytes = testkit::RandomBytes(3000, 12);
    testkit::WriteFile(dir + "/fw.bin", bytes);
    Image image;
    const std::string noRecord = "No record of what the board holds: writing every byte\n";
    const std::string stream = "The file is a stream, read only once: writing every byte\n";
    const struct {
        const char* change;
        std::size_t place;  // of the byte changed in the file; 0: none
        bool behindTheBack;  // the even board's byte at 0 changed, not the file
        std::string before, after;
        bool fromAPipe = false;
    } steps[] = {
        {"first load", 0, false, "  LPT1 even: " + noRecord + "  LPT2 odd:  " + noRecord,
         "  LPT1 even: 1500 of 1500 bytes written, 0 checked\n  LPT2 odd:  1500 of 1500 bytes written, 0 checked\n"},
        {"an odd byte of the file", 2001, false, "",
         "  LPT1 even: 0 of 1500 bytes written, 34 checked\n  LPT2 odd:  1 of 1500 bytes written, 34 checked\n"},
        {"the even board", 0, true, "  LPT1 even: The board differs from its record at 00000: writing every byte\n",
         "  LPT1 even: 1500 of 1500 bytes written, 1 checked\n  LPT2 odd:  0 of 1500 bytes written, 34 checked\n"},
        {"the same file from a pipe", 0, false, "  LPT1 even: " + stream + "  LPT2 odd:  " + stream,
         "  LPT1 even: 1500 of 1500 bytes written, 0 checked\n  LPT2 odd:  1500 of 1500 bytes written, 0 checked\n",
         true},
    };
    for (const auto& step : steps) {
        if (step.place != 0) bytes[step.place] ^= 0x5A;
        testkit::WriteFile(dir + "/fw.bin", bytes);
        if (step.behindTheBack) {
            Bytes board = testkit::FileBytes(BoardPath(1));
            board[0] ^= 0xFF;
            testkit::WriteFile(BoardPath(1), board);
        }
        // A pipe that ends once the load has taken what was written to it.
        std::thread feeder;
        if (step.fromAPipe) {
            const std::string fifo = dir + "/fw.fifo";
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            feeder = std::thread([writer] {
                testkit::WaitUntilPipeRead(writer);
                close(writer);
            });
        }
        RunResult r = Run(step.fromAPipe ? "fw.fifo -p -d -v" : "fw.bin -p -d -v");
        if (feeder.joinable()) feeder.join();
        EXPECT_EQ(r.status, 0) << step.change;
        EXPECT_TRUE(r.out.ends_with("\u255D\n" + step.before + BothComplete + step.after)) << step.change << "\n" << r.out;
        image.clear();
        Place(image, 0, bytes);
        ExpectBoards(Split(image, 0), step.change);
    }
}

TEST_F(PairLoadE2e, MapShowsEachBoardWithItsVerifyDifference)
{
    // Halves at 800h-DDBh: blocks 2 and 3 of each board, and the odd board
    // stops in block 3 at a byte that does not read back.
    testkit::WriteFile(dir + "/fw.bin", testkit::RandomBytes(3000, 13));
    RunResult r = Run("fw.bin -p -m -v 800", "", Sim(2, ",stuck=C10-C10"));
    EXPECT_EQ(r.status, 1);
    const std::string empty(32, '.');
    const std::string rest = "  08000 " + empty + "\n  10000 " + empty + "\n  18000 " + empty + "\n";
    const std::string heading = "  1 KB blocks: # written, . not written, X verify difference\n";
    EXPECT_TRUE(r.out.ends_with("  LPT1 even:\n" + heading + "  00000 ..##" + std::string(28, '.') + "\n" + rest +
                                "  LPT2 odd:\n" + heading + "  00000 ..#X" + std::string(28, '.') + "\n" + rest))
        << r.out;
}

// The zip CRC-32, bit by bit.
uint32_t Crc32(const Bytes& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string ChecksumLine(const std::string& label, const Bytes& board, std::size_t range)
{
    const Bytes held(board.begin(), board.begin() + static_cast<std::ptrdiff_t>(range));
    unsigned sum = 0;
    for (uint8_t b : held) sum = (sum + b) & 0xFFFF;
    return " " + label + " Checksum 2764, 00000h-01FFFh: sum " + Hex(sum, 4) + "h, CRC-32 " + Hex(Crc32(held), 8) +
           "h\n";
}

TEST_F(PairLoadE2e, CompareAndChecksumEachBoardWithoutWriting)
{
    // Halves of 1800h bytes: each board's range is a 2764's, and the odd
    // board was changed at 10h since the load.
    Bytes bytes = testkit::RandomBytes(0x3000, 14);
    testkit::WriteFile(dir + "/fw.bin", bytes);
    ASSERT_EQ(Run("fw.bin -p").status, 0);
    Bytes odd = testkit::FileBytes(BoardPath(2));
    odd[0x10] = static_cast<uint8_t>(~bytes[0x21]);
    testkit::WriteFile(BoardPath(2), odd);
    const Bytes even = testkit::FileBytes(BoardPath(1));

    RunResult r = Run("fw.bin -p -c -k");
    EXPECT_EQ(r.status, 1);
    const std::string expected = ChecksumLine("LPT1 even:", even, 0x2000) +
                                 " LPT1 even: Compare: the board holds the image (6144 bytes)\n" +
                                 ChecksumLine("LPT2 odd: ", odd, 0x2000) +
                                 " LPT2 odd:  Compare: 1 of 6144 bytes differ\n"
                                 "   Address  Board  Image\n"
                                 "   00010h    " + Hex(odd[0x10], 2) + "h    " + Hex(bytes[0x21], 2) + "h\n";
    // A compare's line says what it does, and no word of a completed load.
    const std::string bothCompared = "\n LPT1 even: Comparing...\n LPT2 odd:  Comparing...\a\n\n";
    EXPECT_TRUE(r.out.ends_with(bothCompared + expected)) << r.out;
    EXPECT_TRUE(testkit::FileBytes(BoardPath(1)) == even) << "a compare writes nothing";
    EXPECT_TRUE(testkit::FileBytes(BoardPath(2)) == odd) << "a compare writes nothing";
}

// Ctrl+C while both boards' bytes go out, the file read whole already (a
// half is queued for its board in full): each board stops at its next
// byte, not at its half's end.
TEST_F(PairLoadE2e, SignalWhileBytesAreWrittenStopsBothBoardsAtTheirNextByte)
{
    Bytes bytes(2 * BoardBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 % 254 + 1);  // no 00h, FFh
    testkit::WriteFile(dir + "/fw.bin", bytes);
    for (int lpt : {1, 2}) testkit::WriteFile(BoardPath(lpt), Bytes(BoardBytes, Erased));
    int output = -1;
    const pid_t pid = StartInBackground("fw.bin -p -v", output);
    ASSERT_GT(pid, 0);
    bool began = false;
    for (int tries = 0; tries < 10000 && !began; ++tries) {
        const Bytes even = testkit::FileBytes(BoardPath(1));
        began = !even.empty() && even[0] == bytes[0];
        if (!began) usleep(1000);
    }
    int status = 0;
    const std::string out = Interrupt(pid, output, status);
    ASSERT_TRUE(began) << "the load never began";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(out.ends_with("\n LPT1 even: Loading... Stopped\n LPT2 odd:  Loading... Stopped\a\n\n")) << out;
    Image image;
    Place(image, 0, bytes);
    const std::vector<Bytes> halves = Split(image, 0);
    for (int lane : {0, 1}) {
        SCOPED_TRACE(lane == 0 ? "even board" : "odd board");
        const Bytes board = testkit::FileBytes(BoardPath(lane + 1));
        ASSERT_EQ(board.size(), BoardBytes);
        const auto written = static_cast<std::size_t>(std::find(board.begin(), board.end(), Erased) - board.begin());
        ASSERT_LT(written, BoardBytes) << "the load ran to its half's end";
        EXPECT_TRUE(std::equal(board.begin(), board.begin() + written, halves[lane].begin())) << "its half's start";
        EXPECT_TRUE(std::all_of(board.begin() + written, board.end(), [](uint8_t b) { return b == Erased; }))
            << "nothing after the stop";
    }
}

// Ctrl+C while the file is still coming: the boards have been written as
// far as the reading had got, and both lines say " Stopped". The image is a
// stream the test feeds, so the reading is still waiting when the signal
// comes: after whole blocks, and in the middle of one (the writer paused
// after a few bytes of it, and the read that took them was waiting for the
// rest).
TEST_F(PairLoadE2e, SignalStopsBothBoardsWhereTheReadingHadGot)
{
    const Bytes first = testkit::RandomBytes(6 * 4096, 15);  // three chunks for each board
    for (const std::size_t cutShort : {std::size_t{0}, std::size_t{100}}) {
        SCOPED_TRACE("bytes of a block before the pause: " + std::to_string(cutShort));
        EraseBoards();
        const std::string stream = dir + "/stream.bin";
        std::remove(stream.c_str());
        ASSERT_EQ(mkfifo(stream.c_str(), 0600), 0);
        const int writer = open(stream.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        int output = -1;
        const pid_t pid = StartInBackground("stream.bin -p -v", output);
        ASSERT_GT(pid, 0);
        const Bytes more = testkit::RandomBytes(cutShort, 16);
        ASSERT_EQ(write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
        EXPECT_TRUE(testkit::WaitUntilPipeRead(writer)) << "the load never read the stream";
        ASSERT_EQ(write(writer, more.data(), more.size()), static_cast<ssize_t>(more.size()));
        EXPECT_TRUE(testkit::WaitUntilPipeRead(writer)) << "the load never read the stream";
        // The stop comes once the boards have what was read (a slow build
        // takes its time over it), while the reading waits for the rest.
        Image image;
        Place(image, 0, first);
        const std::vector<Bytes> halves = Split(image, 0);
        for (int waited = 0; waited < 20000; waited += 10) {
            if (testkit::FileBytes(BoardPath(1)) == halves[0] && testkit::FileBytes(BoardPath(2)) == halves[1]) break;
            usleep(10000);
        }
        usleep(100000);
        int status = 0;
        const std::string out = Interrupt(pid, output, status);
        close(writer);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        EXPECT_TRUE(out.ends_with("\n LPT1 even: Loading... Stopped\n LPT2 odd:  Loading... Stopped\a\n\n")) << out;
        // The bytes of the block the stop cut short are not written.
        ExpectBoards(halves, "what was read");
    }
}

// A file with no bytes puts no image on either board; one byte is an
// image whose odd half is empty.
TEST_F(PairLoadE2e, AFileOfNoBytesIsNoLoad)
{
    const struct {
        std::string bytes;
        int status;
        std::string err;
    } cases[] = {
        {"", 1, "romux: fw.bin: the file gave no bytes; nothing was written\n"},
        {"\x5A", 0, ""},
    };
    for (const auto& c : cases) {
        testkit::WriteFile(dir + "/fw.bin", c.bytes);
        RunResult r = Run("fw.bin -p");
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_EQ(testkit::FileText(dir + "/err.txt"), c.err);
    }
}

// Hang-ups, kills and Ctrl+C at random moments of a pair's load and read,
// one signal or two in a row (the second ends the program at once, while
// both boards' threads are at work): the program ends by the signal every
// time, with no fault, no sanitizer report and no temporary file left.
class PairSignalsE2e : public PairLoadE2e {
protected:
    // Traced, so that a whole image takes seconds: the signal always comes
    // while the work is under way, and the trace is written from both
    // boards' threads when it does.
    pid_t StartSlow(const std::string& arguments) const
    {
        std::string command = Command(arguments) + " >/dev/null 2>>err.txt";
        const std::string untraced = "-u ROMUX_TRACE", traced = "ROMUX_TRACE=/dev/null";
        command.replace(command.find(untraced), untraced.size(), traced);
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            _exit(127);
        }
        return pid;
    }
    std::vector<std::string> TemporaryFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename());
        return names;
    }
};

TEST_F(PairSignalsE2e, EveryStopSignalEndsAPairLoadOrReadAlike)
{
    constexpr int Runs = 12;
    testkit::WriteFile(dir + "/fw.bin", testkit::RandomBytes(2 * BoardBytes, 21));
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> moment(0, 150);
    const struct {
        const char* name;
        const char* arguments;
    } works[] = {{"pair load", "fw.bin -p -v"}, {"pair read", "-r out.bin -p -v"}};
    for (const auto& work : works) {
        for (const int signal : {SIGHUP, SIGTERM, SIGINT}) {
            const int runs = signal == SIGHUP ? Runs : 2;
            for (int run = 0; run < runs; ++run) {
                const int at = moment(random);
                SCOPED_TRACE(std::string(work.name) + ", " + strsignal(signal) + ", run " + std::to_string(run) +
                             " at " + std::to_string(at) + " ms");
                std::remove((dir + "/err.txt").c_str());
                const pid_t pid = StartSlow(work.arguments);
                ASSERT_GT(pid, 0);
                usleep(static_cast<useconds_t>(at) * 1000);
                kill(pid, signal);
                if (run % 2 == 1) {
                    usleep(2000);
                    kill(pid, signal);
                }
                int status = 0;
                ASSERT_EQ(waitpid(pid, &status, 0), pid);
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
                    << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit " + std::to_string(WEXITSTATUS(status)));
                const std::string err = testkit::FileText(dir + "/err.txt");
                EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
                EXPECT_TRUE(TemporaryFiles().empty()) << TemporaryFiles().front();
            }
        }
    }
}

TEST_F(PairLoadE2e, RefusedWithoutASecondPort)
{
    testkit::WriteFile(dir + "/fw.bin", testkit::RandomBytes(8, 10));
    const struct {
        const char* arguments;
        std::string lpt2;
        std::string message;
    } cases[] = {
        {"fw.bin -3 -p", "", " No printer port after LPT3 for the odd bytes\n\n"},
        {"fw.bin -p -1", "none", " Printer port LPT2 not installed\n\n"},
    };
    for (const auto& c : cases) {
        EraseBoards();
        RunResult r = Run(c.arguments, "", c.lpt2);
        EXPECT_EQ(r.status, 1) << c.arguments;
        EXPECT_TRUE(r.out.ends_with(c.message)) << r.out;
        EXPECT_TRUE(testkit::FileBytes(BoardPath(1)) == Bytes(BoardBytes, Erased)) << "nothing loaded";
    }
}

// Both ports on one board file, by two names: the second is refused as the
// same board (not as one another program holds), and nothing is loaded.
TEST_F(PairLoadE2e, OneBoardOnBothPortsIsSaidToBeThat)
{
    testkit::WriteFile(dir + "/fw.bin", testkit::RandomBytes(8, 10));
    EraseBoards();
    const RunResult r = Run("fw.bin -p", Sim(1), "sim:./board1.ram");
    EXPECT_EQ(r.status, 1);
    const std::string err = testkit::FileText(dir + "/err.txt");
    EXPECT_EQ(err, "romux: LPT2 board file ./board1.ram: the same board as LPT1's; port not used\n");
    EXPECT_TRUE(testkit::FileBytes(BoardPath(1)) == Bytes(BoardBytes, Erased)) << "nothing loaded";
}

}  // namespace
