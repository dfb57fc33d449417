// SPDX-License-Identifier: GPL-2.0-or-later
#include "fixtures.h"
#include "other_user.h"

#include "tools/save_dialog.h"
#include "tools/file_dialog.h"
#include "screen/keys.h"
#include "platform/ports/trace.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <utility>

using namespace testkit;

namespace {

// The dialog's text window: screen columns 29 to 76, rows 10 to 12.
constexpr int Left = 29;
// Both ends are inclusive, so a line of the window is 76 - 29 + 1 = 48 characters.
constexpr int Right = 76;
constexpr int EntryX = 48;   // window column 20

std::string Line(const Shot& shot, int row) { return shot.Text(row, Left, Right); }
// Fills a text to the window's 48 columns, so that a comparison also catches leftovers to the
// right of it. The text must not be longer than 48: the unsigned subtraction would wrap to a huge
// count.
std::string Padded(const std::string& text) { return text + std::string(48 - text.size(), ' '); }
std::string Lines(const Shot& shot) { return Line(shot, 10) + "|" + Line(shot, 11) + "|" + Line(shot, 12); }

// The dialog upper-cases names; a new file is found whatever case it got.
std::string FoundCaseless(const std::string& dir, const std::string& name)
{
    // Only the directory entry is lowered, so the name passed in must already be lower case. With
    // several matches the first one the iterator yields is returned, and that order is
    // unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string found = entry.path().filename().string();
        std::string lower = found;
        // tolower is undefined for negative values, which a plain char can hold, hence the cast.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower == name) return dir + "/" + found;
    }
    // An empty path means there is no match; Saved turns it into "<no file>".
    return {};
}

// Fixture for runs of the dialog on a board filled with a pattern. A test types keys in stages,
// looks at the shot taken after each stage, then compares the file found in the test's directory
// with the board's own bytes and checks that the screen under the box is back.
class SaveDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        board.FillPattern();
    }

    void ExpectScreenBack() const { EXPECT_EQ(Screen(), under) << "the screen under the box was not put back"; }
    std::string Saved(const std::string& name = "out.bin") const
    {
        // A missing file gives a text of its own, so it cannot pass for an empty file and shows up
        // readably in a failed comparison.
        std::string path = FoundCaseless(dir.path, name);
        return path.empty() ? "<no file>" : FileText(path);
    }
    size_t FilesInDir() const
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++n;
        return n;
    }
};

TEST_F(SaveDialogTest, BoxLabelsAndColoursAsLaidOut)
{
    // Each stage gives one shot: the empty first stage shows the box before any key, the second a
    // half-typed start, the third the file name prompt after both addresses. The last stage only
    // leaves the dialog.
    auto shots = RunStages(SaveDialog, {{""}, {"12"}, {"\r1FF\r"}, {"\x1b"}});
    const Shot& s = shots[0];
    EXPECT_EQ(s.Text(9, 46, 60), " SAVE to FILE  ");
    EXPECT_EQ(s.Attr(46, 9), 0x3E);
    EXPECT_EQ(s.Attr(60, 9), 0x3E);
    // The frame lies one cell outside the text window, in columns 28 and 77 and rows 9 and 13. The
    // title ends at column 60, so the frame goes on at 61.
    EXPECT_EQ(static_cast<uint8_t>(s.Char(61, 9)), 0xCD);
    EXPECT_EQ(static_cast<uint8_t>(s.Char(28, 9)), 0xC9);
    EXPECT_EQ(static_cast<uint8_t>(s.Char(77, 13)), 0xBC);
    // The high four bits of an attribute are the background colour; column 78 is the first one to
    // the right of the frame.
    EXPECT_EQ(s.Attr(78, 12) >> 4, 0) << "shadow";
    EXPECT_EQ(Line(s, 10), Padded(" Start Address : "));
    EXPECT_EQ(Line(s, 11), Padded(" End Address   : "));
    EXPECT_EQ(s.Attr(Left, 10), 0x7B);
    EXPECT_EQ(s.Attr(Left, 11), 0x7B);
    EXPECT_EQ(s.cursorX, EntryX);
    EXPECT_EQ(s.cursorY, 10);
    EXPECT_EQ(shots[1].Text(10, EntryX, EntryX + 1), "12");
    EXPECT_EQ(shots[1].Attr(EntryX, 10), 0x7F) << "entries are white";
    // The label takes 17 characters and two blanks follow, so the entry starts at 29 + 19 = 48,
    // which is EntryX.
    EXPECT_EQ(Line(shots[2], 11), Padded(" End Address   :   1FF"));
    EXPECT_EQ(Line(shots[2], 12), Padded(" FILE NAME : "));
    EXPECT_EQ(shots[2].Attr(Left, 12), 0x7E);
    // The label " FILE NAME : " is 13 characters long and the cursor waits directly behind it, at
    // column 42.
    EXPECT_EQ(shots[2].cursorX, Left + 13);
    EXPECT_EQ(shots[2].cursorY, 12);
    ExpectScreenBack();
}

