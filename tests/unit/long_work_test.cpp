// SPDX-License-Identifier: GPL-2.0-or-later
// Long work over the link ends when the user asks (Esc between two bytes)
// and never runs on a port that cannot take it: Load, Save, Fill and the
// editor in the menu program, and the command-line load and read.
#include "fixtures.h"
#include "records.h"

#include "app/command_line.h"
#include "app/read_command.h"
#include "tools/load_dialog.h"
#include "tools/save_dialog.h"
#include "tools/dump.h"
#include "tools/fill.h"
#include "platform/ports/ports.h"
#include "screen/disk_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

using namespace testkit;

namespace {

// Columns x1 to x2 of row y without the blanks at the end.
std::string RowOf(const Shot& shot, int y, int x1, int x2)
{
    std::string text = shot.Text(y, x1, x2);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The Load and Save dialogs' text window: screen columns 29 to 76, rows 10 to 12.
std::string Line(const Shot& shot, int row) { return RowOf(shot, row, 29, 76); }

constexpr size_t BytesBeforeEsc = 1000;
const char* const FailureReason = "/dev/parport9: printer port stopped working (PPWDATA: Input/output error)";

// The board behind a port that stops answering after a number of register
// writes, as a ppdev port does when its device goes away.
struct FailingPort {
    void* board = nullptr;
    long writesLeft = 0;
};
FailingPort failing;

void WriteUntilFailed(void*, int reg, uint8_t value)
{
    if (failing.writesLeft == 0) return;
    --failing.writesLeft;
    simBoardBackend.write(failing.board, reg, value);
}
uint8_t ReadUntilFailed(void*, int reg) { return failing.writesLeft > 0 ? simBoardBackend.read(failing.board, reg) : 0xFF; }
void CloseFailing(void*) { simBoardBackend.close(failing.board); }
const char* Failure(void*) { return failing.writesLeft > 0 ? nullptr : FailureReason; }
const PortBackend failingBackend{"failing", WriteUntilFailed, ReadUntilFailed, CloseFailing, true, Failure};

class LongWorkTest : public DialogTest {
protected:
    void SetUp() override
    {
        settings.fileType = Binary;
        viewAddress = 0x4321;
        memoryChanged = 0;
        board.Set(0, std::string(0x2000, '\x33'));
    }
    // LPT1 as the menu program has it when the machine has none.
    void RemovePort()
    {
        AttachPort(1, 0, nullptr, nullptr);
        SelectPort(1);
    }
    // LPT1 fails after about the first bytes of a transfer.
    void PortFailsSoon(long writes = 2000)
    {
        failing.board = board.Context();
        failing.writesLeft = writes;
        AttachPort(1, LptBase[1], &failingBackend, nullptr);
    }
    std::string Image(size_t size) const
    {
        std::string bytes;
        for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 7 + 1));
        return bytes;
    }
    // 16 data bytes a record, as objcopy writes them.
    std::string IntelHexOf(const std::string& bytes) const
    {
        std::string text;
        for (size_t at = 0; at < bytes.size(); at += 16)
            text += IntelLine(static_cast<uint16_t>(at), HexDigits(std::string_view(bytes).substr(at, 16)));
        return text + ":00000001FF\r\n";
    }
};

TEST_F(LongWorkTest, EscStopsALoadAfterTheBytesDone)
{
    const std::string bytes = Image(0x1000);
    const struct {
        FileType type;
        std::string contents;
        std::string lines[3];
    } cases[] = {
        {Binary, bytes, {" Start Address :", " Loading... Stopped", " FILE NAME :"}},
        {IntelHex, IntelHexOf(bytes), {" Loading... Stopped", "", " FILE NAME :"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.type));
        board.Set(0, std::string(0x2000, '\x33'));
        settings.fileType = c.type;
        WriteFile("image.dat", c.contents);
        HeadlessKeyWaitingAfter(BytesBeforeEsc);
        auto shots = RunStages(LoadDialog, {{"image.dat\r\r\x1b"}, {"\x1b"}});
        EXPECT_EQ(board.Bytes(0, BytesBeforeEsc), bytes.substr(0, BytesBeforeEsc));
        EXPECT_EQ(board.At(BytesBeforeEsc), 0x33) << "nothing after the stop";
        EXPECT_EQ(memoryChanged, 1);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Line(shots[0], 10 + i), c.lines[i]);
    }
}

