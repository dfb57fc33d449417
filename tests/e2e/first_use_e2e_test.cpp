// What a newcomer meets first: --help and --version, the progress of a load
// on a terminal, the line about bytes past 1FFFFh, and the menu program's
// word about the default board. The real binaries, on board files of their
// own; the terminal is a pseudo-terminal whose bytes the test reads.
#include "records.h"
#include "scratch.h"
#include "tmux_harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

// Runs the real programs as child processes and gathers exit status, standard output and standard
// error of a run in one value. The fixture gives each child a scratch folder and a fixed
// environment, and connects its output to a pipe or to a pseudo-terminal, because progress is
// expected on the one and must be absent from the other. Both runners read the output to its end,
// reap the child, then read the error file. Terminal bytes pass through Shown and Ascii, which
// leave the text visible on each row. The menu test drives a tmux session instead.
struct RunResult {
    int status = -1;
    std::string out;  // standard output: a pipe, or the terminal's bytes
    std::string err;
};

class FirstUse : public ::testing::Test {
protected:
    // The members below are initialised in this order, each from those before it: the folder, its
    // path, the board's path, then the environment that names both. Moving one up would make it
    // read a string not yet constructed.
    testkit::ScratchDir scratch{"romux-e2e-first"};
    std::string dir = scratch.path;
    std::string board = dir + "/board.ram";
    // The child's whole environment, not an addition to the caller's, so ROMUX_ variables set in
    // the developer's shell cannot change a result.
    std::vector<std::string> environment{"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm",
                                         "XDG_STATE_HOME=" + dir + "/state", "ROMUX_LPT1=sim:" + board,
                                         "ROMUX_LPT2=none", "ROMUX_LPT3=none", "ROMUX_DELAY_NS=0"};

    // In the child: the test folder, the environment, the program.
    [[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& arguments)
    {
        // These strings own the text that the pointers in args refer to, so pointers are taken
        // after the last insert, which could move them.
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args, env;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (std::string& e : environment) env.push_back(e.data());
        env.push_back(nullptr);
        // File names in the tests are relative to the scratch folder. Failures leave through
        // _exit, so the forked copy of the test program runs no exit handlers and flushes no
        // inherited output a second time.
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(program.c_str(), args.data(), env.data());
        _exit(127);
    }

    // Reaps the child. A death by signal becomes 128 plus its number, as shells report it: signal
    // 11 gives 139, which no test takes for a success or an ordinary refusal.
    static int ExitStatus(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Takes over the descriptor: reads until the end of the output and closes it.
    static std::string ReadAll(int fd)
    {
        std::string text;
        char chunk[4096];
        for (;;) {
            ssize_t got = read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // a pseudo-terminal ends with EIO once the program is gone
            text.append(chunk, static_cast<std::size_t>(got));
        }
        close(fd);
        return text;
    }

    // Standard output into a pipe, standard error into a file.
    RunResult Run(const std::vector<std::string>& arguments, const std::string& program = ROMUX_BIN)
    {
        const std::string errPath = dir + "/stderr";
        int out[2];
        // Made before the fork, so that both processes hold it.
        EXPECT_EQ(pipe(out), 0);
        pid_t pid = fork();
        if (pid == 0) {
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // An empty standard input, so a program that asks for a key gets end of file instead
            // of waiting.
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(out[1], 1);
            dup2(err, 2);
            Exec(program, arguments);
        }
        // The parent must drop its copy of the write end: while it is open, ReadAll would never
        // see the end of the pipe.
        close(out[1]);
        RunResult result;
        // Read before waiting. A child whose output fills the pipe blocks until someone reads it,
        // so waiting first could hang both.
        result.out = ReadAll(out[0]);
        result.status = ExitStatus(pid);
        result.err = testkit::FileText(errPath);
        return result;
    }

    // Standard output on an 80x25 pseudo-terminal; standard error to a file.
    RunResult RunOnTerminal(const std::vector<std::string>& arguments)
    {
        const std::string errPath = dir + "/stderr";
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        int master = -1;
        // forkpty makes the terminal the child's standard input, output and error, so just the
        // error needs redirecting afterwards.
        pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            Exec(ROMUX_BIN, arguments);
        }
        RunResult result;
        result.out = ReadAll(master);
        result.status = ExitStatus(pid);
        result.err = testkit::FileText(errPath);
        return result;
    }

    // Call it before Run, as the environment is handed over at the exec. The "=" in the prefix
    // keeps a longer name that begins the same way from being removed too.
    void Unset(const std::string& name)
    {
        std::erase_if(environment, [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; });
    }
};

// What a terminal shows after these bytes: UTF-8 characters, carriage
// return, line feed, backspace; bells and SGR sequences show nothing.
std::vector<std::u32string> Shown(const std::string& bytes)
{
    // The last row is the one being written. The column is kept apart from the row's length, so a
    // carriage return or backspaces let later characters overwrite earlier ones without erasing
    // the rest.
    std::vector<std::u32string> rows(1);
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(bytes[i]);
        std::u32string& row = rows.back();
        if (ch == '\033') {
            while (i < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[i]))) ++i;
        } else if (ch == '\r') {
            column = 0;
        } else if (ch == '\n') {
            // The column stays, as on a real terminal; the return to column 0 comes from the
            // carriage return the terminal driver puts before the line feed.
            rows.emplace_back();
        } else if (ch == '\b') {
            if (column > 0) --column;
        } else if (ch != '\a') {
            char32_t code = ch;
            if (ch >= 0xC0) {  // the banner's box characters: three bytes each
                const int more = ch >= 0xE0 ? 2 : 1;
                // Keeps the lead byte's payload bits, then adds six from each following byte: E2h
                // 94h 80h gives 2, then 94h, then 2500h, a horizontal box line.
                code = ch & (ch >= 0xE0 ? 0x0F : 0x1F);
                for (int k = 0; k < more && i + 1 < bytes.size(); ++k) code = (code << 6) | (bytes[++i] & 0x3F);
            }
            if (column >= row.size()) row.resize(column + 1, U' ');
            row[column++] = code;
        }
    }
    return rows;
}

