// SPDX-License-Identifier: GPL-2.0-or-later
#include "fixtures.h"

#include "tools/load_dialog.h"
#include "screen/keys.h"

#include <gtest/gtest.h>

#include <utility>

using namespace testkit;

namespace {

// The dialog's text window: screen columns 29 to 76, rows 10 to 12.
constexpr int Left = 29;
// Inclusive, so a row of the window is 76 - 29 + 1 = 48 cells, the width Padded fills up to.
constexpr int Right = 76;
// The high nibble of an attribute is the background and the low one the foreground: 7 under Bh
// here, 7 under Eh for the first prompt.
constexpr uint8_t Prompt = 0x7B;        // light cyan on light grey
constexpr uint8_t FirstPrompt = 0x7E;   // yellow on light grey

std::string Line(const Shot& shot, int row) { return shot.Text(row, Left, Right); }

// Comparing a whole padded row also proves that nothing is left over behind the text. The text may
// have at most 48 characters, since the unsigned subtraction would wrap on a longer one.
std::string Padded(const std::string& text) { return text + std::string(48 - text.size(), ' '); }

// File type and load method are read from the settings at the time of the call, so a test sets
// those first.
Plan PlanOf(const std::string& name)
{
    Plan plan;
    plan.image = {name, settings.fileType, settings.loadMethod, 0};
    return plan;
}

// Runs the dialog from scripted keys against globals that SetUp puts at known values, then checks
// screen shots, board memory and those same globals.
class LoadDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        settings.fileType = Binary;
        settings.loadMethod = All;
        settings.verify = 0;
        // A marker that no load in these tests starts at, so a view address that was moved shows
        // up.
        viewAddress = 0x4321;
        memoryChanged = 0;
    }

    void ExpectScreenBack() const { EXPECT_EQ(Screen(), under) << "the screen under the box was not put back"; }
    // Holds only if the first 2000h bytes are still FFh and both globals have their SetUp values.
    // A test that loaded something earlier has to put all three back before calling this.
    void ExpectBoardUntouched() const
    {
        EXPECT_EQ(board.Bytes(0, 0x2000), std::string(0x2000, '\xFF'));
        EXPECT_EQ(memoryChanged, 0);
        EXPECT_EQ(viewAddress, 0x4321);
    }
};

TEST_F(LoadDialogTest, BoxTitleShadowAndFirstPromptAsLaidOut)
{
    // Each stage gives one shot, taken once its keys are used up. The empty first stage therefore
    // shows the dialog waiting at its first prompt, and the Enter of the second leaves it.
    auto shots = RunStages(LoadDialog, {{""}, {"\r"}});
    const Shot& s = shots[0];
    EXPECT_EQ(s.Text(9, 46, 56), " LOAD FILE ");
    // Attr, Char and Cell take column then row, while Text takes the row first and then its first
    // and last column.
    EXPECT_EQ(s.Attr(46, 9), 0x3E);
    EXPECT_EQ(s.Attr(56, 9), 0x3E);
    // The frame is checked by its code page 437 double-line characters. The cast is needed because
    // a plain char may be signed, and C9h would then compare as a negative number.
    EXPECT_EQ(static_cast<uint8_t>(s.Char(28, 9)), 0xC9);
    EXPECT_EQ(static_cast<uint8_t>(s.Char(77, 9)), 0xBB);
    EXPECT_EQ(static_cast<uint8_t>(s.Char(28, 13)), 0xC8);
    EXPECT_EQ(static_cast<uint8_t>(s.Char(77, 13)), 0xBC);
    EXPECT_EQ(static_cast<uint8_t>(s.Char(45, 9)), 0xCD);
    EXPECT_EQ(s.Attr(28, 11), 0x7F) << "white frame on light grey";
    EXPECT_EQ(static_cast<uint8_t>(s.Char(50, 13)), 0xCD);
    // A shadowed cell keeps its character and loses only its background colour. The saved screen
    // is a flat array of 80-column rows counted from 0, so column 78 of row 10 is element 9 * 80 +
    // 77 = 797, with the character in the low byte.
    for (auto [x, y] : {std::pair{78, 10}, {78, 14}, {29, 14}, {60, 14}}) {
        EXPECT_EQ(s.Attr(x, y) >> 4, 0) << x << "," << y;
        EXPECT_EQ(s.Char(x, y), static_cast<char>(under[(y - 1) * 80 + x - 1] & 0xFF)) << x << "," << y;
    }
    EXPECT_EQ(s.Cell(78, 9), under[8 * 80 + 77]) << "no shadow beside the title row";
    EXPECT_EQ(s.Cell(28, 14), under[13 * 80 + 27]) << "no shadow below the left edge";
    EXPECT_EQ(Line(s, 10), Padded(" FILE NAME :"));
    EXPECT_EQ(s.Attr(Left, 10), FirstPrompt);
    EXPECT_EQ(Line(s, 11), Padded(""));
    EXPECT_EQ(s.Attr(Left, 12) >> 4, 7) << "the window is light grey";
    // The prompt has 12 characters from column 29 on, which leaves the cursor at 29 + 12 = 41.
    EXPECT_EQ(s.cursorX, 41);
    EXPECT_EQ(s.cursorY, 10);
    ExpectScreenBack();
}