TEST_F(SaveDialogTest, LeavesWithoutTouchingAFile)
{
    // The keys leave the dialog at successive points: at the start address, the end address, the
    // file name, with an empty file name, and with a name typed but not entered.
    for (const char* keys : {"\x1b", "0\r\x1b", "0\r1FF\r\x1b", "0\r1FF\r\r", "0\r1FF\rout\x1b"}) {
        SCOPED_TRACE(keys);
        RunStages(SaveDialog, {{keys}});
        EXPECT_EQ(FilesInDir(), 1u) << "only the board file";
        ExpectScreenBack();
    }
}

// The addresses as typed, in hexadecimal, beside the first board address and the byte count
// expected in the file. As the end is included, the count is end - start + 1: 0 to 200 gives
// 0x201.
struct RangeCase {
    const char* start;
    const char* end;
    int32_t from;
    size_t size;
};

TEST_F(SaveDialogTest, SavesTheInclusiveRangeAsPlainBytes)
{
    // Two empty entries count as 0 and 0, which saves one byte. An end of FFFFF after 1FF00 gives
    // only 0x100 bytes, up to 1FFFF.
    const RangeCase cases[] = {
        {"", "", 0, 1},
        {"0", "1FF", 0, 0x200},
        {"0", "200", 0, 0x201},
        {"100", "1FF", 0x100, 0x100},
        {"1FC00", "1FFFF", 0x1FC00, 0x400},
        {"5", "5", 5, 1},
        {"1FF00", "FFFFF", 0x1FF00, 0x100},   // the end is held at the top of memory
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.start) + "-" + c.end);
        // A file left by the previous case would bring up the overwrite question, which these keys
        // do not answer.
        if (std::string old = FoundCaseless(dir.path, "out.bin"); !old.empty()) std::filesystem::remove(old);
        RunStages(SaveDialog, {{std::string(c.start) + "\r" + c.end + "\rout.bin\r"}});
        EXPECT_EQ(Saved(), board.Bytes(c.from, c.size));
        ExpectScreenBack();
    }
}

// The board read through a wrapper that notes the file's size at every port
// read: the file may grow only between blocks.
struct GrowthWatch {
    // The real board's context. The wrapper is attached with a null context, so its functions
    // ignore their first argument and go through this one.
    void* board = nullptr;
    // A set, because thousands of reads see the same few sizes and only the distinct ones matter.
    std::set<long> sizes;
};
GrowthWatch growth;

