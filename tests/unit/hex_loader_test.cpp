// SPDX-License-Identifier: GPL-2.0-or-later
// Intel hex and S-record loading, checked on the simulated board's RAM and
// on the cells of the headless screen.
#include "state/settings.h"
#include "images/hex_loader.h"
#include "images/image_sink.h"
#include "tools/load_dialog.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/video.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/sim_board.h"

#include "board_on_lpt.h"
#include "program_state.h"
#include "scratch.h"
#include "screen_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace testkit;

namespace fs = std::filesystem;

constexpr uint8_t Erased = 0xFF;   // a new board file holds FFh everywhere
// None of the records loads to this address, so it stands for a view that was left alone.
constexpr int32_t Untouched = 0x4321;
constexpr int32_t StuckFirst = 0x1000;  // a block of the board that ignores writes
constexpr int32_t StuckLast = 0x10FF;

using Writes = std::map<int32_t, uint8_t>;

// The record's bytes add up to 1, which makes its checksum FFh.
const std::string End = ":00000001FF\r\n";

// A row of a test table: text and offset go in, the rest is compared after the load. The message
// matters only when failed is set, and the default suits refusals that name no line.
struct LoadCase {
    const char* name;
    std::string text;
    int32_t offset;
    Writes writes;       // every byte the board holds afterwards besides FFh
    bool failed;
    int32_t view;        // viewAddress afterwards (Untouched: not moved)
    uint8_t changed;     // memoryChanged afterwards
    std::string message = "Invalid file type";  // behind " Loading..." when failed
};

// What a replaced image writer was given, in order.
struct Taken {
    std::vector<ImageByte> bytes;
    int begins = 0;
    int finishes = 0;
    int runs = 0;
    bool complete = false;
    // No index reaches SIZE_MAX, so by default nothing is refused.
    std::size_t refuseAt = SIZE_MAX;  // index of the byte the writer refuses
};

void TakeBegin(void* context) { ++static_cast<Taken*>(context)->begins; }

// The byte is stored before it is judged, so a refused one is in the list too. With refuseAt 1 the
// list ends with two bytes.
Status TakeByte(void* context, const ImageByte& byte)
{
    auto& taken = *static_cast<Taken*>(context);
    taken.bytes.push_back(byte);
    return taken.bytes.size() - 1 != taken.refuseAt ? Status::Ok : Status::VerifyDifference;
}

// The same bytes a record at a time; the refused byte is seen, not taken.
RunTaken TakeRun(void* context, const ImageRun& run)
{
    ++static_cast<Taken*>(context)->runs;
    for (unsigned i = 0; i < run.count; ++i) {
        // The count handed back is that of the bytes accepted before the refused one: refusing
        // index 1 of the first run gives 1.
        if (const Status status = TakeByte(context, RunByte(run, i)); status != Status::Ok) return {i, status};
    }
    return {run.count, Status::Ok};
}

// The status tells a load that went through from one that was broken off; both must end here.
void TakeFinish(void* context, Status status)
{
    auto& taken = *static_cast<Taken*>(context);
    ++taken.finishes;
    taken.complete = status == Status::Ok;
}

// A sink that takes a byte at a time, and one that takes runs.
ImageSink TakingSink(Taken& taken, bool runs)
{
    ImageSink sink;
    sink.context = &taken;
    sink.write = TakeByte;
    sink.begin = TakeBegin;
    sink.finish = TakeFinish;
    // With no run function the loader has to hand over its bytes one by one through write, which
    // is set in either case.
    sink.writeRun = runs ? TakeRun : nullptr;
    return sink;
}

// The loaders as the Load dialog runs them, the settings' type chosen.
using Loader = FileType;
// A loader here is just a file type, passed on in the ImageFile that LoadFile builds.
constexpr Loader LoadIntelHex = IntelHex;
constexpr Loader LoadMotorolaS = MotorolaS;

// Bytes 0, 1, 2 ... count-1 from address up.
Writes Counting(int32_t address, int count, int first = 0)
{
    Writes writes;
    // The value keeps its low byte, so counting goes on at 00 after FFh, as it does in
    // IntelRecord.
    for (int i = 0; i < count; ++i) writes[address + i] = static_cast<uint8_t>(first + i);
    return writes;
}