TEST_F(LoadDialogTest, LeavesWithoutLoading)
{
    WriteFile("rom.bin", "\x11\x22");
    // In turn: an empty name, Esc at once, Esc within the name, Esc at the address prompt and Esc
    // within the address. The file exists, so a load started by mistake would change the board.
    for (const char* keys : {"\r", "\x1b", "rom\x1b", "rom.bin\r\x1b", "rom.bin\r10\x1b"}) {
        SCOPED_TRACE(keys);
        RunStages(LoadDialog, {{keys}});
        ExpectBoardUntouched();
        ExpectScreenBack();
    }
}

TEST_F(LoadDialogTest, AddressLabelFollowsTheFileType)
{
    const std::pair<FileType, std::string> cases[] = {
        {Binary, " Start Address :"},
        {IntelHex, " Offset    : "},
        {MotorolaS, " Offset    : "},
    };
    for (const auto& [type, label] : cases) {
        SCOPED_TRACE(label);
        settings.fileType = type;
        auto shots = RunStages(LoadDialog, {{"x.bin\r"}, {"\x1b"}});
        EXPECT_EQ(Line(shots[0], 10), Padded(" FILE NAME :x.bin"));
        EXPECT_EQ(shots[0].Attr(Left + 12, 10), FirstPrompt) << "the name is yellow";
        EXPECT_EQ(Line(shots[0], 11), Padded(label));
        EXPECT_EQ(shots[0].Attr(Left, 11), Prompt);
        // The labels differ in length: the field starts at 29 + 16 = 45 for a binary file and at
        // 29 + 13 = 42 for the other two types.
        EXPECT_EQ(shots[0].cursorX, Left + static_cast<int>(label.size()));
        EXPECT_EQ(shots[0].cursorY, 11);
    }
}

struct LoadCase {
    FileType type;
    const char* contents;
    const char* address;
    // The address in the file's records plus the typed one: a record at 0010h with 1000 typed
    // lands at 1010h. A binary file has no address of its own.
    int32_t where;
    std::string bytes;
};