uint8_t ReadNotingSize(void*, int reg)
{
    struct stat info {};
    // The name is relative, so the test's directory must be the current one. While the file does
    // not exist yet nothing is noted.
    if (stat("out.bin", &info) == 0) growth.sizes.insert(static_cast<long>(info.st_size));
    return simBoardBackend.read(growth.board, reg);
}
void WriteThrough(void*, int reg, uint8_t value) { simBoardBackend.write(growth.board, reg, value); }
void CloseThrough(void*) { simBoardBackend.close(growth.board); }
const PortBackend growthBackend{"growth watch", WriteThrough, ReadNotingSize, CloseThrough};

TEST_F(SaveDialogTest, WritesTheFileInBlocksOf512)
{
    // Must be set before the wrapper is attached, since any access to the port goes to this board.
    growth.board = board.Context();
    AttachPort(1, 0x378, &growthBackend, nullptr);
    // Sizes are noted only during reads, so the final size is missing from each set. An end of 1FF
    // is 512 bytes, all read while the file is empty; 200 is 513 bytes, and the last is read once
    // the first block is out. For 400, or 1025 bytes, the last read sees 1024.
    const std::pair<const char*, std::set<long>> cases[] = {
        {"1FF", {0}}, {"200", {0, 512}}, {"3FF", {0, 512}}, {"400", {0, 512, 1024}}};
    for (const auto& [end, sizes] : cases) {
        SCOPED_TRACE(end);
        std::filesystem::remove("out.bin");
        growth.sizes.clear();
        RunStages(SaveDialog, {{std::string("0\r") + end + "\rout.bin\r"}});
        EXPECT_EQ(growth.sizes, sizes);
        // The typed end is hexadecimal and included, hence base 16 and the added one.
        EXPECT_EQ(Saved(), board.Bytes(0, static_cast<size_t>(std::stol(end, nullptr, 16) + 1)));
    }
}

TEST_F(SaveDialogTest, RangeTheWrongWayRoundIsRefused)
{
    // Esc at the range error closes the dialog; an ordinary key and an extended key both go back
    // to an emptied form.
    for (const std::string& answer : {std::string("\x1b"), std::string("x"), ExtendedKey(ScanDown)}) {
        const bool closes = answer == "\x1b";
        SCOPED_TRACE(closes ? "Esc" : "another key");
        std::vector<Stage> stages{{"200\r100\r"}, {answer}};
        // After any other key the dialog is still open, so one more Esc is needed to end the run.
        if (!closes) stages.push_back({"\x1b"});
        auto shots = RunStages(SaveDialog, stages);
        EXPECT_EQ(Line(shots[0], 12), Padded(" Range error press any key..."));
        EXPECT_EQ(shots[0].bells, 3);
        if (!closes) {
            EXPECT_EQ(Line(shots[1], 10), Padded(" Start Address : "));
            EXPECT_EQ(Line(shots[1], 11), Padded(" End Address   : "));
            EXPECT_EQ(Line(shots[1], 12), Padded(""));
            EXPECT_EQ(shots[1].cursorX, EntryX);
            EXPECT_EQ(shots[1].cursorY, 10);
        }
        EXPECT_EQ(FilesInDir(), 1u);
        ExpectScreenBack();
    }
}