// Characters beyond ASCII become '#', and trailing spaces go, so a note blanked out with spaces
// compares equal to one never written.
std::string Ascii(const std::u32string& row)
{
    std::string text;
    for (char32_t c : row) text += c < 0x80 ? static_cast<char>(c) : '#';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The record's address field has 16 bits, so the address must stay below 10000h.
std::string IntelRecord(uint32_t address, const std::string& data)
{
    return testkit::IntelLine(static_cast<uint16_t>(address), testkit::HexDigits(data));
}

// i * 13 alone repeats every 256 bytes; the second term shifts the pattern by one every 512, so
// byte 0 is 0 and byte 512 is 1.
std::string Bytes(std::size_t count)
{
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * 13 + (i >> 9));
    return bytes;
}

TEST_F(FirstUse, HelpAndVersionAloneNeedNoBoard)
{
    Unset("ROMUX_LPT1");  // the default board would be made in state/
    const struct {
        const char* program;
        const char* argument;
        std::string firstLine;
    } cases[] = {
        {ROMUX_BIN, "--version", "romux 1.1"},
        {ROMUXPP_BIN, "--version", "romuxpp 2.1"},
        {ROMUX_BIN, "--help", "Usage: romux FILE [OPTION]... [OFFSET]"},
        {ROMUXPP_BIN, "--help", "Usage: romuxpp FILE [OPTION]... [OFFSET]"},
    };
    for (const auto& c : cases) {
        RunResult r = Run({c.argument}, c.program);
        EXPECT_EQ(r.status, 0) << c.program << " " << c.argument;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.firstLine) << c.program << " " << c.argument;
        EXPECT_EQ(r.err, "") << c.program << " " << c.argument;
    }
    RunResult help = Run({"--help"});
    EXPECT_NE(help.out.find("\n  or:  romux -t [-1|-2|-3]\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\n  ROMUX_DELAY_NS "), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find('\033'), std::string::npos);
    EXPECT_EQ(Run({"--version"}).out, "romux 1.1\n");
    // Checked after all the runs above, so it covers both programs.
    EXPECT_FALSE(std::filesystem::exists(dir + "/state")) << "a board file was made";
}

// The two words are options when they stand alone; with a second argument the first is taken as
// FILE, and the scratch folder has no such file.
TEST_F(FirstUse, HelpWithMoreArgumentsIsAFileName)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help", "-v"}, std::vector<std::string>{"--version", "1000"}}) {
        RunResult r = Run(arguments);
        EXPECT_EQ(r.status, 1) << arguments[0];
        EXPECT_NE(r.out.find("\n File Not Found\n"), std::string::npos) << r.out;
    }
}