TEST_F(LoadDialogTest, LoadsWithTheLoaderOfTheFileTypeAndAsksAgain)
{
    const LoadCase cases[] = {
        {Binary, "\x11\x22\x33", "100", 0x100, "\x11\x22\x33"},
        {Binary, "\x44\x55", "", 0, "\x44\x55"},   // an empty address is 0
        {IntelHex, ":0300100011223387\r\n:00000001FF\r\n", "1000", 0x1010, "\x11\x22\x33"},
        {IntelHex, ":02002000ABCD66\r\n:00000001FF\r\n", "", 0x20, "\xAB\xCD"},
        {MotorolaS, "S0030000FC\r\nS106001011223383\r\nS9030000FC\r\n", "1000", 0x1010, "\x11\x22\x33"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.contents);
        // Erased for each case, so bytes left by the case before cannot pass for a load of this
        // one.
        board.Set(0, std::string(0x2000, '\xFF'));
        settings.fileType = c.type;
        viewAddress = 0x4321;
        memoryChanged = 0;
        WriteFile("image.dat", c.contents);
        // Typed in lower case, upper-cased by the dialog, found all the same.
        auto shots = RunStages(LoadDialog, {{std::string("image.dat\r") + c.address + "\r"}, {"\x1b"}});
        EXPECT_EQ(board.Bytes(c.where, c.bytes.size()), c.bytes);
        // The byte after the image is still erased, so the loader wrote nothing past the end.
        EXPECT_EQ(board.At(c.where + static_cast<int32_t>(c.bytes.size())), 0xFF);
        // The view goes to the first byte loaded, not to the typed address: 1010h for the Intel
        // hex case with 1000 typed.
        EXPECT_EQ(viewAddress, c.where);
        EXPECT_EQ(memoryChanged, 1);
        EXPECT_EQ(shots[0].bells, 1) << "the loader's bell";
        // The window starts afresh: the loader's texts are gone.
        const Shot& s = shots[0];
        EXPECT_EQ(Line(s, 10), Padded(" FILE NAME :"));
        EXPECT_EQ(s.Attr(Left, 10), Prompt) << "later prompts are light cyan";
        EXPECT_EQ(Line(s, 11), Padded(""));
        EXPECT_EQ(Line(s, 12), Padded(""));
        EXPECT_EQ(s.cursorX, 41);
        EXPECT_EQ(s.cursorY, 10);
        ExpectScreenBack();
    }
}

// Notations as toolchains write them; a letter is never a digit (1000h was
// once taken as 10011h).
TEST_F(LoadDialogTest, AddressTakesTheToolchainsNotations)
{
    const std::pair<const char*, int32_t> cases[] = {{"1000h", 0x1000}, {"0x1F0", 0x1F0}, {"$200", 0x200},
                                                     {"0x1FFFF", 0x1FFFF}, {"1fffh", 0x1FFF}};
    for (const auto& [typed, where] : cases) {
        SCOPED_TRACE(typed);
        // Clears up to 1FFFFh, the highest address typed here. The second byte of that case goes
        // to 20000h, just past the cleared range.
        board.Set(0, std::string(0x20000, '\xFF'));
        WriteFile("image.dat", "\x11\x22");
        RunStages(LoadDialog, {{std::string("image.dat\r") + typed + "\r"}, {"\x1b"}});
        EXPECT_EQ(board.Bytes(where, 2), "\x11\x22");
        EXPECT_EQ(viewAddress, where);
    }
}