TEST_F(SaveDialogTest, OverwriteQuestionShowsKeysAndRefusesOthers)
{
    WriteFile("out.bin", "old");
    std::string duringQuestion;
    // Stage by stage: the question appears, then x, Enter, Up and Esc are refused, and n ends it.
    // The function beside x reads the file while the question is still open.
    auto shots = RunStages(SaveDialog, {
                                           {"0\r1FF\rout.bin\r"},
                                           {"x", [&] { duringQuestion = FileText("out.bin"); }},
                                           {"\r"},
                                           {ExtendedKey(ScanUp)},
                                           {"\x1b"},
                                           {"n"},
                                       });
    const std::string question = " \"OUT.BIN is exist Over write Y/N :";
    EXPECT_EQ(Line(shots[0], 10), Padded(question));
    EXPECT_EQ(shots[0].Attr(Left, 10), 0x7E);
    // The question is 35 characters long, so the answer's cell is column 29 + 35 = 64.
    const int answerX = Left + static_cast<int>(question.size());
    EXPECT_EQ(shots[0].cursorX, answerX);
    // Bells are counted per stage, not added up. Enter is refused silently and leaves the X in
    // place, while Esc is shown as its own character and rings.
    const std::pair<char, int> shown[] = {{'X', 1}, {'X', 0}, {'X', 1}, {'\x1b', 1}};   // after x, Enter, Up, Esc
    // shots[0] is the bare question, so the shot after key i is shots[i + 1].
    for (size_t i = 0; i < std::size(shown); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shots[i + 1].Char(answerX, 10), shown[i].first);
        EXPECT_EQ(shots[i + 1].bells, shown[i].second);
        EXPECT_EQ(shots[i + 1].cursorX, answerX);
    }
    EXPECT_EQ(duringQuestion, "old") << "truncated before the answer";
    EXPECT_EQ(Saved(), "old");
    ExpectScreenBack();
}

TEST_F(SaveDialogTest, OverwriteAnswerDecides)
{
    for (const char* answer : {"n", "N", "y", "Y"}) {
        SCOPED_TRACE(answer);
        WriteFile("out.bin", "old");
        RunStages(SaveDialog, {{std::string("100\r1FF\rout.bin\r") + answer}});
        const bool yes = std::toupper(static_cast<unsigned char>(answer[0])) == 'Y';
        EXPECT_EQ(Saved(), yes ? board.Bytes(0x100, 0x100) : "old");
        ExpectScreenBack();
    }
}

TEST_F(SaveDialogTest, NewFileKeepsTheTypedSpellingAndAnExistingOneIsReplaced)
{
    RunStages(SaveDialog, {{"0\r3\rRom.bin\r"}});
    EXPECT_TRUE(std::filesystem::exists(dir.path + "/Rom.bin"));
    EXPECT_EQ(FileText(dir.path + "/Rom.bin"), board.Bytes(0, 4));

    // The different spelling still finds Rom.bin, so the question comes up and y answers it.
    // Another range is used so that the new content can be told from the first save.
    RunStages(SaveDialog, {{"10\r13\rrom.BIN\ry"}});
    EXPECT_EQ(FilesInDir(), 2u) << "the board file and Rom.bin, no second copy";
    EXPECT_EQ(FileText(dir.path + "/Rom.bin"), board.Bytes(0x10, 4));
}

TEST_F(SaveDialogTest, AnExactNameWinsOverOneThatDiffersInCase)
{
    // Both files match the typed name when case is ignored, so only a preference for the exact
    // spelling picks the right one. Saving to each in turn shows that the choice does not depend
    // on directory order.
    WriteFile("rom.bin", "lower");
    WriteFile("ROM.BIN", "upper");
    RunStages(SaveDialog, {{"0\r3\rrom.bin\ry"}});
    EXPECT_EQ(FileText(dir.path + "/rom.bin"), board.Bytes(0, 4));
    EXPECT_EQ(FileText(dir.path + "/ROM.BIN"), "upper");
    RunStages(SaveDialog, {{"10\r13\rROM.BIN\ry"}});
    EXPECT_EQ(FileText(dir.path + "/ROM.BIN"), board.Bytes(0x10, 4));
    // Still the bytes of the first save: the second one went to the other file only.
    EXPECT_EQ(FileText(dir.path + "/rom.bin"), board.Bytes(0, 4));
}