// The record with its checksum appended: Intel's makes the bytes add up to
// 0, the S-record's is the complement of the sum of count, address and data.
std::string Summed(const std::string& record)
{
    bool intel = record[0] == ':';
    unsigned sum = 0;
    // Digits are added in pairs, from behind the colon or behind the S and its type, which is not
    // part of the sum. For S1050010AABB the sum is 17Ah, and the complement of its low byte gives
    // the checksum 85.
    for (std::size_t at = intel ? 1 : 2; at + 1 < record.size(); at += 2)
        sum += static_cast<unsigned>(std::stoul(record.substr(at, 2), nullptr, 16));
    char checksum[3];
    // The outer mask matters when Intel's sum ends in 00: 100h - 0 would otherwise print three
    // digits.
    std::snprintf(checksum, sizeof checksum, "%02X", (intel ? 0x100 - (sum & 0xFF) : ~sum) & 0xFF);
    return record + checksum;
}

std::string Lower(std::string text)
{
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// Builds a record whose data matches Counting with the same address, count and first value, so the
// two serve as input and expected board. IntelRecord(0x40, 2) gives :020040000001BD.
std::string IntelRecord(uint16_t address, int count, int first = 0, const char* type = "00")
{
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%s", count, address, type);
    std::string line = head;
    for (int i = 0; i < count; ++i) {
        char byte[3];
        // The mask keeps each value to two digits, which is what the three-character buffer can
        // hold with its NUL.
        std::snprintf(byte, sizeof byte, "%02X", (first + i) & 0xFF);
        line += byte;
    }
    return Summed(line);
}

// Load attaches a board whose RAM is a file in the scratch directory, writes the text to another
// file there and runs the loader on it through LoadFile. The tests then compare the RAM file, the
// view variables, the bells and the text on the screen.
class HexLoaderTest : public testing::Test {
protected:
    // The order of these members matters: dir is copied from scratch_, and board_, declared last,
    // is destroyed first, while the directory with its RAM file still exists.
    ScratchDir scratch_{"romux-hexload"};
    fs::path dir = scratch_.path;
    std::optional<BoardOnLpt> board_;

    void SetUp() override
    {
        // The reset has to come first, or it could undo the values set after it.
        ResetProgramState();
        settings.verify = 0;
        viewAddress = Untouched;
        memoryChanged = 0;
        failed = false;
    }

    void TearDown() override
    {
        board_.reset();
        ResetProgramState();
    }

    void AttachBoard(bool stuckBlock)
    {
        SimBoardOptions options;
        options.stuck = stuckBlock;
        options.stuckFirst = StuckFirst;
        options.stuckLast = StuckLast;
        // An earlier board is let go before a new one opens the same RAM file.
        board_.reset();
        board_.emplace((dir / "board.ram").string(), BoardOnLptOptions{.sim = options});
        ASSERT_NE(board_->Context(), nullptr);
    }

    // Reads the file behind the board, not the board through its port; tests that check the RAM
    // detach the ports beforehand.
    std::vector<uint8_t> BoardRam() { return FileBytes(dir / "board.ram"); }

    fs::path WriteFile(const std::string& text, const char* name = "image.txt")
    {
        fs::path path = dir / name;
        // The qualifier is needed because this member hides the function of the same name.
        testkit::WriteFile(path, text);
        return path;
    }

    // Loads the file with the loader, to the board or to end; gives the I/O
    // code (0 also for a refused line or byte, which sets failed).
    uint8_t LoadFile(Loader loader, const std::string& name, int32_t offset, const ImageSink* end = nullptr)
    {
        const ImageFile image{name, loader, All, offset};
        const Outcome outcome = end ? LoadIntoMemory(image, *end) : LoadIntoMemory(image);
        // An I/O error sets failed as well. What tells it from a refused line or byte is the
        // result, which is 0 for a refusal and the error's code otherwise.
        failed = outcome.status != Status::Ok;
        const bool refused = outcome.status == Status::InvalidFile || outcome.status == Status::ChecksumError ||
                             outcome.status == Status::CountMismatch ||
                             outcome.status == Status::VerifyDifference || outcome.status == Status::EndMissing;
        return refused ? 0 : CodeOf(outcome.status);
    }

    // Loads text with the loader on a fresh board; gives the result code.
    uint8_t Load(Loader loader, const std::string& text, int32_t offset, bool stuckBlock = false,
                 const ImageSink* end = nullptr)
    {
        AttachBoard(stuckBlock);
        return LoadFile(loader, WriteFile(text).string(), offset, end);
    }

    bool failed = false;

    // Compares the whole RAM with the expected writes, a missing entry standing for FFh, so a byte
    // that landed in the wrong place is found as well as one that is absent.
    void ExpectBoard(const Writes& writes)
    {
        std::vector<uint8_t> ram = BoardRam();
        ASSERT_EQ(ram.size(), BoardSize);
        for (std::size_t a = 0; a < ram.size(); ++a) {
            auto it = writes.find(static_cast<int32_t>(a));
            uint8_t expected = it == writes.end() ? Erased : it->second;
            if (ram[a] != expected) {
                ADD_FAILURE() << "board at " << std::hex << a << " holds " << int(ram[a]) << ", expected "
                              << int(expected);
                // Stopping at the first difference keeps a misplaced load from reporting thousands
                // of bytes.
                return;
            }
        }
    }

    static std::string ScreenText(int row, int column, int length) { return Text(row, column, column + length - 1); }
    // Bit 7 of the attribute makes a character blink. Row comes first here, but column comes first
    // in Attr.
    static bool Blinks(int row, int column) { return (Attr(column, row) & 0x80) != 0; }

    // Runs one table row from a fresh state to a cleaned-up one, so that the rows can follow each
    // other in a loop within one test. The board is compared after the ports are detached.
    void ExpectCase(Loader loader, const LoadCase& c)
    {
        SCOPED_TRACE(c.name);
        viewAddress = Untouched;
        memoryChanged = 0;
        // The result is 0 for the refused cases too; the check of failed further down tells them
        // apart.
        EXPECT_EQ(Load(loader, c.text, c.offset), 0);
        DetachAllPorts();
        ExpectBoard(c.writes);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(viewAddress, c.view);
        EXPECT_EQ(memoryChanged, c.changed);
        if (c.failed) {
            // The progress text takes 11 columns, and the message follows it directly.
            EXPECT_EQ(ScreenText(2, 1, 11 + static_cast<int>(c.message.size())), " Loading..." + c.message);
        } else {
            EXPECT_EQ(ScreenText(2, 1, 28), " Loading...  complete       ");
        }
        EXPECT_EQ(HeadlessBellsTaken(), c.failed ? 2 : 1);
        ResetConsole();
        // Without this the next case would find the bytes of this one in the RAM in place of FFh.
        fs::remove(dir / "board.ram");
    }
};

// ---------------------------------------------------------------- Intel hex

TEST_F(HexLoaderTest, IntelRecordsLandAtAddressPlusOffset)
{
    // The three data bytes belong at 0030h, so an offset of 10000h moves them to 10030h.
    const std::string record = ":0300300002337A1E\r\n:00000001FF\r\n";
    // Only the start of a record wraps at 128 KB: FFF0h + 10020h = 20010h becomes 10h, whereas 16
    // bytes from FFF8h run on to 10007h. The view follows the first record even if it is an end
    // record: with that one in front it goes to 0, although the data lies at 40h.
    const LoadCase cases[] = {
        {"offset 0", record, 0, {{0x30, 0x02}, {0x31, 0x33}, {0x32, 0x7A}}, false, 0x30, 1},
        {"offset 10000h", record, 0x10000, {{0x10030, 0x02}, {0x10031, 0x33}, {0x10032, 0x7A}}, false, 0x10030, 1},
        {"no 16-bit wrap inside a record", IntelRecord(0xFFF8, 16) + "\r\n" + End, 0, Counting(0xFFF8, 16), false,
         0xFFF8, 1},
        {"start wraps at 128 KB", IntelRecord(0xFFF0, 4) + "\r\n" + End, 0x10020, Counting(0x10, 4), false, 0x10, 1},
        {"lower case digits, blanks after the checksum", ":02001000abcd76 \t\r\n" + End, 0,
         {{0x10, 0xAB}, {0x11, 0xCD}}, false, 0x10, 1},
        {"lower case throughout", Lower(IntelRecord(0x500, 16, 0xA0)) + "\n" + End, 0, Counting(0x500, 16, 0xA0),
         false, 0x500, 1},
        {"255 data bytes, 521 characters", IntelRecord(0x300, 255, 0x80) + "\r\n" + End, 0,
         Counting(0x300, 255, 0x80), false, 0x300, 1},
        {"records after the end record still load",
         ":00000001FF\r\n" + IntelRecord(0x40, 2) + "\r\n", 0, Counting(0x40, 2), false, 0, 1},
        {"empty lines and a closing 1Ah", "\r\n" + IntelRecord(0x40, 2) + "\r\n" + End + "\r\n\x1A" + "garbage", 0,
         Counting(0x40, 2), false, 0x40, 1},
        // A line end turned into 1Ah: what came before stays, and the load
        // is no complete one.
        {"1Ah ends the text mid-file", IntelRecord(0x40, 2) + "\r\n\x1A" + IntelRecord(0x80, 2) + "\r\n" + End, 0,
         Counting(0x40, 2), true, 0x40, 1, "No end record after line 1"},
        {"no end record at all", IntelRecord(0x40, 2) + "\r\n", 0, Counting(0x40, 2), true, 0x40, 1,
         "No end record after line 1"},
        {"last line without a line end", IntelRecord(0x40, 2) + "\r\n:00000001FF", 0, Counting(0x40, 2), false, 0x40,
         1},
    };
    for (const LoadCase& c : cases) ExpectCase(LoadIntelHex, c);
}

TEST_F(HexLoaderTest, IntelLineEnds)
{
    const std::string a = IntelRecord(0x100, 3), b = IntelRecord(0x200, 3, 0x10), e = ":00000001FF";
    Writes both = Counting(0x100, 3);
    both.merge(Counting(0x200, 3, 0x10));
    // LF CR counts as two line ends with an empty line between them, which must be passed over.
    // The same row also leaves the last line without an end.
    const LoadCase cases[] = {
        {"CR LF", a + "\r\n" + b + "\r\n" + e + "\r\n", 0, both, false, 0x100, 1},
        {"LF alone", a + "\n" + b + "\n" + e + "\n", 0, both, false, 0x100, 1},
        {"CR alone", a + "\r" + b + "\r" + e + "\r", 0, both, false, 0x100, 1},
        {"mixed, LF CR between", a + "\n\r" + b + "\r\n\n" + e, 0, both, false, 0x100, 1},
    };
    for (const LoadCase& c : cases) ExpectCase(LoadIntelHex, c);
}

TEST_F(HexLoaderTest, IntelExtendedAddresses)
{
    const std::string data = IntelRecord(0x0030, 3) + "\n" + End;
    // A type 02 base is multiplied by 16, so 0123h gives 1230h and the data at 30h lands at 1260h.
    // A type 04 base of 1 means 10000h; with an offset of 10000h the start is 20030h, which wraps
    // to 30h. With no data at all the view still moves to the base.
    const LoadCase cases[] = {
        {"type 04 sets a linear base", ":020000040001F9\n" + data, 0, Counting(0x10030, 3), false, 0x10030, 1},
        {"type 02 sets a segment base", ":020000021000EC\n" + data, 0, Counting(0x10030, 3), false, 0x10030, 1},
        {"segment base not on 64 KB", ":020000020123D8\n" + data, 0, Counting(0x1260, 3), false, 0x1260, 1},
        {"base plus offset wraps", ":020000040001F9\n" + data, 0x10000, Counting(0x30, 3), false, 0x30, 1},
        {"base back to 0", ":020000040001F9\n" + data + ":020000040000FA\n" + IntelRecord(0x40, 1) + "\n" + End, 0,
         [] { Writes w = Counting(0x10030, 3); w[0x40] = 0; return w; }(), false, 0x10030, 1},
        {"start addresses write nothing", ":0400000300001234B3\n:0400000500001234B1\n" + data, 0, Counting(0x30, 3),
         false, 0x30, 1},
        {"end record with data writes nothing", Summed(":02000001AABB") + "\n", 0, {}, false, 0, 1},
        {"extended records alone", ":020000040001F9\n:00000001FF\n", 0, {}, false, 0x10000, 1},
        {"unknown type loads as data", IntelRecord(0x80, 2, 0, "06") + "\n" + End, 0, Counting(0x80, 2), false, 0x80,
         1},
    };
    for (const LoadCase& c : cases) ExpectCase(LoadIntelHex, c);
}

TEST_F(HexLoaderTest, IntelRefusedLines)
{
    const std::string good = IntelRecord(0x40, 2) + "\r\n";
    const Writes loaded = Counting(0x40, 2);
    const LoadCase cases[] = {
        {"S-record as first line", "S00600004844521B\r\n" + good, 0, {}, true, Untouched, 0},
        {"blank last line", good + " \r\n", 0, loaded, true, 0x40, 1},
        {"cut in the checksum", good + ":0300300002337A1", 0, loaded, true, 0x40, 1},
        {"cut in the address", good + ":03003", 0, loaded, true, 0x40, 1},
        {"count larger than the data", good + ":0400300002337A1E\r\n" + good, 0, loaded, true, 0x40, 1},
        {"count smaller than the data", good + ":0200300002337A1E\r\n", 0, loaded, true, 0x40, 1},
        {"something after the checksum", good + ":0300300002337A1E:00000001FF\r\n", 0, loaded, true, 0x40, 1},
        {"one digit changed", good + ":0300300002337B1E\r\n" + IntelRecord(0x80, 1), 0, loaded, true, 0x40, 1,
         "Checksum error in line 2"},
        {"empty lines are counted", "\r\n" + good + "\n\n:00000001FE\r\n", 0, loaded, true, 0x40, 1,
         "Checksum error in line 5"},
        {"extended address without its base", good + ":00000004FC\r\n", 0, loaded, true, 0x40, 1},
        // Neither passes as data: a character that is no digit is damage.
        {"a non-hex character in the data", good + ":02001000A-CD17\r\n", 0, loaded, true, 0x40, 1},
        // A byte of C1h is no digit, though its low seven bits are an A.
        {"a character above 7Fh", good + ":04001000\xC1" "566778882\r\n", 0, loaded, true, 0x40, 1},
    };
    for (const LoadCase& c : cases) ExpectCase(LoadIntelHex, c);
}

TEST_F(HexLoaderTest, RefusalBlinksBehindTheSteadyProgressText)
{
    EXPECT_EQ(Load(LoadIntelHex, "S00600004844521B\r\n", 0), 0);
    EXPECT_EQ(ScreenText(2, 1, 28), " Loading...Invalid file type");
    // Columns 1 to 11 hold the progress text and 12 to 28 the 17 characters of the message.
    for (int x = 1; x <= 11; ++x) EXPECT_FALSE(Blinks(2, x)) << x;
    for (int x = 12; x <= 28; ++x) EXPECT_TRUE(Blinks(2, x)) << x;
    // The blink bit must be gone from the current attribute too, or later text would blink.
    EXPECT_EQ(textAttr & 0x80, 0);
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 4);  // line end after the text, bell, line end
}