TEST_F(LoadDialogTest, AnythingElseIsARangeErrorAndAskedAgain)
{
    const std::string label = " Start Address :";
    const int field = Left + static_cast<int>(label.size());
    WriteFile("image.dat", "\x11\x22");
    // The first two would give a number if reading stopped at the bad character, the next two hold
    // no complete number, and the last is all valid digits and fails without any stray character.
    for (const char* typed : {"12G4", "1000 ", "x", "0x", "123456"}) {
        SCOPED_TRACE(typed);
        board.Set(0, std::string(0x2000, '\xFF'));
        // The space answers the error message and is not taken as input: the field is empty in the
        // next shot, and 300 typed there loads at 300h.
        auto shots = RunStages(LoadDialog, {{std::string("image.dat\r") + typed + "\r"}, {" "}, {"300\r"}, {"\x1b"}});
        EXPECT_EQ(Line(shots[0], 11), Padded(label + "Range error press any key..."));
        EXPECT_EQ(shots[0].bells, 3);
        EXPECT_EQ(Line(shots[1], 11), Padded(label)) << "asked again";
        EXPECT_EQ(shots[1].cursorX, field);
        EXPECT_EQ(board.Bytes(0x300, 2), "\x11\x22");
        // Catches "1000 " being read as 1000h with the trailing space ignored.
        EXPECT_EQ(board.Bytes(0x1000, 2), "\xFF\xFF");
    }
    board.Set(0, std::string(0x2000, '\xFF'));
    memoryChanged = 0;
    viewAddress = 0x4321;
    // Here Esc is the key that answers the range error, and it leaves the dialog instead of asking
    // for the address again.
    RunStages(LoadDialog, {{"image.dat\rG\r\x1b"}});
    ExpectBoardUntouched();
    ExpectScreenBack();
}

// A name that exists as typed is that file; the case-blind match is for a
// name that does not.
TEST_F(LoadDialogTest, AnExactNameWinsOverOneThatDiffersInCase)
{
    WriteFile("rom.bin", "\x11");
    // Needs a file system that tells case apart; otherwise this would overwrite the file written
    // just before and the first case would fail.
    WriteFile("ROM.BIN", "\x22");
    // Exists in lower case only, so typing ONLY.BIN can succeed only through the case-blind match.
    WriteFile("only.bin", "\x33");
    const std::pair<const char*, char> cases[] = {{"rom.bin", '\x11'}, {"ROM.BIN", '\x22'}, {"ONLY.BIN", '\x33'}};
    for (const auto& [typed, byte] : cases) {
        SCOPED_TRACE(typed);
        board.Set(0, std::string(0x2000, '\xFF'));
        // The second Enter gives an empty address, which puts the file's one byte at 0.
        RunStages(LoadDialog, {{std::string(typed) + "\r\r"}, {"\x1b"}});
        EXPECT_EQ(board.Bytes(0, 1), std::string(1, byte));
    }
}

TEST_F(LoadDialogTest, FileNotFoundQuotesTheNameAndAsksBelow)
{
    for (FileType type : {Binary, IntelHex, MotorolaS}) {
        SCOPED_TRACE(static_cast<char>(type));
        settings.fileType = type;
        // An open error is no stopped load and asks for no key.
        auto shots = RunStages(LoadDialog, {{"nosuch.bin\r\r"}, {"other.bin\r7\r"}, {"\x1b"}});
        // The second name is typed straight after the first error. Had the dialog waited for a key
        // there, it would have swallowed the "o" and quoted THER.BIN.
        for (auto [shot, name] : {std::pair{0, "NOSUCH.BIN"}, {1, "OTHER.BIN"}}) {
            const Shot& s = shots[static_cast<size_t>(shot)];
            SCOPED_TRACE(name);
            EXPECT_EQ(Line(s, 10), Padded(" File Not Found"));
            EXPECT_EQ(Line(s, 11), Padded(std::string("   \"") + name + "\""));
            EXPECT_EQ(Line(s, 12), Padded(" FILE NAME :"));
            EXPECT_EQ(s.Attr(Left + 1, 10), Prompt);
            // The message takes the first two rows of the window, so the prompt lands on the last.
            // The second round gives the same rows, which shows that the window is cleared between
            // rounds.
            EXPECT_EQ(s.cursorY, 12);
        }
        ExpectBoardUntouched();
        ExpectScreenBack();
    }
}

