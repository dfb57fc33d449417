// SPDX-License-Identifier: GPL-2.0-or-later
// Command-line mode: one image into the emulator, progress on the console as
// a teletype would show it, and an exit status that scripts can test.
#include "app/command_line.h"

#include "app/load_report.h"
#include "app/watch.h"
#include "images/format_guess.h"
#include "link/link.h"

#include "screen/disk_error.h"
#include "state/product.h"
#include "platform/console/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/port_startup.h"
#include "platform/ports/ports.h"
#include "platform/signals.h"
#include "platform/trace_policy.h"
#include "screen/hex_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace {

constexpr std::size_t ArgumentLength = 5;
constexpr int BannerWidth = 42;  // between the two frame characters
constexpr char FrameTopLeft = '\xC9';
constexpr char FrameHorizontal = '\xCD';
constexpr char FrameTopRight = '\xBB';
constexpr char FrameVertical = '\xBA';
constexpr char FrameBottomLeft = '\xC8';
constexpr char FrameBottomRight = '\xBC';
constexpr int ExitNotLoaded = 1;

// The plan as the arguments make it, read once.
struct CommandLine {
    Plan plan;
    bool typeGiven = false;  // -b, -h, -s or -f: the file is taken as that, whatever it reads as
    bool zeroBase = false;
    bool refused = false;  // an argument no load may run with
    std::string offset;    // the offset argument, once one was given
};

void BannerLine(char left, const std::string& content, char right) { WriteLine(left + content + right); }

std::string PaddedToBanner(std::string text)
{
    text.resize(BannerWidth, ' ');
    return text;
}

char UpperCaseLetter(char ch)
{
    std::string text(1, ch);
    UpperCaseText(text);
    return text[0];
}

void ApplyOption(const std::string& argument, CommandLine& line)
{
    Plan& plan = line.plan;
    const char letter = UpperCaseLetter(argument[1]);
    if (letter == 'B' || letter == 'H' || letter == 'S' || letter == 'F') line.typeGiven = true;
    switch (letter) {
    case 'B': plan.image.type = Binary; break;
    case 'H': plan.image.type = IntelHex; break;
    case 'S': plan.image.type = MotorolaS; break;
    case 'F': plan.image.type = ElfImage; break;
    case 'E': plan.image.method = Even; break;
    case 'O': plan.image.method = Odd; break;
    case 'V': plan.verify = true; break;
    case 'C': plan.compare = true; break;
    case 'K': plan.checksum = true; break;
    case '1': plan.lpt = 1; break;
    case '2': plan.lpt = 2; break;
    case '3': plan.lpt = 3; break;
    case 'D': plan.delta = true; break;
    case 'W': plan.watch = true; break;
    case 'M': plan.map = true; break;
    case 'P': plan.pair = true; break;
    case 'Z': line.zeroBase = true; break;
    default:
        // Passed over, as ever, but not in silence: "--verify" would load
        // unverified and say Complete.
        SayError(argument + " is not an option (ignored; " + ProgramName() + " --help lists them)");
        break;
    }
}

void Refuse(CommandLine& line, const std::string& why)
{
    SayError(why);
    line.refused = true;
}

// The offset in the notations toolchains write (0x1F00, 1F00h, $1F00), of
// at most five digits besides its leading zeros. Anything else (a second
// file name typed by mistake most often, a number cut short where it was
// meant whole, a second offset that would silently win) is refused.
void ApplyOffset(const std::string& argument, CommandLine& line)
{
    std::string digits;
    if (!HexDigitsOf(argument, digits)) return Refuse(line, "offset '" + argument + "' is not a hexadecimal number");
    if (!line.offset.empty())
        return Refuse(line, "offset '" + argument + "' after offset '" + line.offset + "': a load takes one offset");
    line.offset = argument;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    if (digits.size() > ArgumentLength)
        return Refuse(line, "offset '" + argument + "' has more than " + std::to_string(ArgumentLength) +
                                " hex digits (at most FFFFF)");
    HexToLong(digits, line.plan.image.offset);
}

// "-100": a dash and a number, which no option is (only one letter counts
// in an option, and this would load at LPT1's offset 0 unasked).
bool IsNegativeNumber(const std::string& argument)
{
    std::string digits;
    const std::string number = argument.substr(1);
    return number.size() > 1 && (std::isdigit(static_cast<unsigned char>(number[0])) || number[0] == '$') &&
           HexDigitsOf(number, digits);
}