TEST_F(HexLoaderTest, CompletionTextIsSteadyAndCoversTheBlinkingOne)
{
    // Starting on row 10 shows that the text goes to the row below the cursor, not to a fixed one.
    GotoXY(5, 10);
    EXPECT_EQ(Load(LoadIntelHex, ":00000001FF\r\n", 0), 0);
    // The blanks behind "complete" fill up the 17 columns that the blinking message takes when a
    // load is refused.
    EXPECT_EQ(ScreenText(11, 1, 28), " Loading...  complete       ");
    for (int x = 1; x <= 28; ++x) EXPECT_FALSE(Blinks(11, x)) << x;
    EXPECT_EQ(WhereY(), 13);
}

TEST_F(HexLoaderTest, VerifyStopsAtTheFirstDifference)
{
    settings.verify = 1;
    // The first record covers FFEh to 1001h. Its first two bytes land below the block that ignores
    // writes, the third reads back differently at 1000h, and the record at 2000h must not be sent.
    std::string text = IntelRecord(0x0FFE, 4) + "\r\n" + IntelRecord(0x2000, 2) + "\r\n";
    EXPECT_EQ(Load(LoadIntelHex, text, 0, true), 0);
    DetachAllPorts();
    ExpectBoard({{0xFFE, 0}, {0xFFF, 1}});
    EXPECT_TRUE(failed);
    // Unlike S-records, the first record marks memory changed before its bytes go out.
    EXPECT_EQ(viewAddress, 0xFFE);
    EXPECT_EQ(memoryChanged, 1);
    EXPECT_EQ(ScreenText(2, 1, 33), " Loading...Writing ROMUX error...");
    EXPECT_TRUE(Blinks(2, 12));
    EXPECT_EQ(HeadlessBellsTaken(), 2);
}

