// SPDX-License-Identifier: GPL-2.0-or-later
// The block map after a load: where an image of a given offset and size
// landed, including past 1FFFFh and round the board's 18 address lines.
#include "jobs/board_writer.h"
#include "jobs/image_file.h"
#include "jobs/image_map.h"

#include "fixtures.h"
#include "records.h"

#include <string>
#include <vector>

namespace {

using namespace testkit;

const std::string Heading = "  1 KB blocks: # written, . not written, X verify difference";

// 32 marks: '.' but for the blocks given.
std::string Marks(std::initializer_list<std::pair<int, char>> blocks)
{
    std::string marks(32, '.');
    for (auto [block, mark] : blocks) marks[static_cast<size_t>(block)] = mark;
    return marks;
}
const std::string Empty = Marks({});
const std::string Full(32, '#');

class ImageMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        UseHeadlessConsole();
    }
    void TearDown() override { ResetProgramState(); }

    std::vector<std::string> MapOfBinary(int32_t offset, size_t size)
    {
        WriteFile(dir / "image.bin", std::vector<uint8_t>(size, 0x3C));
        return MapOf({dir / "image.bin", Binary, All, offset});
    }

    // The map of a load to the board on LPT1, with the settings' verify.
    std::vector<std::string> MapOf(const ImageFile& image)
    {
        BoardWriter writer{{BoardOfLpt(1), settings.verify != 0, StopBeforeByte}, {}};
        ImageMap map;
        LoadImageFile(image, Mapping(map, BoardSink(writer)));
        return ImageMapLines(map);
    }

    ScratchDir dir{"rxmap"};
};

TEST_F(ImageMapTest, BinaryImagesByOffsetAndSize)
{
    BoardOnLpt board(dir / "board.ram");
    const struct {
        const char* name;
        int32_t offset;
        size_t size;
        std::vector<std::string> lines;
    } cases[] = {
        {"8 KB at 0", 0, 0x2000,
         {Heading, "  00000 ########" + std::string(24, '.'), "  08000 " + Empty, "  10000 " + Empty,
          "  18000 " + Empty}},
        {"one byte in the last block", 0x1FFFF, 1,
         {Heading, "  00000 " + Empty, "  08000 " + Empty, "  10000 " + Empty, "  18000 " + Marks({{31, '#'}})}},
        {"128 KB at 0", 0, 0x20000,
         {Heading, "  00000 " + Full, "  08000 " + Full, "  10000 " + Full, "  18000 " + Full}},
        {"a byte past the end of a block shows both", 0x83FF, 2,
         {Heading, "  00000 " + Empty, "  08000 " + Marks({{0, '#'}, {1, '#'}}), "  10000 " + Empty,
          "  18000 " + Empty}},
        {"too big for 128 KB", 0x1F800, 0xC00,
         {Heading, "  00000 " + Empty, "  08000 " + Empty, "  10000 " + Empty,
          "  18000 " + Marks({{30, '#'}, {31, '#'}}), "  20000 " + Marks({{0, '#'}}),
          "  Warning: written above 1FFFFh: 20000-203FF"}},
        {"round the 18 address lines", 0x3FC00, 0x800,
         {Heading, "  00000 " + Marks({{0, '#'}}), "  08000 " + Empty, "  10000 " + Empty, "  18000 " + Empty,
          "  38000 " + Marks({{31, '#'}}), "  Warning: written above 1FFFFh: 3FC00-3FFFF"}},
    };
    for (const auto& c : cases) EXPECT_EQ(MapOfBinary(c.offset, c.size), c.lines) << c.name;
}

TEST_F(ImageMapTest, VerifyDifferenceMarksItsBlock)
{
    BoardOnLptOptions options;
    options.sim.stuck = true;
    options.sim.stuckFirst = 0x1000;
    options.sim.stuckLast = 0x1000;
    BoardOnLpt board(dir / "board.ram", options);
    settings.verify = 1;
    // The load stops at the stuck byte, so the blocks after it stay empty.
    const std::vector<std::string> lines = MapOfBinary(0, 0x2000);
    EXPECT_EQ(lines[1], "  00000 ####X" + std::string(27, '.'));
}

// A stop (Ctrl+C, Esc, a port that stopped answering) between two bytes:
// its block gets the stop's own mark, never the verify difference's, and
// the heading says what it means.
int bytesBeforeStop = 0;
Status StopAfterSomeBytes() { return bytesBeforeStop-- > 0 ? Status::Ok : Status::LoadStopped; }

TEST_F(ImageMapTest, StopMarksItsBlockApartFromAVerifyDifference)
{
    BoardOnLpt board(dir / "board.ram");
    WriteFile(dir / "image.bin", std::vector<uint8_t>(0x2000, 0x3C));
    bytesBeforeStop = 0x1400 + 0x10;
    BoardWriter writer{{BoardOfLpt(1), true, StopAfterSomeBytes}, {}};
    ImageMap map;
    EXPECT_EQ(LoadImageFile({dir / "image.bin", Binary, All, 0}, Mapping(map, BoardSink(writer))).status,
              Status::LoadStopped);
    const std::vector<std::string> lines = ImageMapLines(map);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], Heading + ", S stopped");
    EXPECT_EQ(lines[1], "  00000 #####S" + std::string(26, '.'));
}

TEST_F(ImageMapTest, HexRecordsLandWhereTheirAddressesSay)
{
    BoardOnLpt board(dir / "board.ram");
    // One record at FFF8h over the 64 KB line, one at 1FFF8h through an
    // S2 record past the end of the 128 KB.
    WriteFile(dir / "a.s28", SLine('2', 0x01FFF8, "000102030405060708090A0B0C0D0E0F") +
                                 SLine('2', 0x00FFF8, "000102030405060708090A0B0C0D0E0F"));
    const std::vector<std::string> lines = MapOf({dir / "a.s28", MotorolaS, All, 0});
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], "  08000 " + Marks({{31, '#'}}));
    EXPECT_EQ(lines[3], "  10000 " + Marks({{0, '#'}}));
    EXPECT_EQ(lines[4], "  18000 " + Marks({{31, '#'}}));
    EXPECT_EQ(lines[5], "  20000 " + Marks({{0, '#'}}));
    EXPECT_EQ(lines[6], "  Warning: written above 1FFFFh: 20000-203FF");
}

}  // namespace