TEST_F(LongWorkTest, EscStopsAFillAndTheFieldsStayUntilAKey)
{
    HeadlessKeyWaitingAfter(BytesBeforeEsc);
    auto shots = RunStages(FillMemory, {{"0\r1FFF\r5A\r\x1b"}, {"\x1b"}});
    EXPECT_EQ(board.Bytes(0, BytesBeforeEsc), std::string(BytesBeforeEsc, '\x5A'));
    EXPECT_EQ(board.At(BytesBeforeEsc), 0x33);
    EXPECT_EQ(RowOf(shots[0], 12, 35, 66), "Data     : 5A ...  Stopped");
    EXPECT_EQ(RowOf(shots[0], 10, 35, 66), "Start Address : 0");
    EXPECT_EQ(viewAddress, 0);
    EXPECT_EQ(Screen(), under);
}

TEST_F(LongWorkTest, EscStopsASaveThatKeepsTheBytesSoFar)
{
    board.FillPattern();
    HeadlessKeyWaitingAfter(BytesBeforeEsc);
    auto shots = RunStages(SaveDialog, {{"0\r1FFFF\rout.bin\r\x1b"}, {"x"}});
    EXPECT_EQ(FileText("out.bin"), board.Bytes(0, BytesBeforeEsc));
    EXPECT_EQ(Line(shots[0], 10), " Writing...OUT.BIN");
    EXPECT_EQ(Line(shots[0], 11), " Stopped");
    EXPECT_EQ(Line(shots[0], 12), "  Strike any key...");
    EXPECT_EQ(Screen(), under);
}

TEST_F(LongWorkTest, NothingIsDoneOnAPortThatIsNotInstalled)
{
    RemovePort();
    const std::string notInstalled = " Printer port LPT1 not installed";
    WriteFile("image.dat", Image(16));

    auto load = RunStages(LoadDialog, {{"image.dat\r\r"}, {"\x1b"}});
    EXPECT_EQ(Line(load[0], 10), " Start Address :");
    EXPECT_EQ(Line(load[0], 11), notInstalled);
    EXPECT_EQ(Line(load[0], 12), " FILE NAME :");

    auto save = RunStages(SaveDialog, {{"0\rFF\rout.bin\r"}, {"x"}});
    EXPECT_EQ(Line(save[0], 11), notInstalled);
    EXPECT_EQ(Line(save[0], 12), "  Strike any key...");
    EXPECT_FALSE(std::filesystem::exists("out.bin")) << "nothing opened";

    auto fill = RunStages(FillMemory, {{"0\rFF\r5A\r"}, {"\x1b"}});
    EXPECT_EQ(fill[0].Text(10, 35, 66), notInstalled);
    EXPECT_EQ(RowOf(fill[0], 12, 35, 66), "");

    // The editor refuses the digits like keys without a meaning.
    auto edit = RunStages([] { EditMemory(); }, {{"12\x1b"}});
    EXPECT_EQ(edit.back().bells, 2);

    EXPECT_EQ(memoryChanged, 0);
    EXPECT_EQ(viewAddress, 0x4321) << "no load or fill began";
    EXPECT_EQ(board.Bytes(0, 0x2000), std::string(0x2000, '\x33'));
}

TEST_F(LongWorkTest, APortThatStopsAnsweringEndsTheLoadWithItsReason)
{
    PortFailsSoon();
    WriteFile("image.dat", Image(0x1000));
    auto shots = RunStages(LoadDialog, {{"image.dat\r\r"}, {"\x1b"}});
    // The window has scrolled: the reason wraps onto a second line.
    const std::string reason = std::string(" ") + FailureReason;
    EXPECT_EQ(Line(shots[0], 10), reason.substr(0, 48));
    EXPECT_EQ(Line(shots[0], 11), reason.substr(48));
    EXPECT_EQ(Line(shots[0], 12), " FILE NAME :");
    EXPECT_NE(board.At(0x0FFF), Image(0x1000).back()) << "the load ran on";
}

// What the file keeps must all have come from the board: the byte whose
// read the port never answered is not among it.
TEST_F(LongWorkTest, ASaveThatThePortEndsKeepsOnlyTheBoardsBytes)
{
    board.FillPattern();
    PortFailsSoon();
    auto shots = RunStages(SaveDialog, {{"0\r1FFFF\rout.bin\r"}, {"x"}});
    const std::string saved = FileText("out.bin");
    EXPECT_GT(saved.size(), 0u);
    EXPECT_LT(saved.size(), 0x1000u) << "the save ran on";
    EXPECT_EQ(saved, board.Bytes(0, saved.size()));
    EXPECT_EQ(Line(shots[0], 12), "  Strike any key...");
}

