// SPDX-License-Identifier: GPL-2.0-or-later
// Full-screen pages for output that is not a terminal (`romux -?` into a
// pipe): every key wait prints the screen as plain text and goes on with a
// blank key, so nothing waits for a keyboard that is not there.
#include "platform/console/console_device.h"
#include "platform/console/console.h"
#include "platform/console/page_printer.h"
#include "platform/console/screen_text.h"
#include "platform/console/video.h"

#include <cstdio>
#include <string>

namespace {

constexpr int BlankKey = ' ';
constexpr int EscKey = 0x1B;

struct PrinterState {
    bool printedAny = false;
    bool changed = false;  // written to since the last page went out
};

PrinterState printer;

void PrintPage()
{
    std::string page;
    if (printer.printedAny) page += '\n';
    int emptyRows = 0;  // rows after the last one with text are left out
    for (int y = 1; y <= ScreenRows; ++y) {
        std::string text = RowText(y);
        if (text.empty()) {
            ++emptyRows;
            continue;
        }
        page.append(static_cast<std::size_t>(emptyRows), '\n');
        emptyRows = 0;
        page += text + '\n';
    }
    std::fwrite(page.data(), 1, page.size(), stdout);
    std::fflush(stdout);
    printer.printedAny = true;
    printer.changed = false;
}

// A wait that finds the page unchanged belongs to a screen that wants some
// particular key: Esc leaves it rather than printing the page forever.
int AnswerKeyWait()
{
    if (printer.printedAny && !printer.changed) return EscKey;
    PrintPage();
    return BlankKey;
}

void Changed() { printer.changed = true; }

void PrintLastPage()
{
    if (printer.changed) PrintPage();
}

const ConsoleDevice pagePrinterDevice{
    .name = "page printer", .readKey = AnswerKeyWait, .close = PrintLastPage, .flush = Changed};

}  // namespace

void UsePagePrinterConsole()
{
    printer = PrinterState{};
    UseConsoleDevice(&pagePrinterDevice);
}
