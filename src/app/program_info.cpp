// SPDX-License-Identifier: GPL-2.0-or-later
// The GNU-style --help and --version texts. They go to standard output as
// plain text and need neither the console nor a port, so start-up prints
// them before the platform claims anything.
#include "app/program_info.h"

#include "platform/messages.h"
#include "state/product.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Each occurrence in HelpLines is replaced and there is no way to escape it, so a help line that
// needs a literal '@' would call for another mark here. The ROMUX_ variables and the romux paths
// in the text are spelled out and do not follow the name.
constexpr char NameMark = '@';  // stands for the program's name in the lines below

// Kept in step with doc/romux.1.in: the usage of the command line, the
// additions, and the variables the platform reads.
constexpr const char* HelpLines[] = {
    "Usage: @ FILE [OPTION]... [OFFSET]",
    "  or:  @",
    "  or:  @ -?",
    "  or:  @ -t [-1|-2|-3]",
    "  or:  @ -a [-1|-2|-3]",
    "  or:  @ -x [MS] [-1|-2|-3]",
    "  or:  @ -r FILE [START] [END] [OPTION]...",
    "Load a ROM image (binary, Intel hex, Motorola S-records or ELF) into an",
    "EPROM emulator (2764 to 27010) on a printer port, or read the emulator",
    "back into a file; with no argument, run the full-screen menu program.",
    "",
    "Options after FILE (only the letter after '-' counts, in either case;",
    "an offset has at most 5 hex digits besides leading zeros):",
    "  -b          FILE is a binary image (the default, unless FILE reads",
    "              wholly as ELF, Intel hex or S-records: then that type)",
    "  -h          FILE is Intel hex",
    "  -s          FILE is Motorola S-records (S19, S28, S37)",
    "  -f          FILE is ELF: each loaded segment at its load address",
    "  -e          binary: only the bytes at even file positions",
    "  -o          binary: only the bytes at odd file positions",
    "  -v          verify: read every byte back and compare",
    "  -1, -2, -3  printer port LPT1 (the default), LPT2, LPT3",
    "  -d          delta load: write only the bytes that the known contents",
    "              of the board say differ",
    "  -w          watch FILE and reload it (as a delta) on every change,",
    "              until Ctrl+C",
    "  -m          print the 1 KB block map of what the load wrote",
    "  -c          compare the board with the image; write nothing",
    "  -k          print the 16-bit sum and CRC-32 of the smallest EPROM range",
    "              that holds the image (or of the board's type=)",
    "  -p          pair load: even bytes to the port named, odd bytes to the",
    "              next port, both at once",
    "  -z          zero the base: the lowest address the file holds goes to",
    "              OFFSET (a pair rounds it down to even)",
    "  OFFSET      hexadecimal load offset (1F00, 0x1F00, 1F00h or $1F00):",
    "              the start address of a binary file, added to the record",
    "              addresses of a hex file",
    "",
    "As the first argument:",
    "  -?          the usage text and the EPROM type diagrams",
    "  -t          test the address and data lines of the board",
    "  -a          calibrate the settle delay (overwrites the board)",
    "  -x [MS]     hold the target in reset for MS milliseconds (default 100),",
    "              then let it run; the port needs reset=Dn:L",
    "  -r          read board addresses START (default 0) to END (default",
    "              1FFFF or the end of the board's type=, at most 3FFFF)",
    "              into FILE, binary or with -h or -s as Intel hex or",
    "              S-records; -p reads a pair into the 16-bit image, -v",
    "              reads every byte twice and stops at one that reads back",
    "              different; FILE - is standard output; 3FF00-3FF07 holds",
    "              the program's tag of the board",
    "As the only argument:",
    "      --help     display this help and exit",
    "      --version  output version information and exit",
    "",
    "Environment:",
    "  ROMUX_LPT1, ROMUX_LPT2, ROMUX_LPT3",
    "                  what is attached as that port: /dev/parportN, io:0x378,",
    "                  sim:PATH[,OPTION]... (a simulated board), none; any",
    "                  but none may add ,reset=Dn:L: the target's reset is",
    "                  wired to data line Dn (D2 to D7), whose level L (0 or 1)",
    "                  holds it in reset while a load changes its ROM;",
    "                  ,type=TYPE (2764, 27128, 27256, 27512, 27010, also",
    "                  27C256: the EPROM the board stands in for); and",
    "                  ,swap=LINE:LINE for each pair of lines the wiring to",
    "                  the target exchanges (swap=A0:A1, swap=D0:D7)",
    "  ROMUX_TRACE     a file to which every port access is appended",
    "  ROMUX_DELAY_NS  one settle-delay unit in nanoseconds (default 500)",
    "  XDG_STATE_HOME  the state folder is $XDG_STATE_HOME/romux, or else",
    "                  ~/.local/state/romux: board.ram, the simulated board used",
    "                  when the machine has no printer port, and known-*.rec,",
    "                  a record of what each board holds",
    "",
    "Exit status: 0 when the image was loaded in full (with -r: the range was",
    "read and written in full), 1 when it was not; 0 for the menu program,",
    "the usage text, --help and --version.",
    "",
    "Full documentation: man @",
};

// Compared whole and with case, so "--Help" or "--help=x" does not match.
constexpr std::string_view HelpArgument = "--help";
constexpr std::string_view VersionArgument = "--version";

// Builds the whole line first and hands it to stdout in one call. The result of that call is not
// looked at: a failed write sets the stream's error flag, which stays set until PrintProgramInfo
// tests it after the last line.
void PrintWithName(std::string_view line, const std::string& name)
{
    std::string text;
    // One pass over the template, not over the result: a name that itself holds '@' is copied as
    // it is and not expanded again. With the name "romux", "  or:  @ -?" becomes "  or:  romux
    // -?".
    for (char ch : line) {
        if (ch == NameMark)
            text += name;
        else
            text += ch;
    }
    // The entries of HelpLines carry no line end, and fputs, unlike puts, adds none.
    text += '\n';
    // The text is written as data and not as a format, so a percent sign in a help line or in the
    // name needs no doubling.
    std::fputs(text.c_str(), stdout);
}

}  // namespace

// main asks this before ChooseMode and PlatformStart; on true it runs RunProgramInfo and ends, so
// no mode is chosen.
bool AsksForProgramInfo(const std::vector<std::string>& arguments)
{
    // The size test comes first because arguments[0] may not be read in an empty list, which is
    // the menu program's case. The option must stand alone: "--help" followed by a file name gives
    // false, and both go on to ChooseMode as ordinary arguments.
    return arguments.size() == 1 && (arguments[0] == HelpArgument || arguments[0] == VersionArgument);
}

// Call it only after AsksForProgramInfo returned true: arguments[0] is read unchecked, and
// whatever is not --version prints the help. The result tells whether the text got out, not which
// text it was.
bool PrintProgramInfo(const std::vector<std::string>& arguments)
{
    // Before any start-up: the messages' name is the program's own here too.
    SetProgramName(product.programName);
    // Must stay below SetProgramName, so that the name printed is the one just set.
    const std::string& name = ProgramName();
    // product.version goes straight to %s, so it has to remain a C string; name is a std::string
    // and needs c_str().
    if (arguments[0] == VersionArgument)
        std::printf("%s %s\n", name.c_str(), product.version);
    else
        for (const char* line : HelpLines) PrintWithName(line, name);
    // A full disk shows only when the buffer goes out.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    SayError(std::string("write error: ") + std::strerror(errno));
    // RunProgramInfo turns this into exit status 1, so a script that redirects the text can tell
    // that it was cut short.
    return false;
}
