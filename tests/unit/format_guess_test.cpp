// SPDX-License-Identifier: GPL-2.0-or-later
// Which files the command line loads as a format without being told: only
// those that read wholly as one.
#include "images/format_guess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The size is passed along, so NUL bytes inside a text count as content and do not end it.
FormatGuess Recognised(const std::string& text)
{
    return RecogniseFormat(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(FormatGuessTest, OnlyAFileOfSoundRecordsReadsAsItsFormat)
{
    // The first record's bytes add up to E2h and 100h - E2h = 1Eh is its checksum, so the same
    // record ending in 1F below is damaged.
    const std::string intel = ":0300300002337A1E\r\n:00000001FF\r\n";
    const std::string s19 = "S00600004844521B\nS1130000285F245F2212226A000424290008237C2A\nS9030000FC\n";
    const std::string s28 = "S208000060FA2475FF05\nS5030001FB\n";
    // The literal is split because E is a hex digit and would be read as part of the \x escape.
    // The explicit length 7 and nine NULs make 16 bytes.
    const std::string elfHead = std::string("\x7F" "ELF\x01\x01\x01", 7) + std::string(9, '\0');
    // An entry expecting Binary mostly spoils one thing in otherwise sound text. "last line cut"
    // drops the CR LF and one checksum digit.
    struct Case {
        const char* name;
        std::string text;
        FileType type;
    } cases[] = {
        {"Intel hex, CR LF", intel, IntelHex},
        {"Intel hex, LF, lower-case digits, blank lines, 1Ah, blanks after",
         "\n:0300300002337a1e  \n\n:00000001FF\n\x1A junk", IntelHex},
        {"S19", s19, MotorolaS},
        {"S28 with CR line ends", "S208000060FA2475FF05\rS5030001FB\r", MotorolaS},
        {"S28 count record last", s28, MotorolaS},
        {"ELF by its magic", elfHead, ElfImage},
        {"one checksum wrong", ":0300300002337A1F\r\n:00000001FF\r\n", Binary},
        {"last line cut", intel.substr(0, intel.size() - 3), Binary},
        {"count larger than the record", ":0400300002337A1D\r\n", Binary},
        {"a digit that is none", "S1130000285F245F2212226A00042429000823GC2A\n", Binary},
        {"a line of another format", intel + s28, Binary},
        {"a comment line", "; image\r\n" + intel, Binary},
        {"lower-case s", "s208000060FA2475FF05\n", Binary},
        {"text after a record", ":00000001FF end\r\n", Binary},
        {"no record at all", "\r\n\r\n", Binary},
        {"empty file", "", Binary},
        {"binary image", std::string("\x31\xC0\x8E\xD8\xFA\x00\x01", 7), Binary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FormatGuess guess = Recognised(c.text);
        EXPECT_EQ(guess.type, c.type);
        // A name must be there exactly when a format was recognised.
        EXPECT_EQ(guess.name == nullptr, c.type == Binary);
    }
}

}  // namespace
