// Command-line mode: one image into the emulator, progress on the console as
// a teletype would show it, and an exit status that scripts can test.
#include "app/command_line.h"

#include "app/watch.h"
#include "link/link.h"

#include "screen/disk_error.h"
#include "state/product.h"
#include "state/settings.h"
#include "platform/console/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/port_startup.h"
#include "platform/ports/ports.h"
#include "platform/signals.h"
#include "platform/trace_policy.h"
#include "screen/hex_text.h"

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

struct CommandLine {
    std::string fileName;
    int32_t offset = 0;
    int lpt = 1;
    LoadOptions options;
    bool pair = false;
    bool zeroBase = false;
    bool refused = false;  // an argument no load may run with
};

void SayOnStandardError(const std::string& words)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), words.c_str());
}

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
    switch (UpperCaseLetter(argument[1])) {
    case 'B': settings.fileType = Binary; break;
    case 'H': settings.fileType = IntelHex; break;
    case 'S': settings.fileType = MotorolaS; break;
    case 'E': settings.loadMethod = Even; break;
    case 'O': settings.loadMethod = Odd; break;
    case 'V': settings.verify = 1; break;
    case 'C': line.options.compare = true; break;
    case 'K': line.options.checksum = true; break;
    case '1': line.lpt = 1; break;
    case '2': line.lpt = 2; break;
    case '3': line.lpt = 3; break;
    case 'D': line.options.delta = true; break;
    case 'W': line.options.watch = true; break;
    case 'M': line.options.map = true; break;
    case 'P': line.pair = true; break;
    case 'Z': line.zeroBase = true; break;
    default:
        // Passed over, as ever, but not in silence: "--verify" would load
        // unverified and say Complete.
        SayOnStandardError(argument + " is not an option (ignored; " + ProgramName() + " --help lists them)");
        break;
    }
}

// The offset in the notations toolchains write (0x1F00, 1F00h, $1F00); the
// five-digit cut of old stays, said when it bites. Anything else, a second
// file name typed by mistake most often, is refused.
void ApplyOffset(const std::string& argument, CommandLine& line)
{
    std::string digits;
    if (!HexDigitsOf(argument, digits)) {
        SayOnStandardError("offset '" + argument + "' is not a hexadecimal number");
        line.refused = true;
        return;
    }
    if (digits.size() > ArgumentLength) {
        digits.resize(ArgumentLength);
        SayOnStandardError("offset '" + argument + "' has more than " + std::to_string(ArgumentLength) +
                           " hex digits; " + digits + "h is taken");
    }
    HexToLong(digits, line.offset);
}

void ApplyArgument(const std::string& argument, CommandLine& line)
{
    if (argument.empty() || argument[0] != '-')
        ApplyOffset(argument, line);
    else if (argument.size() > 1)
        ApplyOption(argument, line);
}

ImageFile ImageOf(const CommandLine& line)
{
    ZeroBase zeroBase = ZeroBase::None;
    if (line.zeroBase) zeroBase = line.pair ? ZeroBase::LowestEven : ZeroBase::Lowest;
    return {line.fileName, settings.fileType, settings.loadMethod, line.offset, zeroBase};
}

int ReportNotInstalled(const CommandLine& line)
{
    WriteLine(NotInstalledText(line.lpt));
    WriteLine();
    // Start-up has said why when the port was named and could not be had.
    if (!PortTroubleTold(line.lpt))
        SayOnStandardError(line.fileName + ": printer port LPT" + std::to_string(line.lpt) + " not installed");
    return ExitNotLoaded;
}

// "romux -v fw.bin" reads -v as the file: say what the order is.
void NoteOptionFirst(const std::string& first)
{
    if (first.size() < 2 || first[0] != '-' || IsRegularFile(first)) return;
    SayOnStandardError(first + " is not a file: the image file comes first (" + ProgramName() +
                       " FILE [offset] [options])");
}

}  // namespace

std::string CommandName() { return ProgramName(); }

bool NoteDefaultBoard(int lpt)
{
    if (lpt != 1 || !UsingDefaultBoard()) return false;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: no printer port found; using the simulated board in %s\n",
                 CommandName().c_str(), DefaultBoardPath());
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
    CommandLine line;
    settings.fileType = Binary;
    line.fileName = arguments[0];

    // The options print nothing, so they are read first: the note on the
    // default board concerns only a load that goes to it.
    NoteOptionFirst(line.fileName);
    for (std::size_t i = 1; i < arguments.size(); ++i) ApplyArgument(arguments[i], line);
    // Refused before any port is touched, so nothing is written.
    if (line.refused) return ExitNotLoaded;
    TraceOffForFile(ResolveFileName(line.fileName));
    NoteDefaultBoard(line.lpt);
    WriteLine();
    ShowBanner();
    if (line.pair) {
        // A stop signal ends both halves between two bytes; the program then
        // ends by it once both lines say so.
        DeferStopSignals();
        const LoadOptions& o = line.options;
        const PairJob job{ImageOf(line), line.lpt, {o.delta, o.map, o.compare, o.checksum, settings.verify != 0, {}}};
        const int status = RunPairLoad(job, o.watch);
        EndStopDeferral();
        return status;
    }

    // A port the machine does not have is never driven: the link would clock
    // into whatever answers at I/O address 0.
    const Board board = BoardOfLpt(line.lpt);
    if (board.dataPort == 0) return ReportNotInstalled(line);

    // Ctrl+C or a kill ends the load between two bytes, and the program
    // then, by the same signal, once the progress line says " Stopped".
    DeferStopSignals();
    const int status = RunLoad(line.options, {ImageOf(line), board, settings.verify != 0});
    EndStopDeferral();
    // The bytes sent after a printer port stopped answering never arrived,
    // whatever the load's own texts said (the port's message follows at exit).
    return PortFailed(board.dataPort) ? ExitNotLoaded : status;
}