// A saved image is an ordinary file of the user's: the umask decides who may
// read it, and a file replaced keeps the mode it had.
TEST_F(SaveDialogTest, FileModeComesFromTheUmask)
{
    struct Case {
        mode_t umask;
        mode_t existing;  // 0: no file yet
        const char* keys;
        mode_t mode;
    } cases[] = {
        {022, 0, "0\r3\rout.bin\r", 0644},
        {002, 0, "0\r3\rout.bin\r", 0664},
        {022, 0600, "0\r3\rout.bin\ry", 0600},
    };
    for (const Case& c : cases) {
        char name[40];
        std::snprintf(name, sizeof name, "umask %03o, %s", static_cast<unsigned>(c.umask),
                      c.existing ? "replacing a file" : "new file");
        SCOPED_TRACE(name);
        std::filesystem::remove("out.bin");
        if (c.existing) {
            WriteFile("out.bin", "old");
            // The mode is set explicitly because the one WriteFile leaves would depend on the
            // umask in force.
            chmod("out.bin", c.existing);
        }
        // The umask belongs to the whole process, so it is put back straight after the run, before
        // any check can leave the test.
        const mode_t previous = umask(c.umask);
        RunStages(SaveDialog, {{c.keys}});
        umask(previous);
        struct stat info {};
        ASSERT_EQ(stat(FoundCaseless(dir.path, "out.bin").c_str(), &info), 0);
        // The mask drops the file type bits, which st_mode also holds.
        EXPECT_EQ(info.st_mode & 07777, c.mode) << "mode " << std::oct << (info.st_mode & 07777);
        EXPECT_EQ(Saved(), board.Bytes(0, 4));
    }
}

TEST_F(SaveDialogTest, DriveNotReadyAsksAndTriesAgain)
{
    for (bool giveUp : {false, true}) {
        SCOPED_TRACE(giveUp ? "Esc" : "retry");
        // Linux refuses to open a socket file with ENXIO, which stands in for a drive that is not
        // ready. The dialog reports it without asking the overwrite question first, so no y is
        // typed.
        ASSERT_TRUE(MakeSocketFile("out.bin"));
        std::vector<Stage> stages{{"0\r1FF\rout.bin\r"}};
        if (giveUp)
            stages.push_back({"\x1b"});
        else
            stages.push_back({"x", [] { std::filesystem::remove("out.bin"); }});
        auto shots = RunStages(SaveDialog, stages);
        EXPECT_EQ(Line(shots[0], 10), Padded(" Drive Not Read"));
        EXPECT_EQ(Line(shots[0], 11), Padded(" Stricke any key when ready..."));
        if (!giveUp) {
            EXPECT_EQ(Saved(), board.Bytes(0, 0x200));
        }
        ExpectScreenBack();
        std::filesystem::remove("out.bin");
        // The retry may have created the file under another spelling, and the next round needs the
        // name free for its socket.
        if (std::string made = FoundCaseless(dir.path, "out.bin"); !made.empty()) std::filesystem::remove(made);
    }
}

TEST_F(SaveDialogTest, MissingDirectoryIsReportedAndLetsTheUserOut)
{
    // The overwrite question comes up although the directory does not exist; the missing path is
    // reported only after y. A key then leads back to the question, where n leaves.
    auto shots = RunStages(SaveDialog, {{"0\r1FF\rnodir/out.bin\r"}, {"y"}, {"x"}, {"n"}});
    EXPECT_EQ(Line(shots[0], 10), Padded(" \"NODIR/OUT.BIN is exist Over write Y/N :"));
    EXPECT_EQ(Line(shots[1], 10), Padded(" Path Not Found"));
    EXPECT_EQ(Line(shots[1], 11), Padded(" Strike any key..."));
    EXPECT_EQ(Line(shots[2], 10), Padded(" \"NODIR/OUT.BIN is exist Over write Y/N :")) << "asked again";
    EXPECT_EQ(FilesInDir(), 1u);
    ExpectScreenBack();

    // Esc at the path report leaves at once, without going back to the question.
    RunStages(SaveDialog, {{"0\r1FF\rnodir/out.bin\ry"}, {"\x1b"}});
    EXPECT_EQ(FilesInDir(), 1u);
    ExpectScreenBack();
}

