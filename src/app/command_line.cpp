// Command-line mode: one image into the emulator, progress on the console as
// a teletype would show it, and an exit status that scripts can test.
#include "app/command_line.h"

#include "app/watch.h"
#include "images/elf.h"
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

void ApplyOption(char letter, CommandLine& line)
{
    switch (UpperCaseLetter(letter)) {
    case 'B': settings.fileType = Binary; break;
    case 'H': settings.fileType = IntelHex; break;
    case 'S': settings.fileType = MotorolaS; break;
    case 'F': settings.fileType = ElfImage; break;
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
    default: break;  // unknown letters are passed over without a word
    }
}

void ApplyArgument(const std::string& argument, CommandLine& line)
{
    std::string cut = argument.substr(0, ArgumentLength);
    if (cut.empty() || cut[0] != '-')
        HexToLong(cut, line.offset);
    else if (cut.size() > 1)
        ApplyOption(cut[1], line);
}

ImageFile ImageOf(const CommandLine& line)
{
    return {line.fileName, settings.fileType, settings.loadMethod, line.offset};
}

int ReportNotInstalled(int lpt)
{
    WriteLine(NotInstalledText(lpt));
    WriteLine();
    return ExitNotLoaded;
}

// A linker's output loaded as binary puts its headers and debug sections on
// the board; the load still runs as asked.
void HintElf(const std::string& fileName)
{
    if (settings.fileType != Binary || !LooksLikeElf(fileName)) return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s: an ELF file, loaded as binary (-f loads its segments at their load addresses)\n",
                 CommandName().c_str(), fileName.c_str());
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
    for (std::size_t i = 1; i < arguments.size(); ++i) ApplyArgument(arguments[i], line);
    TraceOffForFile(ResolveFileName(line.fileName));
    NoteDefaultBoard(line.lpt);
    HintElf(line.fileName);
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
    if (board.dataPort == 0) return ReportNotInstalled(line.lpt);

    // Ctrl+C or a kill ends the load between two bytes, and the program
    // then, by the same signal, once the progress line says " Stopped".
    DeferStopSignals();
    const int status = RunLoad(line.options, {ImageOf(line), board, settings.verify != 0});
    EndStopDeferral();
    // The bytes sent after a printer port stopped answering never arrived,
    // whatever the load's own texts said (the port's message follows at exit).
    return PortFailed(board.dataPort) ? ExitNotLoaded : status;
}