TEST_F(HexLoaderTest, OpenErrorLeavesEverythingAlone)
{
    AttachBoard(false);
    viewAddress = Untouched;
    memoryChanged = 0;
    failed = true;
    // A file that cannot be opened is reported by its code alone: no progress text, no bell, and
    // the cursor stays where it was.
    EXPECT_EQ(LoadFile(LoadIntelHex, (dir / "missing.hex").string(), 0), 2);
    EXPECT_EQ(LoadFile(LoadMotorolaS, (dir / "missing.s19").string(), 0), 2);
    EXPECT_EQ(viewAddress, Untouched);
    EXPECT_EQ(memoryChanged, 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ScreenText(1, 1, 80), std::string(80, ' '));
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(WhereY(), 1);
    EXPECT_EQ(HeadlessBellsTaken(), 0);
}

TEST_F(HexLoaderTest, ReadErrorAfterTheOpenIsAFailedLoad)
{
    // Opens fine; reading at file position 0 (address 0, never mapped) fails.
    AttachBoard(false);
    // A read error is not among the refusals LoadFile turns into 0, so its code 100 comes through.
    EXPECT_EQ(LoadFile(LoadIntelHex, "/proc/self/mem", 0), 100);
    EXPECT_TRUE(failed);
    // The progress text is already there because the open succeeded, but no message follows it,
    // and one bell rings where a refusal has two.
    EXPECT_EQ(ScreenText(2, 1, 28), " Loading..." + std::string(17, ' '));
    EXPECT_EQ(HeadlessBellsTaken(), 1);
}

