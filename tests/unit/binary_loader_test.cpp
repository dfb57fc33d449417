// SPDX-License-Identifier: GPL-2.0-or-later
#include "images/binary.h"
#include "platform/console/console_device.h"
#include "tools/load_dialog.h"

#include "fixtures.h"

#include <algorithm>
#include <vector>

namespace {

using namespace testkit;

using BinaryLoaderTest = BoardSession;

// The binary loader as the Load dialog runs it, with the settings' lane and
// verify: the code it ends with.
void LoadBinary(const std::string& file, int32_t start, uint8_t& result)
{
    // The lane is read from the settings at the moment of the call, so a test sets loadMethod and
    // verify before it calls this.
    result = CodeOf(LoadIntoMemory({file, Binary, settings.loadMethod, start}).status);
}

// Six different bytes, none of them FFh, so a value found in RAM tells both its file position and
// that the load put it there.
const std::vector<uint8_t> sixBytes = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

// A RAM image too short for the range gives an empty vector, so the comparison fails instead of
// reading past the end.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& ram, std::size_t from, std::size_t count)
{
    if (ram.size() < from + count) return {};
    return {ram.begin() + static_cast<long>(from), ram.begin() + static_cast<long>(from + count)};
}

// Even takes file positions 0, 2 and 4, which gives 11h 33h 55h at 100h to 102h without gaps; Odd
// takes 1, 3 and 5. The seventh byte compared shows that nothing lands after the data.
TEST_F(BinaryLoaderTest, LanesPickBytesByFilePositionAndPackThem)
{
    const struct {
        LoadMethod method;
        std::vector<uint8_t> expected;  // RAM from 100h on; FFh where nothing landed
    } cases[] = {
        {All, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF}},
        {Even, {0x11, 0x33, 0x55, 0xFF, 0xFF, 0xFF, 0xFF}},
        {Odd, {0x22, 0x44, 0x66, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        // Each case needs an empty board: the six bytes of All would otherwise still lie at 103h
        // to 105h, where the other lanes expect FFh.
        FreshBoard();
        Start();
        std::string file = MakeFile("six.bin", sixBytes);
        settings.loadMethod = c.method;
        settings.verify = 1;
        // The start value is one the load should not return, so a 0 afterwards was really stored
        // by it.
        uint8_t result = 99;
        LoadBinary(file, 0x100, result);
        EXPECT_EQ(result, 0) << "method " << c.method;
        EXPECT_EQ(viewAddress, 0x100);
        EXPECT_EQ(memoryChanged, 1);
        std::vector<uint8_t> ram = StopAndReadBoard();
        ASSERT_EQ(ram.size(), 262144u);
        // The cell just below the start shows that the load does not begin a byte too early.
        EXPECT_EQ(ram[0xFF], 0xFF);
        EXPECT_EQ(Slice(ram, 0x100, 7), c.expected) << "method " << c.method;
    }
}

TEST_F(BinaryLoaderTest, LaneFollowsThePositionAcrossTheBlockBoundary)
{
    // 513 bytes is one more than 512, so the last byte falls into a second block. The factor 7
    // keeps neighbouring bytes different, so a lane that slips by one position shows.
    std::vector<uint8_t> bytes(513);
    for (std::size_t p = 0; p < bytes.size(); ++p) bytes[p] = static_cast<uint8_t>(p * 7 + 3);
    const struct {
        LoadMethod method;
        std::size_t count;
        // Position 512 is even, so Even takes 257 bytes and Odd, starting at position 1, takes
        // 256.
        std::size_t first;  // file position of the first byte taken
    } cases[] = {{All, 513, 0}, {Even, 257, 0}, {Odd, 256, 1}};
    for (const auto& c : cases) {
        FreshBoard();
        Start();
        std::string file = MakeFile("block.bin", bytes);
        settings.loadMethod = c.method;
        uint8_t result = 99;
        // From 1FF00h, All ends at 20100h, Even at 20000h and Odd at 1FFFFh, so two of the three
        // cases cross the 128K line.
        LoadBinary(file, 0x1FF00, result);
        EXPECT_EQ(result, 0);
        std::vector<uint8_t> ram = StopAndReadBoard();
        std::vector<uint8_t> expected;
        for (std::size_t p = c.first; p < bytes.size(); p += c.method == All ? 1 : 2) expected.push_back(bytes[p]);
        // One untouched cell after the data proves that the count is exact.
        expected.push_back(0xFF);
        // The RAM past 1FFFFh is still on the board (18 address lines), so nothing wraps here.
        EXPECT_EQ(Slice(ram, 0x1FF00, c.count + 1), expected) << "method " << c.method;
    }
}

TEST_F(BinaryLoaderTest, VerifyStopsAtTheFirstDifference)
{
    // The cell at 102h keeps FFh whatever is written. The third byte, 33h, therefore reads back
    // wrong, and the load ends before 103h is written.
    Start(",stuck=102-102");
    std::string file = MakeFile("six.bin", sixBytes);
    settings.verify = 1;
    uint8_t result = 0;
    LoadBinary(file, 0x100, result);
    EXPECT_EQ(result, CodeOf(Status::VerifyDifference));
    // A failed load still counts as a change, since 11h and 22h have already reached the board.
    EXPECT_EQ(memoryChanged, 1);
    EXPECT_EQ(Row(2), " Loading...");
    EXPECT_EQ(HeadlessBellsTaken(), 1);
    EXPECT_EQ(Slice(StopAndReadBoard(), 0x100, 6), (std::vector<uint8_t>{0x11, 0x22, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(BinaryLoaderTest, WithoutVerifyADifferenceGoesUnnoticed)
{
    // The same board and file as in the verify test, but with verify left off: the load runs on
    // past 102h, and 44h 55h 66h land behind the stuck cell.
    Start(",stuck=102-102");
    std::string file = MakeFile("six.bin", sixBytes);
    uint8_t result = 99;
    LoadBinary(file, 0x100, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Slice(StopAndReadBoard(), 0x100, 6), (std::vector<uint8_t>{0x11, 0x22, 0xFF, 0x44, 0x55, 0x66}));
}

// Records the attribute of every cell the console writes, and the bells.
std::vector<uint8_t> writtenAttributes;
// The hooks capture nothing, so what they record is kept out here, and a test clears both before
// it installs the device.
int bells = 0;
ConsoleDevice RecordingDevice()
{
    ConsoleDevice device{};
    device.name = "recording";
    device.bell = [] { ++bells; };
    device.written = [](int x, int y) {
        writtenAttributes.push_back(Attr(x, y));
    };
    return device;
}
// At namespace scope the address given to UseConsoleDevice stays valid after the test body has
// ended.
const ConsoleDevice recordingDevice = RecordingDevice();

TEST_F(BinaryLoaderTest, EmptyFileBlinksThenShowsSteadyProgress)
{
    Start();
    std::string file = MakeFile("empty.bin", {});
    writtenAttributes.clear();
    bells = 0;
    // Installed only after Start, so the recording holds what the load itself writes.
    UseConsoleDevice(&recordingDevice);
    GotoXY(1, 3);
    SetTextColor(14);
    uint8_t result = 99;
    LoadBinary(file, 0x4000, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(viewAddress, 0x4000);
    EXPECT_EQ(memoryChanged, 1);
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(Row(4), " Loading...");
    EXPECT_EQ(WhereX(), 12);
    EXPECT_EQ(WhereY(), 4);
    EXPECT_EQ(textAttr, 0x0E);
    // The text " Loading..." is 11 characters long and is written twice in the same cells: first
    // as 8Eh, which is colour 14 with the blink bit 80h, then as plain 0Eh. That also explains the
    // cursor at column 12.
    std::vector<uint8_t> expected(11, 0x8E);
    expected.insert(expected.end(), 11, 0x0E);
    EXPECT_EQ(writtenAttributes, expected);
    std::vector<uint8_t> ram = StopAndReadBoard();
    EXPECT_EQ(ram.size(), 262144u);
    EXPECT_EQ(std::count(ram.begin(), ram.end(), 0xFF), 262144);
}

TEST_F(BinaryLoaderTest, MissingFileLeavesScreenAndStateAlone)
{
    Start();
    GotoXY(3, 5);
    uint8_t result = 0;
    LoadBinary(dir + "/missing.bin", 0x100, result);
    // The load fails before it shows or changes anything, so the view address, the change mark,
    // the bell and the cursor are all checked for their earlier values.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(viewAddress, 0);
    EXPECT_EQ(memoryChanged, 0);
    EXPECT_EQ(HeadlessBellsTaken(), 0);
    EXPECT_EQ(WhereX(), 3);
    EXPECT_EQ(WhereY(), 5);
    for (int y = 1; y <= ScreenRows; ++y) EXPECT_EQ(Row(y), "") << "row " << y;
}

TEST_F(BinaryLoaderTest, ReadErrorAfterOpeningEndsTheLoad)
{
    Start();
    // Reading a process's own memory at address 0 opens fine and then fails
    // with EIO: a bad sector root cannot paper over.
    uint8_t result = 0;
    LoadBinary("/proc/self/mem", 0x100, result);
    EXPECT_EQ(result, 100);
    // Unlike with a missing file, the progress text and the bell have already come out when the
    // error arrives.
    EXPECT_EQ(Row(2), " Loading...");
    EXPECT_EQ(HeadlessBellsTaken(), 1);
}

}  // namespace
