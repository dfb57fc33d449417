// SPDX-License-Identifier: GPL-2.0-or-later
// The link against the simulated board: the board decodes the real port
// traffic, so what lands in its file is what the protocol really said.
#include "state/settings.h"
#include "link/link.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/ports.h"
#include "platform/ports/sim_board.h"
#include "board_on_lpt.h"
#include "fixtures.h"
#include "other_user.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <optional>

namespace {

using namespace testkit;

constexpr uint16_t Base = 0x378;
constexpr int32_t BoardTop = 0x3FFFF;

// Differs between addresses that differ in any one bit, so a lost, swapped
// or aliased address line cannot give back the expected byte.
uint8_t Pattern(int32_t address)
{
    const uint32_t x = static_cast<uint32_t>(address) * 0x9E3779B1u;
    return static_cast<uint8_t>((x >> 24) ^ (x >> 13));
}

class SimBoardLink : public ::testing::Test {
protected:
    void TearDown() override { Detach(); }
    void Attach(SimBoardOptions options)
    {
        board_.emplace(options.path, BoardOnLptOptions{.sim = options});
        ASSERT_NE(board_->Context(), nullptr);
    }
    void Detach() { board_.reset(); }
    SimBoardOptions Board(const std::string& name) { return SimBoardOptions{dir_ / name}; }

    ScratchDir dir_;
    std::optional<BoardOnLpt> board_;
};

TEST_F(SimBoardLink, EveryAddressRoundTripsAndLandsAtItsOffset)
{
    Attach(Board("board.ram"));
    for (int32_t a = 0; a <= BoardTop; ++a) LinkWriteByte(CurrentBoard(), a, Pattern(a));
    int wrong = 0;
    for (int32_t a = 0; a <= BoardTop; ++a)
        if (LinkReadValue(CurrentBoard(), a) != Pattern(a) && ++wrong < 5) ADD_FAILURE() << "read back at " << std::hex << a;
    EXPECT_EQ(wrong, 0);
    Detach();

    const std::vector<unsigned char> file = FileBytes(dir_ / "board.ram");
    ASSERT_EQ(file.size(), BoardSize);
    wrong = 0;
    for (int32_t a = 0; a <= BoardTop; ++a)
        if (file[static_cast<size_t>(a)] != Pattern(a) && ++wrong < 5) ADD_FAILURE() << "file at " << std::hex << a;
    EXPECT_EQ(wrong, 0);
}

TEST_F(SimBoardLink, AddressBitsAbove17WrapOntoTheBoard)
{
    Attach(Board("board.ram"));
    LinkWriteByte(CurrentBoard(), 0x12345 | 0x40000, 0x5A);
    EXPECT_EQ(LinkReadValue(CurrentBoard(), 0x12345), 0x5A);
}

TEST_F(SimBoardLink, NewBoardIsErasedAndKeptAcrossRuns)
{
    Attach(Board("new.ram"));
    EXPECT_EQ(LinkReadValue(CurrentBoard(), 0x1234), 0xFF);
    LinkWriteByte(CurrentBoard(), 0x1234, 0x00);
    Detach();
    std::vector<unsigned char> expected(BoardSize, 0xFF);
    expected[0x1234] = 0x00;
    EXPECT_EQ(FileBytes(dir_ / "new.ram"), expected);

    Attach(Board("new.ram"));
    EXPECT_EQ(LinkReadValue(CurrentBoard(), 0x1234), 0x00);
}

TEST_F(SimBoardLink, StuckRangeIgnoresWrites)
{
    SimBoardOptions options = Board("board.ram");
    options.stuck = true;
    options.stuckFirst = 0x1000;
    options.stuckLast = 0x10FF;
    Attach(options);
    const struct {
        int32_t address;
        uint8_t expected;
    } cases[] = {{0x0FFF, 0x55}, {0x1000, 0xFF}, {0x1080, 0xFF}, {0x10FF, 0xFF}, {0x1100, 0x55}};
    for (const auto& c : cases) LinkWriteByte(CurrentBoard(), c.address, 0x55);
    for (const auto& c : cases) EXPECT_EQ(LinkReadValue(CurrentBoard(), c.address), c.expected) << std::hex << c.address;
}

TEST_F(SimBoardLink, AbsentBoardFloatsAndKeepsNothing)
{
    {
        std::ofstream zeros(dir_ / "board.ram", std::ios::binary);
        zeros << std::string(BoardSize, '\0');
    }
    SimBoardOptions options = Board("board.ram");
    options.absent = true;
    Attach(options);
    LinkWriteByte(CurrentBoard(), 0x10, 0x12);
    EXPECT_EQ(LinkReadValue(CurrentBoard(), 0x10), 0xFF);
    EXPECT_EQ(LinkReadValue(CurrentBoard(), 0x20), 0xFF);
    Detach();
    EXPECT_EQ(FileBytes(dir_ / "board.ram"), std::vector<unsigned char>(BoardSize, 0x00));
}

TEST_F(SimBoardLink, BoardIsLockedWhileInUse)
{
    Attach(Board("board.ram"));
    std::string error;
    EXPECT_EQ(OpenSimBoard(Board("board.ram"), error), nullptr);
    EXPECT_EQ(error, "in use by another program");
    Detach();
    void* again = OpenSimBoard(Board("board.ram"), error);
    EXPECT_NE(again, nullptr) << error;
    if (again) simBoardBackend.close(again);
}

TEST_F(SimBoardLink, RefusesFilesThatAreNoBoard)
{
    {
        std::ofstream small(dir_ / "small.ram", std::ios::binary);
        small << "abc";
    }
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir_ / "small.ram", "not a board file (size 3, expected 262144)"},
        {"/dev/null", "not a regular file"},
        {dir_ / "missing-dir/board.ram", "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(OpenSimBoard(SimBoardOptions{c.path}, error), nullptr) << c.path;
        EXPECT_EQ(error, c.reason);
    }
    EXPECT_EQ(FileBytes(dir_ / "small.ram").size(), 3u);
}