// ---------------------------------------------------------------- S-records

TEST_F(HexLoaderTest, SRecordsLandAtTheirAddresses)
{
    // The count 13h is 19: two address bytes, the 16 data bytes listed below and the checksum.
    const std::string s1 = "S1130000285F245F2212226A000424290008237C2A";
    Writes s1Bytes;
    const uint8_t bytes[] = {0x28, 0x5F, 0x24, 0x5F, 0x22, 0x12, 0x22, 0x6A,
                             0x00, 0x04, 0x24, 0x29, 0x00, 0x08, 0x23, 0x7C};
    for (int i = 0; i < 16; ++i) s1Bytes[i] = bytes[i];
    // An S1 start wraps at 128 KB, FFF0h + 10020h giving 10h, while S2 and S3 addresses go on past
    // 1FFFFh. An S1 record without data writes nothing but still moves the view and sets
    // memoryChanged; count, end and reserved records alone do neither. A file may end without an
    // end record here.
    const LoadCase cases[] = {
        {"S19 file: header, data, end", "S00600004844521B\r\n" + s1 + "\r\nS9030000FC\r\n", 0, s1Bytes, false, 0, 1},
        {"S2 crosses 128 KB unwrapped", Summed("S214" "01FFF8" "000102030405060708090A0B0C0D0E0F") + "\r\n", 0,
         Counting(0x1FFF8, 16), false, 0x1FFF8, 1},
        {"S2 above 128 KB", Summed("S207020000000102") + "\r\n", 0, Counting(0x20000, 3), false, 0x20000, 1},
        {"S1 start wraps at 128 KB", Summed("S107FFF000010203") + "\r\n", 0x10020, Counting(0x10, 4), false, 0x10, 1},
        {"S3 like S2", Summed("S30800010000000102") + "\r\nS70500000000FA\r\n", 0x100, Counting(0x10100, 3), false,
         0x10100, 1},
        {"count and end records only", "S5030000FC\r\nS9030000FC\r\nS804000000FB\r\n", 0, {}, false, Untouched, 0},
        {"S5 count that matches, no end record", Summed("S1050010AABB") + "\r\n" + Summed("S1040020CC") +
         "\r\n" + Summed("S5030002") + "\r\n", 0, {{0x10, 0xAA}, {0x11, 0xBB}, {0x20, 0xCC}}, false, 0x10, 1},
        {"reserved S4 passed over", "S4030000FC\r\n", 0, {}, false, Untouched, 0},
        {"count of address only", "S1030040BC\r\n", 0, {}, false, 0x40, 1},
        {"LF line ends, blanks after a checksum",
         "S0030000FC\n" + Summed("S1050010AABB") + "  \n" + Summed("S1050020CCDD") + "\nS9030000FC\n", 0,
         {{0x10, 0xAA}, {0x11, 0xBB}, {0x20, 0xCC}, {0x21, 0xDD}}, false, 0x10, 1},
    };
    for (const LoadCase& c : cases) ExpectCase(LoadMotorolaS, c);
}