TEST_F(LoadDialogTest, DriveNotReadyRetriesTheSameLoad)
{
    for (bool giveUp : {false, true}) {
        SCOPED_TRACE(giveUp ? "Esc" : "retry");
        board.Set(0, std::string(0x2000, '\xFF'));
        memoryChanged = 0;
        viewAddress = 0x4321;
        // The name exists but cannot be opened like an ordinary file, which gives an error other
        // than File Not Found.
        ASSERT_TRUE(MakeSocketFile("rom.bin"));
        auto makeReady = [] {
            std::filesystem::remove("rom.bin");
            WriteFile("rom.bin", "\xA1\xA2");
        };
        // All input for the load is given here, once; the retry has to reuse both the name and the
        // address 200h.
        std::vector<Stage> stages{{"rom.bin\r200\r"}};
        if (giveUp)
            stages.push_back({"\x1b"});
        else
            stages.insert(stages.end(), {{ExtendedKey(ScanDown), makeReady}, {"\x1b"}});
        // On the retry path the Down key counts as any key, and the clean name prompt in the
        // second shot shows that nothing of it was left behind as input.
        auto shots = RunStages(LoadDialog, stages);
        EXPECT_EQ(Line(shots[0], 10), Padded(" Drive Not Read"));
        EXPECT_EQ(Line(shots[0], 11), Padded(" Strike any key..."));
        if (giveUp) {
            ExpectBoardUntouched();
        } else {
            // Loaded again with the same name and address, without asking for them.
            EXPECT_EQ(board.Bytes(0x200, 2), "\xA1\xA2");
            EXPECT_EQ(Line(shots[1], 10), Padded(" FILE NAME :"));
        }
        ExpectScreenBack();
        // The pass that gives up leaves the socket file in place, and the other one leaves a
        // loaded file under the same name.
        std::filesystem::remove("rom.bin");
    }
}

TEST_F(LoadDialogTest, StoppedHexLoadWaitsForAKey)
{
    // A valid Motorola S header record, read as Intel hex: the load fails on its first line,
    // before any byte reaches the board.
    WriteFile("bad.hex", "S00600004844521B\r\n");
    settings.fileType = IntelHex;
    for (bool giveUp : {false, true}) {
        SCOPED_TRACE(giveUp ? "Esc" : "go on");
        std::vector<Stage> stages{{"bad.hex\r\r"}, {giveUp ? "\x1b" : "x"}};
        // Any key but Esc returns to the name prompt, so that pass needs one more Esc to end the
        // dialog.
        if (!giveUp) stages.push_back({"\x1b"});
        auto shots = RunStages(LoadDialog, stages);
        const Shot& s = shots[0];
        // The closing line end, the bell and one more line end put the prompt
        // two lines below the progress line.
        EXPECT_EQ(Line(s, 10), Padded(" Loading...Invalid file type"));
        EXPECT_EQ(Line(s, 11), Padded(""));
        EXPECT_EQ(Line(s, 12), Padded(" Strike any key..."));
        EXPECT_EQ(s.cursorX, Left + 18);
        EXPECT_EQ(s.cursorY, 12);
        EXPECT_EQ(s.bells, 2);
        if (!giveUp) {
            EXPECT_EQ(Line(shots[1], 10), Padded(" FILE NAME :"));
        }
        ExpectBoardUntouched();
        ExpectScreenBack();
    }
}

TEST_F(LoadDialogTest, BinaryVerifyDifferenceIsReportedBelowTheProgress)
{
    SimBoardOptions stuck;
    stuck.stuck = true;
    stuck.stuckFirst = 0x1000;
    // The image goes to 1000h, inside the stuck range, so what is read back differs from the 12h
    // 34h written.
    stuck.stuckLast = 0x10FF;
    ScratchDir other{"rxd"};
    // Destruction runs backwards: the board goes first, then the current directory is put back,
    // and only then does the scratch directory holding the board's file go.
    CurrentDir inOther{other.path};
    BoardOnLpt stuckBoard(other.path + "/board.ram", {.sim = stuck});
    settings.verify = 1;
    WriteFile("rom.bin", "\x12\x34");
    auto shots = RunStages(LoadDialog, {{"rom.bin\r1000\r"}, {"\x1b"}});
    EXPECT_EQ(Line(shots[0], 10), Padded(" Loading..."));
    EXPECT_EQ(Line(shots[0], 11), Padded(" Writing ROMUX error..."));
    EXPECT_EQ(Line(shots[0], 12), Padded(" FILE NAME :"));
    ExpectScreenBack();
}

