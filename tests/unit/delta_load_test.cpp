// SPDX-License-Identifier: GPL-2.0-or-later
// Delta loads on the simulated board behind the kit's counting port: the
// known-contents record kept at the link, the sample that must agree before
// it is trusted, and the record following the menu program's own writes.
#include "tools/board_port.h"
#include "app/command_line.h"
#include "app/load_report.h"
#include "link/known_contents.h"
#include "tools/dump.h"
#include "tools/fill.h"

#include "fixtures.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

namespace {

using namespace testkit;

constexpr long StatusReadsPerByteRead = 8;
constexpr uint32_t ImageSize = 0x2000;
constexpr long Sampled = 34;  // 32 spread over the skipped bytes, the first and the last
// What the board's tag adds: a load that ends with the image on the board
// writes it, and reads the cells it would alias to on a board without A17
// before and after; a delta load whose record knows any of the image reads
// the tag before it trusts the record.
constexpr long TagWrites = 8;
constexpr long TagReads = 16;
constexpr long TagCheck = 8;

struct LinkBytes {
    long written;
    long read;
};

class DeltaLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        env.Set("XDG_STATE_HOME", scratch.path + "/state");
        board.emplace(boardPath);
        NameAttachedPort(1, ("board file " + boardPath).c_str());
        UseHeadlessConsole();
        for (uint32_t a = 0; a < ImageSize; ++a) image.push_back(static_cast<uint8_t>(a * 13 + (a >> 8)));
        WriteFile(imagePath, image);
    }
    void TearDown() override
    {
        CloseKnownContents();
        board.reset();
        ResetProgramState();
    }

    // One command-line load as its plan and report give it: the bytes the
    // board saw stored (the delta's count, or every byte placed, and the
    // tag), and the bytes read back, counted from the traffic.
    LinkBytes Load(std::vector<std::string> options)
    {
        ResetConsole();
        board->ForgetTraffic();
        options.insert(options.begin(), imagePath);
        Plan plan;
        EXPECT_TRUE(ParseLoadPlan(options, plan));
        const LoadReport report = LoadOnce(plan, {BoardOfLpt(plan.lpt), plan.verify, StopBeforeByte}, true);
        status = ExitStatusOf(plan, report);
        const long written = plan.delta ? report.delta.written : static_cast<long>(report.placement.placed);
        const long tag = status == 0 ? TagWrites : 0;
        EXPECT_EQ(written + tag, board->counts.stores) << "the report counts what the board stored, the tag aside";
        const long read = board->counts.statusReads / StatusReadsPerByteRead;
        return {board->counts.stores, read};
    }
    // The row that follows the load's texts, or the one before them.
    std::string RowWith(const std::string& text) const
    {
        for (int y = 1; y <= ScreenRows; ++y)
            if (Row(y).find(text) != std::string::npos) return Row(y);
        return "";
    }
    void ExpectBoardHoldsImage() const
    {
        EXPECT_EQ(board->Bytes(0, ImageSize), std::string(image.begin(), image.end()));
    }

    ScopedEnv env;
    ScratchDir scratch{"rxdelta"};
    const std::string boardPath = scratch.path + "/board.ram";
    const std::string imagePath = scratch.path + "/image.bin";
    std::optional<BoardOnLpt> board;
    std::vector<uint8_t> image;
    int status = -1;
};

TEST_F(DeltaLoadTest, SecondLoadOfTheSameImageWritesNothing)
{
    LinkBytes first = Load({"-d"});
    EXPECT_EQ(first.written, ImageSize + TagWrites);
    EXPECT_EQ(first.read, TagReads);
    EXPECT_EQ(RowWith("No record"), "  No record of what the board holds: writing every byte");
    EXPECT_EQ(RowWith("bytes written"), "  8192 of 8192 bytes written, 0 checked");

    LinkBytes second = Load({"-d"});
    EXPECT_EQ(second.written, TagWrites);
    EXPECT_EQ(second.read, TagCheck + Sampled + TagReads);
    EXPECT_EQ(RowWith("bytes written"), "  0 of 8192 bytes written, 34 checked");
    EXPECT_EQ(RowWith("No record"), "");
    EXPECT_EQ(RowWith("Loading"), " Loading...  Complete");
    EXPECT_EQ(status, 0);
    ExpectBoardHoldsImage();
}

TEST_F(DeltaLoadTest, OneChangedByteWritesOneByteAndVerifiesIt)
{
    Load({"-v"});  // a load without -d keeps the record too
    image[0x1234] ^= 0xFF;
    WriteFile(imagePath, image);
    LinkBytes delta = Load({"-d", "-v"});
    EXPECT_EQ(delta.written, 1 + TagWrites);
    EXPECT_EQ(delta.read, TagCheck + Sampled + 1 + TagReads);
    EXPECT_EQ(RowWith("bytes written"), "  1 of 8192 bytes written, 34 checked");
    EXPECT_EQ(status, 0);
    ExpectBoardHoldsImage();
}

// Without verify, a byte is only sent; a verified delta load reads each
// such byte back before it passes over it, and writes it where the board
// did not take it. A load without verify trusts what was sent.
TEST_F(DeltaLoadTest, BytesOnlySentAreReadBackByAVerifiedDeltaLoad)
{
    Load({});
    board->Set(0x1000, {static_cast<uint8_t>(~image[0x1000])});  // a write the board did not take
    EXPECT_EQ(Load({"-d"}).written, TagWrites);
    board->Set(0x1000, {static_cast<uint8_t>(~image[0x1000])});
    LinkBytes verified = Load({"-d", "-v"});
    EXPECT_EQ(verified.written, 1 + TagWrites);
    // Each byte once, the one written once more.
    EXPECT_EQ(verified.read, TagCheck + ImageSize + 1 + TagReads);
    EXPECT_EQ(RowWith("bytes written"), "  1 of 8192 bytes written, 8192 checked");
    EXPECT_EQ(status, 0);
    ExpectBoardHoldsImage();
    // Now every byte is known as read: the next one reads only the sample.
    EXPECT_EQ(Load({"-d", "-v"}).read, TagCheck + Sampled + TagReads);
}

