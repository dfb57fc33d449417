// SPDX-License-Identifier: GPL-2.0-or-later
// Hex images as a user's toolchain writes them (objcopy, srec_cat), loaded
// by the real romux binary into a simulated board file and compared byte
// for byte; then the same files damaged as a cut copy or a slip of the hand
// damages them.
#include "board_tag.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testkit::FileBytes;
using testkit::FileText;

constexpr std::size_t BoardBytes = 0x40000;
constexpr uint8_t Erased = 0xFF;

using Bytes = std::vector<uint8_t>;

int Shell(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A converter's command line: $IN is the binary image, $OUT the text
// written, $ADDR the image's address.
const char* const ObjcopyIntel = "objcopy -I binary -O ihex --change-addresses $ADDR \"$IN\" \"$OUT\"";
const char* const ObjcopySRecord = "objcopy -I binary -O srec --change-addresses $ADDR \"$IN\" \"$OUT\"";
const char* const ObjcopyS3 = "objcopy -I binary -O srec --srec-forceS3 --change-addresses $ADDR \"$IN\" \"$OUT\"";
// srec_cat writes LF line ends unless told.
#define SREC_CAT "srec_cat \"$IN\" -Binary -offset $ADDR -o \"$OUT\" "
const char* const SrecIntel32 = SREC_CAT "-Intel";
const char* const SrecIntel128Crlf = SREC_CAT "-Intel -Output_Block_Size=128 -Line_Termination=CRLF";
const char* const SrecIntel255 = SREC_CAT "-Intel -Output_Block_Size=255";
const char* const SrecS19Crlf = SREC_CAT "-Motorola -Address_Length=2 -Line_Termination=CRLF";
const char* const SrecS19Max = SREC_CAT "-Motorola -Address_Length=2 -Output_Block_Size=252";
const char* const SrecS28 = SREC_CAT "-Motorola -Address_Length=3";
const char* const SrecS28Max = SREC_CAT "-Motorola -Address_Length=3 -Output_Block_Size=251 -Line_Termination=CRLF";
const char* const SrecS37Crlf = SREC_CAT "-Motorola -Address_Length=4 -Line_Termination=CRLF";
const char* const SrecS37Long = SREC_CAT "-Motorola -Address_Length=4 -Output_Block_Size=128";
#undef SREC_CAT

Bytes RandomImage(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes image(size);
    for (uint8_t& b : image) b = static_cast<uint8_t>(random());
    return image;
}

// A scratch folder with a board file and the romux binary to load into it.
struct Bench {
    testkit::ScratchDir scratch{"romux-hexfiles"};
    fs::path dir = scratch.path;

    // Writes the image and converts it; false when the converter failed.
    bool Convert(const Bytes& image, const char* command, uint32_t address, const fs::path& out)
    {
        fs::path binary = dir / "image.bin";
        testkit::WriteFile(binary.string(), image);
        return Shell("IN='" + binary.string() + "' OUT='" + out.string() + "' ADDR=" + std::to_string(address) +
                     "; " + command) == 0;
    }

    // Runs romux on the file; gives its exit status and leaves stdout in out.txt.
    int Run(const fs::path& file, const std::string& arguments)
    {
        // The caller's trace and other ports stay out of it.
        std::string command = "cd '" + dir.string() + "' && env -u ROMUX_TRACE ROMUX_LPT2=none ROMUX_LPT3=none" +
                              " ROMUX_LPT1='sim:" + (dir / "board.ram").string() +
                              "' XDG_STATE_HOME='" + dir.string() + "' ROMUX_DELAY_NS=0 '" ROMUX_BIN "' '" +
                              file.string() + "' " + arguments + " >out.txt 2>err.txt </dev/null";
        return Shell(command);
    }

    std::string Output() { return FileText((dir / "out.txt").string()); }

    void ExpectBoard(const Bytes& expected)
    {
        const Bytes board = testkit::WithoutTag(FileBytes((dir / "board.ram").string()));
        const Bytes want = testkit::WithoutTag(expected);
        ASSERT_EQ(board.size(), BoardBytes);
        for (std::size_t a = 0; a < BoardBytes; ++a) {
            if (board[a] != want[a]) {
                ADD_FAILURE() << "board at " << std::hex << a << " holds " << int(board[a]) << ", expected "
                              << int(expected[a]);
                return;
            }
        }
    }
};

struct ImageCase {
    const char* name;
    std::size_t size;
    const char* format;       // romux option
    const char* convert;
    uint32_t fileAddress;     // where the converter puts the image
    const char* romuxOffset;  // offset argument, hexadecimal
    bool lineFeedsOnly;       // rewrite CR LF to LF as some Linux tools do
    bool verify;
};

void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

class HexFilesE2E : public testing::TestWithParam<ImageCase> {};

TEST_P(HexFilesE2E, ToolImageLoadsByteForByte)
{
    const ImageCase& c = GetParam();
    Bench bench;
    Bytes image = RandomImage(c.size, static_cast<unsigned>(c.size + c.fileAddress));
    fs::path hex = bench.dir / "image.hex";
    ASSERT_TRUE(bench.Convert(image, c.convert, c.fileAddress, hex));
    if (c.lineFeedsOnly) {
        std::string text = FileText(hex.string()), stripped;
        for (char ch : text)
            if (ch != '\r') stripped.push_back(ch);
        ASSERT_NE(stripped.size(), text.size());
        testkit::WriteFile(hex.string(), stripped);
    }

    std::string arguments = std::string(c.format) + (c.verify ? " -v " : " ") + c.romuxOffset;
    EXPECT_EQ(bench.Run(hex, arguments), 0) << FileText((bench.dir / "err.txt").string());
    EXPECT_NE(bench.Output().find(" Loading...  complete       "), std::string::npos) << bench.Output();

    // Intel addresses wrap at 128 KB; S-record addresses reach the link
    // whole, and the board keeps the 18 bits the link sends.
    uint32_t mask = c.format[1] == 'h' ? 0x1FFFF : BoardBytes - 1;
    uint32_t start = c.fileAddress + static_cast<uint32_t>(std::strtoul(c.romuxOffset, nullptr, 16));
    Bytes expected(BoardBytes, Erased);
    for (std::size_t i = 0; i < image.size(); ++i) expected[(start + i) & mask] = image[i];
    bench.ExpectBoard(expected);
}

// objcopy writes type 02 records into a 128 KB Intel image and S2 records
// into a 128 KB S-record image; srec_cat writes type 04 records, and
// records of up to 255 data bytes (521 characters) when asked.
const ImageCase imageCases[] = {
    {"ihex_64k_crlf", 0x10000, "-h", ObjcopyIntel, 0, "0", false, false},
    {"ihex_64k_lf_offset", 0x10000, "-h", ObjcopyIntel, 0, "8000", true, true},
    {"ihex_128k_crlf", 0x20000, "-h", ObjcopyIntel, 0, "0", false, true},
    {"ihex_128k_lf", 0x20000, "-h", ObjcopyIntel, 0, "0", true, false},
    {"ihex_128k_offset_wraps", 0x20000, "-h", ObjcopyIntel, 0, "1000", true, false},
    {"ihex_64k_at_1000", 0x10000, "-h", ObjcopyIntel, 0x1000, "0", true, false},
    {"ihex_wraps_at_128k", 0x10000, "-h", ObjcopyIntel, 0x18000, "0", false, false},
    {"srec_64k_crlf", 0x10000, "-s", ObjcopySRecord, 0, "0", false, true},
    {"srec_128k_lf", 0x20000, "-s", ObjcopySRecord, 0, "0", true, false},
    {"srec_128k_s3_offset", 0x20000, "-s", ObjcopyS3, 0x1000, "1000", false, false},
    {"srec_64k_s3_lf", 0x10000, "-s", ObjcopyS3, 0, "0", true, true},
    {"srec_cat_ihex_32_128k", 0x20000, "-h", SrecIntel32, 0, "0", false, false},
    {"srec_cat_ihex_128_crlf", 0x20000, "-h", SrecIntel128Crlf, 0, "0", false, true},
    {"srec_cat_ihex_255_128k", 0x20000, "-h", SrecIntel255, 0, "0", false, true},
    {"srec_cat_ihex_255_at_f0000", 0x10000, "-h", SrecIntel255, 0xF0000, "0", false, false},
    {"srec_cat_s19_252", 0x10000, "-s", SrecS19Max, 0, "0", false, true},
    {"srec_cat_s28_251_crlf_128k", 0x20000, "-s", SrecS28Max, 0, "0", false, false},
    {"srec_cat_s37_128_128k", 0x20000, "-s", SrecS37Long, 0, "0", false, true},
};

INSTANTIATE_TEST_SUITE_P(Tools, HexFilesE2E, testing::ValuesIn(imageCases),
                         [](const testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

// ----------------------------------------------------------- damaged files

enum class Damage { CutInData, CutInChecksum, CutInAddress, DigitChanged, CountLarger };

struct DamageCase {
    const char* name;
    Damage damage;
};

struct SourceCase {
    const char* name;
    const char* format;
    const char* convert;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

const DamageCase damages[] = {
    {"cut_in_data", Damage::CutInData},         {"cut_in_checksum", Damage::CutInChecksum},
    {"cut_in_address", Damage::CutInAddress},   {"digit_changed", Damage::DigitChanged},
    {"count_larger", Damage::CountLarger},
};

const SourceCase sources[] = {
    {"objcopy_ihex", "-h", ObjcopyIntel},     {"srec_cat_ihex", "-h", SrecIntel32},
    {"srec_cat_ihex_255", "-h", SrecIntel255}, {"objcopy_s19", "-s", ObjcopySRecord},
    {"srec_cat_s19_crlf", "-s", SrecS19Crlf},  {"srec_cat_s28", "-s", SrecS28},
    {"srec_cat_s37_crlf", "-s", SrecS37Crlf},
};

struct Line {
    std::size_t at;    // where it begins in the file
    std::string text;  // without its line end
};

std::vector<Line> SplitLines(const std::string& text)
{
    std::vector<Line> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back({at, line});
        at = end + 1;
    }
    return lines;
}

bool IsData(const std::string& line)
{
    return line.starts_with(":") ? line.substr(7, 2) == "00" : line[1] >= '1' && line[1] <= '3';
}

// Where the record's address field begins and how long it is.
std::size_t AddressAt(const std::string& line) { return line[0] == ':' ? 3 : 4; }
std::size_t AddressDigits(const std::string& line) { return line[0] == ':' ? 4 : 2 * std::size_t(line[1] - '0' + 1); }

char OtherDigit(char digit) { return digit == '0' ? '1' : '0'; }

class DamagedFilesE2E : public testing::TestWithParam<std::tuple<SourceCase, DamageCase>> {};

TEST_P(DamagedFilesE2E, LoadStopsAtTheDamagedRecordWithExitStatusOne)
{
    const auto& [source, damage] = GetParam();
    Bench bench;
    Bytes image = RandomImage(0x3000, 7);
    fs::path hex = bench.dir / "image.hex";
    ASSERT_TRUE(bench.Convert(image, source.convert, 0, hex));
    std::string text = FileText(hex.string());
    std::vector<Line> lines = SplitLines(text);

    // A data record in the middle, with data records before it.
    std::size_t n = lines.size() / 2;
    while (!IsData(lines[n].text)) ++n;
    const Line& line = lines[n];
    std::size_t dataAt = AddressAt(line.text) + AddressDigits(line.text) + (line.text[0] == ':' ? 2 : 0);
    std::string message = "Invalid file type";
    switch (damage.damage) {
    case Damage::CutInData: text.resize(line.at + dataAt + 7); break;
    case Damage::CutInChecksum: text.resize(line.at + line.text.size() - 1); break;
    case Damage::CutInAddress: text.resize(line.at + AddressAt(line.text) + 2); break;
    case Damage::DigitChanged:
        text[line.at + dataAt + 3] = OtherDigit(text[line.at + dataAt + 3]);
        message = "Checksum error in line " + std::to_string(n + 1);
        break;
    case Damage::CountLarger: text.erase(line.at + dataAt, 2); break;  // one data byte fewer than counted
    }
    testkit::WriteFile(hex.string(), text);

    EXPECT_EQ(bench.Run(hex, source.format), 1);
    std::string out = bench.Output();
    EXPECT_NE(out.find(" Loading..." + message + "\a"), std::string::npos) << out;
    EXPECT_EQ(out.find("omplete"), std::string::npos) << out;

    // The records before the damaged one are on the board, nothing after.
    std::size_t stop = std::stoul(line.text.substr(AddressAt(line.text), AddressDigits(line.text)), nullptr, 16);
    Bytes expected(BoardBytes, Erased);
    std::copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(stop), expected.begin());
    bench.ExpectBoard(expected);
}

INSTANTIATE_TEST_SUITE_P(Tools, DamagedFilesE2E, testing::Combine(testing::ValuesIn(sources), testing::ValuesIn(damages)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// srec_cat ends a file with its S5 count record and no S9: the count shows
// the file whole, and a file that lost a record says so by the count.
TEST(HexFilesCountE2E, CountRecordTellsAWholeFileFromOneThatLostARecord)
{
    struct Case {
        const char* name;
        const char* convert;
        bool dropRecord;  // the second data record taken out
        int status;
        std::string err;  // after "romux: FILE"
    } cases[] = {
        {"S19 whole", SrecS19Crlf, false, 0, ""},
        {"S28 whole", SrecS28, false, 0, ""},
        {"S19 a record lost", SrecS19Crlf, true, 1,
         ": the count record in line 97 says 96 data records, 95 came before it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench;
        const Bytes image = RandomImage(0xC00, 3);
        const fs::path file = bench.dir / "image.s19";
        ASSERT_TRUE(bench.Convert(image, c.convert, 0, file));
        std::string text = FileText(file.string());
        ASSERT_EQ(text.find("S9"), std::string::npos);
        ASSERT_NE(text.find("\nS5"), std::string::npos);
        Bytes expected(BoardBytes, Erased);
        std::copy(image.begin(), image.end(), expected.begin());
        if (c.dropRecord) {
            const std::vector<Line> lines = SplitLines(text);
            text.erase(lines[2].at, lines[3].at - lines[2].at);
            testkit::WriteFile(file.string(), text);
            std::fill(expected.begin() + 0x20, expected.begin() + 0x40, Erased);
        }
        EXPECT_EQ(bench.Run(file, "-s"), c.status);
        EXPECT_EQ(FileText((bench.dir / "err.txt").string()), c.err.empty() ? "" : "romux: " + file.string() + c.err + "\n");
        bench.ExpectBoard(expected);
    }
}

TEST(HexFilesRefusedE2E, OtherFormatExitsOneWithoutWriting)
{
    Bench bench;
    testkit::WriteFile((bench.dir / "rom.s19").string(), "S1130000285F245F2212226A000424290008237C2A\n");
    EXPECT_EQ(bench.Run(bench.dir / "rom.s19", "-h"), 1);
    std::string out = bench.Output();
    EXPECT_NE(out.find("Invalid file type"), std::string::npos) << out;
    EXPECT_EQ(out.find("complete"), std::string::npos) << out;
    Bytes board = FileBytes((bench.dir / "board.ram").string());
    if (!board.empty()) {
        EXPECT_EQ(board, Bytes(BoardBytes, Erased));
    }
}

}  // namespace