TEST_F(HexLoaderTest, SRecordRefusedLines)
{
    const std::string good = Summed("S1050010AABB") + "\r\n";
    const Writes goodBytes = {{0x10, 0xAA}, {0x11, 0xBB}};
    // A count record is compared with the data records read so far: two S1 records followed by a
    // count of 1 are refused, as is one followed by a count of 2. For "type not a digit" the S1 of
    // a sound record is replaced by Sq, so that count and checksum are right and the type alone is
    // wrong.
    const LoadCase cases[] = {
        {"Intel hex file", ":0300300002337A1E\r\n", 0, {}, true, Untouched, 0},
        {"lower-case s", good + "s1050020AABB00\r\n" + good, 0, goodBytes, true, 0x10, 1},
        {"S1 count below its address", good + "S1020030CC\r\n" + good, 0, goodBytes, true, 0x10, 1},
        // Its sum is sound: only the count's own check can refuse it.
        {"S1 count of the address alone", good + "S102FD00\r\n" + good, 0, goodBytes, true, 0x10, 1},
        {"S1 cut in the checksum", good + "S1050010AABB3", 0, goodBytes, true, 0x10, 1},
        {"S2 count larger than the data", good + "S2070100100102DD\r\n", 0, goodBytes, true, 0x10, 1},
        {"S2 one digit changed", good + "S2060100100103E5\r\n", 0, goodBytes, true, 0x10, 1,
         "Checksum error in line 2"},
        {"S9 checksum checked too", good + "\r\nS9030000FD\r\n", 0, goodBytes, true, 0x10, 1,
         "Checksum error in line 3"},
        {"S5 count below its field", good + "S502FD\r\n", 0, goodBytes, true, 0x10, 1},
        {"S5 count one short", good + good + Summed("S5030001") + "\r\n" + good, 0, goodBytes, true, 0x10, 1,
         "Record count error in line 3"},
        {"S6 count one more", good + Summed("S604000002") + "\r\n", 0, goodBytes, true, 0x10, 1,
         "Record count error in line 2"},
        {"S2 count below its address", "S203000030CC\r\n", 0, {}, true, Untouched, 0},
        {"S3 count below its address", "S30400000030CC\r\n", 0, {}, true, Untouched, 0},
        {"S1 count 0", "S100\r\n", 0, {}, true, Untouched, 0},
        {"lone S", good + "S\r\n" + good, 0, goodBytes, true, 0x10, 1},
        {"type not a digit", good + "Sq" + Summed("S1050020AABB").substr(2) + "\r\n", 0, goodBytes, true, 0x10, 1},
        {"blank for a type", good + "S 0300\r\n", 0, goodBytes, true, 0x10, 1},
    };
    for (const LoadCase& c : cases) ExpectCase(LoadMotorolaS, c);
}