// With verify, the read that the port never answered is no verify
// difference: the load says nothing of the board's bytes, and the port's
// reason is what is left to tell. The port fails at points that step
// through a whole byte's write and read, so that some fall in the read.
TEST_F(LongWorkTest, VerifyOnAPortThatStopsAnsweringIsNoVerifyError)
{
    constexpr long FirstFailure = 2000;
    constexpr long ByteWrites = 400;  // more register writes than a byte and its read take
    constexpr long Step = 10;
    const std::string bytes = Image(0x1000);
    for (const std::string option : {"-b", "-h"}) {
        WriteFile("image.dat", option == "-b" ? bytes : IntelHexOf(bytes));
        for (long writes = FirstFailure; writes < FirstFailure + ByteWrites; writes += Step) {
            SCOPED_TRACE(option + " failing after " + std::to_string(writes) + " writes");
            ResetConsole();
            UseHeadlessConsole();
            PortFailsSoon(writes);
            EXPECT_EQ(RunCommandLine({"image.dat", option, "-v"}), 1);
            for (int y = 1; y <= ScreenRows; ++y) {
                EXPECT_EQ(Row(y).find(WriteErrorText), std::string::npos) << Row(y);
                EXPECT_EQ(Row(y).find("omplete"), std::string::npos) << Row(y);
            }
            EXPECT_TRUE(PortFailed(LptBase[1])) << "the reason is told at the end";
        }
    }
}

TEST_F(LongWorkTest, CommandLineLoadOnAFailingPortNeverSaysComplete)
{
    const std::string bytes = Image(0x1000);
    for (const std::string option : {"-b", "-h"}) {
        SCOPED_TRACE(option);
        ResetConsole();
        UseHeadlessConsole();
        PortFailsSoon();
        WriteFile("image.dat", option == "-b" ? bytes : IntelHexOf(bytes));
        EXPECT_EQ(RunCommandLine({"image.dat", option}), 1);
        EXPECT_EQ(Row(9), " Loading...");
        for (int y = 10; y <= 12; ++y) EXPECT_EQ(Row(y), "") << "row " << y;
    }
}

TEST_F(LongWorkTest, CompareOnAFailingPortStopsAndNeverSaysTheBoardHoldsTheImage)
{
    ResetConsole();
    UseHeadlessConsole();
    PortFailsSoon();
    WriteFile("image.dat", Image(0x1000));
    EXPECT_EQ(RunCommandLine({"image.dat", "-c"}), 1);
    std::string compare;
    for (int y = 1; y <= ScreenRows; ++y)
        if (Row(y).find("Compare:") != std::string::npos) compare = Row(y);
    EXPECT_TRUE(compare.starts_with(" Compare: stopped after ")) << compare;
    EXPECT_EQ(compare.find("4096"), std::string::npos) << "the compare ran on: " << compare;
}

TEST_F(LongWorkTest, PairLoadOnAFailingPortNeverSaysCompleteForThatBoard)
{
    // The even board on LPT1 as it is; LPT2 fails after its first bytes.
    BoardOnLpt odd(dir.path + "/odd.ram", {.lpt = 2, .select = false});
    failing.board = odd.Context();
    failing.writesLeft = 2000;
    AttachPort(2, LptBase[2], &failingBackend, nullptr);
    ResetConsole();
    UseHeadlessConsole();
    const std::string bytes = Image(0x1000);
    WriteFile("image.dat", bytes);
    EXPECT_EQ(RunCommandLine({"image.dat", "-p"}), 1);
    EXPECT_EQ(Row(9), " LPT1 even: Loading...  Complete");
    EXPECT_EQ(Row(10), " LPT2 odd:  Loading...");
    EXPECT_EQ(board.At(0x7FF), static_cast<uint8_t>(bytes[0xFFE])) << "the even half in full";
    EXPECT_NE(odd.At(0x7FF), static_cast<uint8_t>(bytes[0xFFF])) << "the odd load ran on";
}

TEST_F(LongWorkTest, CommandLineReadOnAFailingPortKeepsTheEarlierFile)
{
    // The odd board of a pair, then the one board, failing after their
    // first bytes.
    BoardOnLpt odd(dir.path + "/odd.ram", {.lpt = 2, .select = false});
    for (const bool pair : {true, false}) {
        SCOPED_TRACE(pair ? "pair" : "one board");
        ResetConsole();
        UseHeadlessConsole();
        failing.board = pair ? odd.Context() : board.Context();
        failing.writesLeft = 2000;
        AttachPort(pair ? 2 : 1, LptBase[pair ? 2 : 1], &failingBackend, nullptr);
        WriteFile("keep.bin", "earlier");
        std::vector<std::string> arguments{"-r", "keep.bin", "0", "FFF"};
        if (pair) arguments.push_back("-p");
        EXPECT_EQ(ReadOnConsole(ParseReadRequest(arguments)), 1);
        std::string texts;
        for (int y = 1; y <= ScreenRows; ++y) texts += Row(y) + "\n";
        EXPECT_NE(texts.find(" Reading...\n  keep.bin is left as it was\n"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("Complete"), std::string::npos) << texts;
        EXPECT_EQ(FileText("keep.bin"), "earlier");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename());
        EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("."); }), 0)
            << "no temporary file";
    }
}

}  // namespace