// The percentage shows beside " Loading..." while the file is read, and is
// blanked out before the outcome is written, leaving today's text.
TEST_F(FirstUse, ProgressOnATerminalIsGoneBeforeTheOutcome)
{
    std::string hex;
    for (uint32_t address = 0; address < 0x2000; address += 16) hex += IntelRecord(address, Bytes(16));
    testkit::WriteFile(dir + "/rom.bin", Bytes(0x10000));
    testkit::WriteFile(dir + "/rom.hex", hex + ":00000001FF\r\n");
    const struct {
        std::vector<std::string> arguments;
        std::string outcome;
    } cases[] = {
        {{"rom.bin", "-v"}, "  Complete"},
        {{"rom.hex", "-h", "-v"}, "  complete       "},
    };
    // In this C++ string \b is the backspace character itself, not the regex word boundary: a note
    // is a space, one to three digits, a percent sign and the backspaces that step back over it.
    const std::regex note(" [0-9]{1,3}%\b+");
    for (const auto& c : cases) {
        RunResult r = RunOnTerminal(c.arguments);
        EXPECT_EQ(r.status, 0) << c.arguments[0];
        EXPECT_TRUE(std::regex_search(r.out, note)) << c.arguments[0] << ": no percentage in " << r.out;

        // The outcome's spelling depends on the file type, so each case finds its own; what
        // precedes it is replayed to see the row at that moment.
        const std::size_t outcome = r.out.find(c.outcome);
        ASSERT_NE(outcome, std::string::npos) << c.arguments[0];
        std::vector<std::u32string> before = Shown(r.out.substr(0, outcome));
        EXPECT_EQ(Ascii(before.back()), " Loading...") << c.arguments[0];

        std::vector<std::u32string> after = Shown(r.out);
        ASSERT_GE(after.size(), 10u);
        // Ascii trims the row's trailing spaces, so the padding of the expected outcome is cut as
        // well.
        EXPECT_EQ(Ascii(after[8]), " Loading..." + c.outcome.substr(0, c.outcome.find_last_not_of(' ') + 1))
            << c.arguments[0];
        for (const auto& row : after) EXPECT_EQ(Ascii(row).find('%'), std::string::npos) << Ascii(row);
    }
}

TEST_F(FirstUse, BytesAboveTheLargestEpromAreToldOnStandardError)
{
    testkit::WriteFile(dir + "/rom.bin", Bytes(6));
    testkit::WriteFile(dir + "/big.bin", Bytes(200000));
    // Sixteen bytes from FFF8h, loaded at 10000h, cover 1FFF8h-20007h: eight on each side of the
    // limit.
    testkit::WriteFile(dir + "/rom.hex", IntelRecord(0xFFF8, Bytes(16)) + ":00000001FF\r\n");
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"rom.bin", "1fffa"}, ""},  // ends at 1FFFF
        {{"rom.bin", "1fffe"}, "romux: rom.bin: 4 bytes landed at 20000h-20003h, above 1FFFFh where no EPROM reads\n"},
        {{"rom.bin", "-o", "1ffff"}, "romux: rom.bin: 2 bytes landed at 20000h-20001h, above 1FFFFh where no EPROM reads\n"},
        // Past the link's 18 lines the bytes wrap onto the bottom.
        {{"big.bin", "20000"},
         "romux: big.bin: 68928 bytes wrapped round: file addresses 20000h-30D3Fh landed at 00000h-10D3Fh\n"
         "romux: big.bin: 131072 bytes landed at 20000h-3FFFFh, above 1FFFFh where no EPROM reads\n"},
        {{"rom.hex", "-h", "10000"}, "romux: rom.hex: 8 bytes landed at 20000h-20007h, above 1FFFFh where no EPROM reads\n"},
    };
    // Landing above the limit is a notice, not a failure: the status stays 0 and the usual outcome
    // is printed.
    for (const auto& c : cases) {
        RunResult r = Run(c.arguments);
        EXPECT_EQ(r.status, 0) << c.arguments[0] << " " << c.arguments.back();
        EXPECT_EQ(r.err, c.err) << c.arguments[0] << " " << c.arguments.back();
        EXPECT_NE(r.out.find(c.arguments[0] == "rom.hex" ? " Loading...  complete       \n\a\n" : " Loading...  Complete\a\n\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find_first_of("%\b\033"), std::string::npos) << "a pipe gets the progress: " << r.out;
    }
}

TEST_F(FirstUse, MenuProgramNamesTheDefaultBoardAndWaitsForEnter)
{
    // The message under test appears when no printer port is found, so a machine with one cannot
    // show it.
    if (access("/dev/parport0", F_OK) == 0) GTEST_SKIP() << "this machine has a printer port";
    e2e::SessionOptions options;
    options.environment = {{"ROMUX_LPT1", ""}, {"ROMUX_LPT2", "none"}, {"ROMUX_LPT3", "none"}};
    e2e::TmuxSession session({ROMUX_BIN}, options);
    e2e::Screen screen = session.WaitFor("Press Enter to continue...");
    // The line is longer than the screen is wide: it wraps onto row 2.
    EXPECT_EQ(screen.Row(1) + screen.Row(2), "romux: no printer port found; using the simulated board in " +
                                                 session.Directory() + "/state/romux/board.ram");
    // The menu must not be drawn yet, or it would cover the message before it is read.
    EXPECT_FALSE(screen.Contains("Quit")) << screen.Text();
    session.SendKey("Enter");
    // Waits for the menu to appear before looking for its other text, since the key is handled in
    // another process.
    screen = session.WaitFor("Quit");
    EXPECT_TRUE(screen.Contains("ASCII")) << screen.Text();
}

}  // namespace