// The board's RAM and the trace are the program's own files: a save under
// any of their names, spellings or links is refused before anything is
// opened for writing.
TEST_F(SaveDialogTest, BoardFileAndTraceAreNeverWritten)
{
    const std::string boardBytes = FileText(dir.path + "/board.ram");
    // A hard link has a name of its own but the same inode, and a symbolic link only resolves to
    // the file, so comparing names alone would miss both.
    std::filesystem::create_hard_link(dir.path + "/board.ram", dir.path + "/copy.ram");
    std::filesystem::create_symlink(dir.path + "/board.ram", dir.path + "/alias.ram");
    std::string error;
    ASSERT_TRUE(OpenTrace((dir.path + "/trace.txt").c_str(), error)) << error;
    for (const char* name : {"board.ram", "BOARD.RAM", "copy.ram", "alias.ram", "./Board.Ram", "trace.txt"}) {
        SCOPED_TRACE(name);
        // One key after the refusal ends the dialog. This differs from the read-only directory
        // below, where a key tries again.
        auto shots = RunStages(SaveDialog, {{std::string("0\r1FF\r") + name + "\r"}, {"x"}});
        EXPECT_EQ(Line(shots[0], 10), Padded(" File Access Denied"));
        EXPECT_EQ(Line(shots[0], 11), Padded(" Strike any key..."));
        ExpectScreenBack();
        EXPECT_EQ(FileText(dir.path + "/board.ram"), boardBytes) << "the board file changed";
    }
    CloseTrace();
    EXPECT_EQ(std::filesystem::file_size(dir.path + "/trace.txt"), FileText(dir.path + "/trace.txt").size());
    EXPECT_EQ(FileText(dir.path + "/trace.txt").find("Strike"), std::string::npos);
    // The same name was refused while the trace was open. Now it gets the normal overwrite
    // question, answered with y.
    RunStages(SaveDialog, {{"0\r1FF\rtrace.txt\ry"}});
    EXPECT_EQ(Saved("trace.txt"), board.Bytes(0, 0x200)) << "a closed trace is an ordinary file";
}

TEST_F(SaveDialogTest, FullDiskReportsTheWriteError)
{
    // /dev/full can be opened but fails each write with ENOSPC, so the error comes from writing
    // and not from opening. As the device exists, the question has to be answered first.
    auto shots = RunStages(SaveDialog, {{"0\r3FF\r/dev/full\r"}, {"y"}, {"x"}});
    EXPECT_EQ(Line(shots[0], 10), Padded(" \"/DEV/FULL is exist Over write Y/N :"));
    EXPECT_EQ(Line(shots[1], 10), Padded(" Writing.../DEV/FULL"));
    EXPECT_EQ(Line(shots[1], 11), Padded("  Write Error or Disk Full"));
    EXPECT_EQ(Line(shots[1], 12), Padded("  Strike any key..."));
    // The message starts with two blanks, so its first letter is at Left + 2.
    EXPECT_EQ(shots[1].Attr(Left + 2, 11), 0x7E);
    EXPECT_EQ(shots[1].bells, 1);
    ExpectScreenBack();
}

// A file size limit makes the second block a short write: the file keeps
// exactly what went out before it.
TEST_F(SaveDialogTest, ShortWriteKeepsWhatWasWritten)
{
    // Lies inside the second block of 512: the first goes out whole, and 188 bytes of the second
    // still fit.
    constexpr rlim_t Limit = 700;
    // Run in a child because the limit applies to the whole process and an unprivileged one cannot
    // raise its hard limit again.
    std::string report = InChild([&] {
        // By default SIGXFSZ kills the process; ignored, it lets the write come back short or fail
        // so the dialog can report it.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{Limit, Limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        auto shots = RunStages(SaveDialog, {{"0\r3FF\rout.bin\r"}, {"x"}});
        // The child's screen is not visible to the parent, so it is handed back as text and
        // compared there. The file is on disk and can be checked directly.
        return Lines(shots[0]);
    });
    EXPECT_EQ(report, Padded(" Writing...OUT.BIN") + "|" + Padded("  Write Error or Disk Full") + "|" +
                          Padded("  Strike any key..."));
    EXPECT_EQ(Saved(), board.Bytes(0, Limit));
}