// A new board file on a full disk must be refused as it is opened: a board
// whose space was never taken would stop the program with SIGBUS at its
// first store. The disk is a small tmpfs in a mount namespace of a child.
TEST_F(SimBoardLink, NewBoardOnAFullDiskIsRefusedAtOnce)
{
    const std::string disk = dir_ / "disk";
    const std::string report = InChild([&] {
        std::filesystem::create_directory(disk);
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=128k") != 0)
            return std::string("SKIP no tmpfs in a mount namespace");
        std::string error;
        void* board = OpenSimBoard(SimBoardOptions{disk + "/board.ram"}, error);
        if (board) {
            simBoardBackend.write(board, 0, 0);  // where a board without its space would fail
            simBoardBackend.close(board);
            return std::string("opened");
        }
        return error;
    });
    if (testkit::ChildSkipped(report)) GTEST_SKIP() << testkit::ChildSkipReason(report);
    EXPECT_EQ(report, std::strerror(ENOSPC));
}

// Bypasses the link: a write whose second copy of A16 disagrees, whose
// high-address word is one clock short, or that puts a line on a clock meant
// to be idle, must not reach the RAM.
TEST_F(SimBoardLink, MalformedTrafficDoesNotStore)
{
    Attach(Board("board.ram"));
    const auto clock = [](uint8_t data, uint8_t control) {
        PortOut(Base, data);
        PortOut(Base + 2u, control);
        PortOut(Base + 2u, 0x00);
    };
    // Address 10000h, value 00h: M and L are 00h (sent as D0 = 1).
    const auto write = [&](bool earlyA16, int highClocks, int byteClockWithD1 = -1, int highClockWithD0Low = -1) {
        for (int k = 0; k < 24; ++k) clock((k == 0 && earlyA16) || k == byteClockWithD1 ? 0x03 : 0x01, 0x03);
        PortOut(Base + 2u, 0x02);
        PortOut(Base + 2u, 0x00);
        for (int k = 0; k < highClocks; ++k) clock(k == 0 ? 0x02 : k == highClockWithD0Low ? 0x02 : 0x03, 0x01);
        PortOut(Base + 2u, 0x04);
        PortOut(Base + 2u, 0x08);
    };
    write(false, 24);
    write(true, 23);
    write(true, 24, 1);
    write(true, 24, 23);
    write(true, 24, -1, 1);
    write(true, 24, -1, 23);
    EXPECT_EQ(LinkReadValue(CurrentBoard(), 0x10000), 0xFF);
    write(true, 24);
    EXPECT_EQ(LinkReadValue(CurrentBoard(), 0x10000), 0x00);
}

}  // namespace

namespace {

// After a read the chain holds its address with 00h. The protocol stores
// only with SELECT IN high; the pessimistic board also with it low, as in the
// 0Ch a kernel's claim writes.
TEST(SimBoardInitStore, OnlyThePessimisticBoardStoresOnAStrayInit)
{
    for (bool initStore : {false, true}) {
        ScratchDir dir;
        BoardOnLpt board(dir / "board.ram", BoardOnLptOptions{.sim = SimBoardOptions{.path = "", .initStore = initStore}});
        LinkWriteByte(CurrentBoard(), 0x1234, 0x5A);
        EXPECT_EQ(LinkReadValue(CurrentBoard(), 0x1234), 0x5A);
        PortOut(0x37A, 0x0C);
        EXPECT_EQ(board.At(0x1234), initStore ? 0x00 : 0x5A) << initStore;
    }
}

}  // namespace