// A blank, a NUL or a G where a 0 stood would move the record (or all that
// follow a base) and could still pass the checksum: each is refused.
TEST_F(HexLoaderTest, ADamagedZeroInAnAddressOrBaseIsRefused)
{
    struct Damage {
        const char* name;
        Loader loader;
        std::string good;    // a sound first line, loaded
        Writes loaded;
        std::string record;  // the sound record whose '0' at zeroAt is damaged
        std::size_t zeroAt;
        std::string after;   // a record that would land by the damaged one
    };
    const std::string intel = IntelRecord(0x40, 2) + "\r\n";
    const std::string s1 = Summed("S1050040AABB") + "\r\n";
    const Writes intelBytes = Counting(0x40, 2), s1Bytes = {{0x40, 0xAA}, {0x41, 0xBB}};
    // The index counts from the colon or the S: 12 in the 02 record is the last digit of its base
    // 1000. For the two bases a sound record follows, which would land in the wrong place if the
    // damaged line were merely skipped.
    const Damage damages[] = {
        {"Intel address", LoadIntelHex, intel, intelBytes, ":02120000A1A2A9", 6, ""},
        {"Intel 02 base", LoadIntelHex, intel, intelBytes, ":020000021000EC", 12, IntelRecord(0x80, 2) + "\r\n"},
        {"Intel 04 base", LoadIntelHex, intel, intelBytes, ":020000040001F9", 11, IntelRecord(0x80, 2) + "\r\n"},
        {"S1 address", LoadMotorolaS, s1, s1Bytes, Summed("S1051200AABB"), 7, ""},
        {"S2 address", LoadMotorolaS, s1, s1Bytes, Summed("S2060000001122"), 9, ""},
        {"S3 address", LoadMotorolaS, s1, s1Bytes, Summed("S30700010000AA"), 11, ""},
    };
    for (const Damage& d : damages) {
        // Guards the table: an index that is off by one could damage another digit and leave the
        // case testing something else.
        ASSERT_EQ(d.record[d.zeroAt], '0') << d.name;
        for (const char replacement : {' ', '\0', 'G'}) {
            std::string damaged = d.record;
            // Replacing by index keeps the length, and the text stays a std::string from here to
            // the file, so a NUL does not cut it off.
            damaged[d.zeroAt] = replacement;
            const std::string name = std::string(d.name) + " with " + (replacement ? std::string(1, replacement) : "NUL");
            // The case keeps just a pointer to its name, so name has to live until ExpectCase
            // returns. The expected outcome is that of the good first line alone.
            const LoadCase c{name.c_str(), d.good + damaged + "\r\n" + d.after, 0, d.loaded, true, 0x40, 1};
            ExpectCase(d.loader, c);
        }
    }
}

TEST_F(HexLoaderTest, SRecordVerifyDifferenceKeepsMemoryChangedClear)
{
    settings.verify = 1;
    // The first record lies in the block that ignores writes and fails at its first byte. The
    // second one, at 10h, would be stored if the load went on, so the empty board shows that it
    // stopped.
    EXPECT_EQ(Load(LoadMotorolaS, Summed("S1051000AABB") + "\r\n" + Summed("S1050010CCDD") + "\r\n", 0, true), 0);
    DetachAllPorts();
    ExpectBoard({});
    EXPECT_TRUE(failed);
    // The view has moved to the record's start by then, but memoryChanged is set for an S-record
    // only once its bytes have gone out.
    EXPECT_EQ(memoryChanged, 0);
    EXPECT_EQ(viewAddress, 0x1000);
    EXPECT_EQ(ScreenText(2, 1, 33), " Loading...Writing ROMUX error...");
}