// Root ignores file modes: as root, the dialog runs as nobody in a child.
std::string Unprivileged(const std::function<std::string()>& body)
{
    return InChild([&] {
        // Privileges are dropped before the body runs. If that fails, the text returned matches no
        // expected screen, so the test fails instead of passing as root.
        if (!testkit::BecomeUnprivileged()) return std::string("cannot become nobody");
        return body();
    });
}

TEST_F(SaveDialogTest, ReadOnlyDirectoryIsReportedAndLetsTheUserOut)
{
    std::filesystem::create_directory("locked");
    // Must be written before the directory and the file lose their write permission.
    WriteFile("locked/old.bin", "old");
    // The unprivileged user has to be able to pass through the test's directory to reach "locked".
    chmod(dir.path.c_str(), 0755);
    chmod("locked", 0555);
    chmod("locked/old.bin", 0444);

    std::string newFile = Unprivileged([] {
        // A new file is refused without a question. The key x tries again and gets the same
        // report, and Esc then leaves.
        auto shots = RunStages(SaveDialog, {{"0\r1FF\rlocked/new.bin\r"}, {"x"}, {"\x1b"}});
        return Lines(shots[0]) + "\n" + Lines(shots[1]);
    });
    const std::string denied = Padded(" File Access Denied") + "|" + Padded(" Strike any key...") + "|" + Padded("");
    EXPECT_EQ(newFile, denied + "\n" + denied);

    std::string oldFile = Unprivileged([] {
        // For an existing file y leads to the refusal, x back to the question, and n out of the
        // dialog.
        auto shots = RunStages(SaveDialog, {{"0\r1FF\rlocked/old.bin\r"}, {"y"}, {"x"}, {"n"}});
        return Lines(shots[0]) + "\n" + Lines(shots[1]) + "\n" + Lines(shots[2]);
    });
    const std::string question = Padded(" \"LOCKED/OLD.BIN is exist Over write Y/N :") + "|" + Padded("") + "|" + Padded("");
    EXPECT_EQ(oldFile, question + "\n" + denied + "\n" + question);
    EXPECT_EQ(FileText("locked/old.bin"), "old");
    EXPECT_FALSE(std::filesystem::exists("locked/new.bin"));
    EXPECT_FALSE(std::filesystem::exists("locked/NEW.BIN"));
    // Files can be removed from the directory again only once it is writable.
    chmod("locked", 0755);
}