// A PIC18 file's configuration bytes at 300000h wrap onto its reset vector:
// the load stops there, says so where it stopped, and the vector stays.
TEST_F(LoadDialogTest, AByteLandingOnAnotherStopsTheLoad)
{
    settings.fileType = IntelHex;
    // The second record sets the upper address half to 0030h, so the third line's data belongs at
    // 300000h. Only the low 18 address bits count on the board, and those are all 0, the place the
    // first line already filled.
    WriteFile("pic18.hex", ":04000000EF10F0000D\r\n:020000040030CA\r\n:0400000000221F1F9C\r\n:00000001FF\r\n");
    auto shots = RunStages(LoadDialog, {{"pic18.hex\r\r"}, {"x"}, {"\x1b"}});
    EXPECT_EQ(Line(shots[0], 10), Padded(" Loading...Address conflict in line 3"));
    EXPECT_EQ(Line(shots[0], 12), Padded(" Strike any key..."));
    // The length is given because the last byte is 0, where a plain literal would end.
    EXPECT_EQ(board.Bytes(0, 4), std::string("\xEF\x10\xF0\x00", 4)) << "the reset vector stays";
    ExpectScreenBack();

    // A binary file says it beside its progress text.
    settings.fileType = Binary;
    board.Set(0, std::string(0x2000, '\xFF'));
    // One byte more than the 40000h addresses there are: the last byte, at offset 40000h, comes
    // round to address 0. It differs from the rest so that an overwrite there would show.
    std::string wrapping(0x40001, '\x11');
    wrapping.back() = '\x22';
    WriteFile("wraps.bin", wrapping);
    EXPECT_EQ(LoadPlanIntoMemory(PlanOf("wraps.bin")).outcome.status, Status::AddressConflict);
    EXPECT_EQ(board.At(0), 0x11);
    // What landed above 1FFFFh is said as the command line says it, and
    // held for a key.
    shots = RunStages(LoadDialog, {{"wraps.bin\r\r"}, {"\x1b"}});
    // 20000h to 3FFFFh is 20000h = 131072 bytes. The message is longer than the 48 columns and
    // breaks in the middle of 1FFFFh.
    EXPECT_EQ(Line(shots[0], 10), Padded(" 131072 bytes landed at 20000h-3FFFFh, above 1FF"));
    EXPECT_EQ(Line(shots[0], 11), Padded("FFh where no EPROM reads"));
    EXPECT_EQ(Line(shots[0], 12), Padded(" Strike any key..."));
}

// The refusal stays beside the progress text to be read, the next prompt
// below it; nothing goes past the type.
TEST_F(LoadDialogTest, BinaryLargerThanTheBoardsEpromIsToldAndStays)
{
    BoardSetup setup;
    std::string error;
    ASSERT_TRUE(ParseBoardType("2764", setup, error)) << error;
    SetAttachedBoardSetup(1, setup);
    // A 2764 holds 2000h bytes, so this file is too large by exactly one.
    WriteFile("rom.bin", std::string(0x2001, '\x5A'));
    auto shots = RunStages(LoadDialog, {{"rom.bin\r\r"}, {"\x1b"}});
    EXPECT_EQ(Line(shots[0], 11), Padded(" Loading...  Larger than the EPROM"));
    EXPECT_EQ(Line(shots[0], 12), Padded(" FILE NAME :"));
    // The last byte that fits, at 1FFFh, was written, and 2000h is still erased: the part that
    // fits is loaded before the refusal.
    EXPECT_EQ(board.Bytes(0x1FFF, 2), "\x5A\xFF");
    ExpectScreenBack();
}

}  // namespace