// ------------------------------------------------------------ image writer

TEST_F(HexLoaderTest, ReplacedImageWriterTakesEveryByteInsteadOfTheBoard)
{
    using Bytes = std::vector<std::array<uint32_t, 3>>;  // address, image address, value
    // The address is wrapped at the record's start, the image address is not: base 10000h + FFFFh
    // + offset 10h = 2000Fh is written to 0Fh. The second byte counts on from there. In the S3
    // case the next address after FFFFFFFFh is 0.
    const struct {
        const char* name;
        Loader loader;
        std::string text;
        int32_t offset;
        Bytes bytes;
        int records;  // with data, each a run
    } cases[] = {
        {"Intel: linear base, wrap at 128 KB", LoadIntelHex,
         ":020000040001F9\r\n" + Summed(":02FFFF00AABB") + "\r\n:00000001FF\r\n", 0x10,
         {{0x0000F, 0x2000F, 0xAA}, {0x00010, 0x20010, 0xBB}}, 1},
        {"Intel: no wrap inside a record", LoadIntelHex, Summed(":02FFFF00CCDD") + "\r\n" + End, 0x10000,
         {{0x1FFFF, 0x1FFFF, 0xCC}, {0x20000, 0x20000, 0xDD}}, 1},
        {"S3 across the top of 32 bits", LoadMotorolaS, Summed("S307FFFFFFFF3344") + "\n", 0,
         {{0xFFFFFFFF, 0xFFFFFFFF, 0x33}, {0, 0, 0x44}}, 1},
        {"S1 wraps, S2 does not", LoadMotorolaS,
         "S00600004844521B\n" + Summed("S105FFF011EE") + "\n" + Summed("S20602000022FF") + "\nS9030000FC\n",
         0x10020, {{0x10, 0x20010, 0x11}, {0x11, 0x20011, 0xEE}, {0x30020, 0x30020, 0x22}, {0x30021, 0x30021, 0xFF}}, 2},
    };
    // Each case runs once byte by byte and once in runs, and both ways must deliver the same bytes
    // in the same order.
    for (const auto& c : cases) for (bool runs : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (runs ? ", runs" : ", bytes"));
        Taken taken;
        const ImageSink sink = TakingSink(taken, runs);
        EXPECT_EQ(Load(c.loader, c.text, c.offset, false, &sink), 0);
        DetachAllPorts();
        // A board is attached here as well, and it must stay at FFh because the sink takes the
        // bytes in its place.
        ExpectBoard({});
        Bytes bytes;
        // The address is made unsigned so that one past 7FFFFFFFh compares equal to the value in
        // the table.
        for (const ImageByte& b : taken.bytes)
            bytes.push_back({static_cast<uint32_t>(b.address), b.imageAddress, b.value});
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(taken.runs, runs ? c.records : 0);
        EXPECT_EQ(taken.begins, 1);
        EXPECT_EQ(taken.finishes, 1);
        EXPECT_TRUE(taken.complete);
        EXPECT_FALSE(failed);
        ResetConsole();
    }
}

TEST_F(HexLoaderTest, ImageWriterRefusingAByteStopsTheLoadLikeAVerifyDifference)
{
    for (bool runs : {false, true}) {
        SCOPED_TRACE(runs ? "runs" : "bytes");
        Taken taken;
        // Index 1 is the byte BBh. It is stored and refused, so two bytes are seen; CCh and the
        // second record must not be offered.
        taken.refuseAt = 1;
        const ImageSink sink = TakingSink(taken, runs);
        EXPECT_EQ(Load(LoadMotorolaS, Summed("S1060010AABBCC") + "\r\n" + Summed("S1050020CCDD") + "\r\n", 0, false, &sink), 0);
        EXPECT_EQ(taken.bytes.size(), 2u);
        EXPECT_EQ(taken.runs, runs ? 1 : 0);
        EXPECT_TRUE(failed);
        // The sink is told of the end exactly once even when it broke the load off itself, and the
        // status it gets is not Ok.
        EXPECT_EQ(taken.finishes, 1);
        EXPECT_FALSE(taken.complete);
        EXPECT_EQ(memoryChanged, 0);
        EXPECT_EQ(ScreenText(2, 1, 33), " Loading...Writing ROMUX error...");
        ResetConsole();
    }
}

}  // namespace