void ApplyArgument(const std::string& argument, CommandLine& line)
{
    if (argument.empty() || argument[0] != '-')
        ApplyOffset(argument, line);
    else if (IsNegativeNumber(argument))
        Refuse(line, "offset '" + argument + "' is negative; an offset is a hexadecimal number 0 to FFFFF");
    else if (argument.size() > 1)
        ApplyOption(argument, line);
}

// Without a type option, a file that reads wholly as a format is loaded
// as that format, and said so: its text written as bytes would be a wrong
// board reported as loaded.
void TakeRecognisedType(ImageFile& image)
{
    const FormatGuess guess = RecogniseFile(image.fileName);
    if (!guess.name) return;
    image.type = guess.type;
    SayFileError(image.fileName, std::string("loaded as ") + guess.name + "; -b loads " +
                                     (guess.type == ElfImage ? "the file as it is" : "its text as bytes"));
}

// The plan of a load: the file first, then the offset and the options in
// any order.
CommandLine ParseLoad(const std::vector<std::string>& arguments)
{
    CommandLine line;
    line.plan.image.fileName = arguments[0];
    for (std::size_t i = 1; i < arguments.size(); ++i) ApplyArgument(arguments[i], line);
    if (!line.typeGiven && !line.refused) TakeRecognisedType(line.plan.image);
    if (line.zeroBase) line.plan.image.zeroBase = line.plan.pair ? ZeroBase::LowestEven : ZeroBase::Lowest;
    return line;
}

// "romux -v fw.bin" reads -v as the file: say what the order is.
void NoteOptionFirst(const std::string& first)
{
    if (first.size() < 2 || first[0] != '-' || IsRegularFile(first)) return;
    SayError(first + " is not a file: the image file comes first (" + ProgramName() + " FILE [offset] [options])");
}

}  // namespace

std::string CommandName() { return ProgramName(); }

bool ParseLoadPlan(const std::vector<std::string>& arguments, Plan& plan)
{
    if (arguments.empty()) return false;
    const CommandLine line = ParseLoad(arguments);
    plan = line.plan;
    plan.tagBoard = true;
    return !line.refused;
}

bool NoteDefaultBoard(int lpt)
{
    if (lpt != 1 || !UsingDefaultBoard()) return false;
    SayError(std::string("no printer port found; using the simulated board in ") + DefaultBoardPath());
    return true;
}

void ShowBanner()
{
    const std::string rule(BannerWidth, FrameHorizontal);
    BannerLine(FrameTopLeft, rule, FrameTopRight);
    BannerLine(FrameVertical, product.bannerProduct, FrameVertical);
    BannerLine(FrameVertical, product.bannerMaker, FrameVertical);
    BannerLine(FrameVertical, std::string(BannerWidth, ' '), FrameVertical);
    BannerLine(FrameVertical, PaddedToBanner(" Printer Port"), FrameVertical);
    BannerLine(FrameBottomLeft, rule, FrameBottomRight);
}

int RunCommandLine(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) return ExitNotLoaded;
    // The options print nothing, so they are read first: the note on the
    // default board concerns only a load that goes to it.
    NoteOptionFirst(arguments[0]);
    Plan plan;
    // Refused before any port is touched, so nothing is written.
    if (!ParseLoadPlan(arguments, plan)) return ExitNotLoaded;
    TraceOffForFile(ResolveFileName(plan.image.fileName));
    NoteDefaultBoard(plan.lpt);
    WriteLine();
    ShowBanner();
    // A pair says of its two ports itself, and once more before each reload.
    if (!plan.pair && !BoardsReady(plan)) return ExitNotLoaded;
    // Ctrl+C or a kill ends the load between two bytes, and the program
    // then, by the same signal, once the progress line says " Stopped"; a
    // pair's halves end between two bytes, and the program once both lines
    // say so.
    DeferStopSignals();
    const int status = RunLoad(plan);
    EndStopDeferral();
    // The bytes sent after a printer port stopped answering never arrived,
    // whatever the load's own texts said (the port's message follows at exit).
    if (!plan.pair && PortFailed(BoardOfLpt(plan.lpt).dataPort)) return ExitNotLoaded;
    return status;
}