TEST_F(DeltaLoadTest, BoardChangedBehindTheProgramsBackForcesAFullLoad)
{
    const struct {
        const char* name;
        void (*change)(BoardOnLpt& board);
        const char* said;
    } cases[] = {
        // A board that lost power loses its tag too.
        {"board file all FFh", [](BoardOnLpt& b) { b.Set(0, std::string(BoardSize, '\xFF')); },
         "  The board does not show the tag its record names: writing every byte"},
        {"the last sampled byte", [](BoardOnLpt& b) { b.Set(ImageSize - 1, {0x00}); },
         "  The board differs from its record at 01FFF: writing every byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load({});
        c.change(*board);
        LinkBytes delta = Load({"-d"});
        EXPECT_EQ(delta.written, ImageSize + TagWrites);
        EXPECT_EQ(RowWith("writing every byte"), c.said);
        ExpectBoardHoldsImage();
        // The full load made the record good again.
        EXPECT_EQ(Load({"-d"}).written, TagWrites);
    }
}

TEST_F(DeltaLoadTest, NoRecordForcesAFullLoad)
{
    Load({});
    // The same board file on another port form, and the record gone.
    CloseKnownContents();
    NameAttachedPort(1, "board file elsewhere");
    EXPECT_EQ(Load({"-d"}).written, ImageSize + TagWrites);
    EXPECT_NE(RowWith("No record"), "");

    CloseKnownContents();
    std::filesystem::remove_all(scratch.path + "/state");
    NameAttachedPort(1, ("board file " + boardPath).c_str());
    EXPECT_EQ(Load({"-d"}).written, ImageSize + TagWrites);
    EXPECT_NE(RowWith("No record"), "");
    EXPECT_EQ(Load({"-d"}).written, TagWrites);

    // A file that is not there has no bytes to decide about: only its error shows.
    std::filesystem::remove(imagePath);
    EXPECT_EQ(Load({"-d"}).read, 0);
    EXPECT_EQ(RowWith("No record"), "");
    EXPECT_EQ(RowWith("File Not Found"), " File Not Found");
}

// A pipe can be read only once: the load takes it whole, with no silent
// pass before it to compare with the record.
TEST_F(DeltaLoadTest, AStreamIsWrittenWhole)
{
    Load({});
    image[0x100] ^= 0xFF;
    const std::string fifo = scratch.path + "/image.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The image waits in the pipe; its end comes once the load has taken it.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, image.data(), image.size()), static_cast<ssize_t>(image.size()));
    std::thread feeder([writer] {
        WaitUntilPipeRead(writer);
        close(writer);
    });
    ResetConsole();
    status = RunCommandLine({fifo, "-d"});
    feeder.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RowWith("stream"), "  The file is a stream, read only once: writing every byte");
    EXPECT_EQ(RowWith("bytes written"), "  8192 of 8192 bytes written, 0 checked");
    ExpectBoardHoldsImage();
}

TEST_F(DeltaLoadTest, RecordFollowsFillAndTheEditor)
{
    Load({});
    const Board port = CurrentBoard();
    PrepareScreen();
    RunStages(FillMemory, {{"100\r1FF\r5A\r"}, {"\x1b"}});
    viewAddress = 0x1000;
    RunWithKeys(KeyOf(ScanRight) + "c3", [] { EditMemory(); });
    uint8_t value = 0;
    ASSERT_TRUE(KnownByte(port, 0x100, value));
    EXPECT_EQ(value, 0x5A);
    ASSERT_TRUE(KnownByte(port, 0x1001, value));
    EXPECT_EQ(value, 0xC3);
    ASSERT_TRUE(KnownByte(port, 0x10FF, value)) << "what the dump read is known too";
    EXPECT_EQ(value, image[0x10FF]);

    // The image goes back over what Fill and the editor changed, and only there.
    UseHeadlessConsole();
    long changed = 1;  // the edited byte
    for (uint32_t a = 0x100; a <= 0x1FF; ++a) changed += image[a] != 0x5A;
    EXPECT_EQ(Load({"-d"}).written, changed + TagWrites);
    ExpectBoardHoldsImage();
}

// A state folder with no room left: the menu's Fill ends as it would with
// room (a record written through its mapping would fault there), and one
// line says that no record is kept.
TEST_F(DeltaLoadTest, FillOnAFullDiskGoesOnWithoutARecord)
{
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const std::string full = scratch.path + "/full";
    std::filesystem::create_directories(full);
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=128k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    std::filesystem::create_directories(full + "/romux");
    const int filler = open((full + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
    }
    close(filler);
    env.Set("XDG_STATE_HOME", full);

    PrepareScreen();
    testing::internal::CaptureStderr();
    RunStages(FillMemory, {{"0\r1FFFF\r5A\r"}, {"\x1b"}});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(HasKnownRecord(CurrentBoard()));
    CloseKnownContents();
    umount2(full.c_str(), MNT_DETACH);
    EXPECT_EQ(board->Bytes(0, 0x20000), std::string(0x20000, '\x5A'));
    const std::string line = "cannot keep the record of what the board holds (No space left on device); going on "
                             "without it\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << said;
}

}  // namespace