// A write-protected disk: a read-only tmpfs in the child's own mount
// namespace, made writable while the dialog waits for the key.
std::string OnReadOnlyDisk(const std::string& setup, const std::function<std::string()>& body)
{
    return InChild([&] {
        // The mounts are made private first: on a system where / is shared, the tmpfs would
        // otherwise spread to the parent's namespace. Without the right to do this, the child
        // reports a skip instead of a failure.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("SKIP no mount namespace");
        std::filesystem::create_directory("disk");
        if (mount("tmpfs", "disk", "tmpfs", 0, "size=1m") != 0) return std::string("SKIP no tmpfs");
        // The old file has to be in place before the remount below makes the disk read-only; an
        // empty setup means no file.
        if (!setup.empty()) WriteFile("disk/out.bin", setup);
        if (mount("tmpfs", "disk", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::string("SKIP no read-only remount");
        return body();
    });
}

// A remount without MS_RDONLY clears that flag and keeps the files.
void MakeDiskWritable() { mount("tmpfs", "disk", nullptr, MS_REMOUNT, nullptr); }

TEST_F(SaveDialogTest, WriteProtectedDiskWaitsUntilItIsWritable)
{
    std::string report = OnReadOnlyDisk("", [&] {
        auto shots = RunStages(SaveDialog, {{"100\r1FF\rdisk/out.bin\r"}, {"x", MakeDiskWritable}});
        // Read inside the child, because the tmpfs exists only in its mount namespace.
        std::string saved = FileText(FoundCaseless("disk", "out.bin"));
        return Lines(shots[0]) + "\n" + (saved == board.Bytes(0x100, 0x100) ? "saved" : "wrong file");
    });
    if (testkit::ChildSkipped(report)) GTEST_SKIP() << testkit::ChildSkipReason(report);
    EXPECT_EQ(report,
              Padded(" Disk Is Write Protected") + "|" + Padded(" Strike any key when ready...") + "|" + Padded("") +
                  "\nsaved");
}

// The file is there but cannot be opened for writing: the user is asked
// before it is replaced, even once the disk has been made writable.
TEST_F(SaveDialogTest, WriteProtectedFileIsNotReplacedWithoutAsking)
{
    std::string report = OnReadOnlyDisk("old", [&] {
        // The y given before the write-protect report still holds: once the disk is writable, x
        // retries and saves without a second question.
        auto shots = RunStages(SaveDialog, {{"100\r1FF\rdisk/out.bin\r"}, {"y"}, {"x", MakeDiskWritable}});
        std::string saved = FileText("disk/out.bin");
        return Lines(shots[0]) + "\n" + Lines(shots[1]) + "\n" +
               (saved == board.Bytes(0x100, 0x100) ? "saved" : "wrong file");
    });
    if (testkit::ChildSkipped(report)) GTEST_SKIP() << testkit::ChildSkipReason(report);
    EXPECT_EQ(report, Padded(" \"DISK/OUT.BIN is exist Over write Y/N :") + "|" + Padded("") + "|" + Padded("") + "\n" +
                          Padded(" Disk Is Write Protected") + "|" + Padded(" Strike any key when ready...") + "|" +
                          Padded("") + "\nsaved");

    std::string refused = OnReadOnlyDisk("old", [&] {
        // The disk becomes writable while the question is open, so only the n protects the file.
        RunStages(SaveDialog, {{"100\r1FF\rdisk/out.bin\r"}, {"n", MakeDiskWritable}});
        return FileText("disk/out.bin");
    });
    if (testkit::ChildSkipped(refused)) GTEST_SKIP() << testkit::ChildSkipReason(refused);
    EXPECT_EQ(refused, "old");
}

TEST(ChooseKeyTest, EscCountsOnlyWhenAllowed)
{
    PrepareScreen();
    // With the window covering the whole 80 by 25 screen, position 1, 1 is the first cell of video
    // memory, which is the one checked below.
    SetWindow(1, 1, 80, 25);
    struct Case {
        std::string allowed;
        std::string keys;
        char answer;
        char shown;
    };
    // Esc is returned only if it is in the allowed set. In the second case it is passed over and
    // the y behind it is taken, returned and shown in upper case; Enter is passed over likewise in
    // the third.
    const Case cases[] = {
        {"\x1bNY", "\x1b", '\x1b', 'a'},   // nothing shown: the cell keeps what was there
        {"NY", "\x1by", 'Y', 'Y'},
        {"AB", "\rb", 'B', 'B'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // A cell holds the character in its low byte and the colours in its high byte. The
        // lower-case a is a marker that no accepted letter would leave, since those are shown in
        // upper case.
        VideoMemory(ColourSegment)[0] = 0x1E00 | 'a';
        HeadlessKeys(c.keys);
        char answer = 0;
        ChooseKey(answer, c.allowed, 1, 1);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(static_cast<char>(VideoMemory(ColourSegment)[0] & 0xFF), c.shown);
        // Refused keys must be consumed too, not left for the next reader.
        EXPECT_EQ(HeadlessKeysLeft(), 0u);
    }
}

}  // namespace
