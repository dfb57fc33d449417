// Hex images as a user's toolchain writes them (objcopy), loaded by the real
// romux binary into a simulated board file and compared byte for byte.
#include "scratch.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t BoardBytes = 0x40000;
constexpr uint8_t Erased = 0xFF;

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path)
{
    Bytes bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

int Shell(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ImageCase {
    const char* name;
    std::size_t size;
    const char* format;       // romux option and objcopy output format
    const char* objcopyFlags; // extra objcopy options
    uint32_t fileAddress;     // where objcopy puts the image
    const char* romuxOffset;  // offset argument, hexadecimal
    bool lineFeedsOnly;       // rewrite CR LF to LF as Linux tools do
    bool verify;
};

void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

class HexFilesE2E : public testing::TestWithParam<ImageCase> {
protected:
    testkit::ScratchDir scratch{"romux-hexfiles"};
    fs::path dir = scratch.path;

    Bytes RandomImage(std::size_t size, unsigned seed)
    {
        std::mt19937 random(seed);
        Bytes image(size);
        for (uint8_t& b : image) b = static_cast<uint8_t>(random());
        return image;
    }

    // Runs romux on the file; gives its exit status and leaves stdout in out.txt.
    int RunRomux(const fs::path& file, const std::string& arguments)
    {
        std::string command = "cd '" + dir.string() + "' && ROMUX_LPT1='sim:" + (dir / "board.ram").string() +
                              "' XDG_STATE_HOME='" + dir.string() + "' ROMUX_DELAY_NS=0 '" ROMUX_BIN "' '" +
                              file.string() + "' " + arguments + " >out.txt 2>err.txt </dev/null";
        return Shell(command);
    }
};

TEST_P(HexFilesE2E, ObjcopyImageLoadsByteForByte)
{
    const ImageCase& c = GetParam();
    Bytes image = RandomImage(c.size, static_cast<unsigned>(c.size + c.fileAddress));
    fs::path binary = dir / "image.bin", hex = dir / "image.hex";
    std::ofstream(binary, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                  static_cast<std::streamsize>(image.size()));
    char address[16];
    std::snprintf(address, sizeof address, "0x%X", c.fileAddress);
    ASSERT_EQ(Shell("objcopy -I binary -O " + std::string(c.format[1] == 'h' ? "ihex" : "srec") + " " +
                  c.objcopyFlags + " --change-addresses " + address + " '" + binary.string() + "' '" +
                  hex.string() + "'"),
              0);
    if (c.lineFeedsOnly) {
        std::string text = ReadText(hex), stripped;
        for (char ch : text)
            if (ch != '\r') stripped.push_back(ch);
        ASSERT_NE(stripped.size(), text.size());
        WriteAll(hex, stripped);
    }

    std::string arguments = std::string(c.format) + (c.verify ? " -v " : " ") + c.romuxOffset;
    EXPECT_EQ(RunRomux(hex, arguments), 0) << ReadText(dir / "err.txt");
    EXPECT_NE(ReadText(dir / "out.txt").find(" Loading...  complete       "), std::string::npos)
        << ReadText(dir / "out.txt");

    // Intel addresses wrap at 128 KB; S-record addresses reach the link
    // whole, and the board keeps the 18 bits the link sends.
    uint32_t mask = c.format[1] == 'h' ? 0x1FFFF : BoardBytes - 1;
    uint32_t start = c.fileAddress + static_cast<uint32_t>(std::strtoul(c.romuxOffset, nullptr, 16));
    Bytes expected(BoardBytes, Erased);
    for (std::size_t i = 0; i < image.size(); ++i) expected[(start + i) & mask] = image[i];
    Bytes board = ReadAll(dir / "board.ram");
    ASSERT_EQ(board.size(), BoardBytes);
    for (std::size_t a = 0; a < BoardBytes; ++a) {
        if (board[a] != expected[a]) {
            ADD_FAILURE() << "board at " << std::hex << a << " holds " << int(board[a]) << ", expected "
                          << int(expected[a]);
            break;
        }
    }
}

// objcopy writes type 02 records into a 128 KB Intel image and S2 records
// into a 128 KB S-record image; --srec-forceS3 gives S3.
const ImageCase imageCases[] = {
    {"ihex_64k_crlf", 0x10000, "-h", "", 0, "0", false, false},
    {"ihex_64k_lf_offset", 0x10000, "-h", "", 0, "8000", true, true},
    {"ihex_128k_crlf", 0x20000, "-h", "", 0, "0", false, true},
    {"ihex_128k_lf", 0x20000, "-h", "", 0, "0", true, false},
    {"ihex_128k_offset_wraps", 0x20000, "-h", "", 0, "1000", true, false},
    {"ihex_64k_at_1000", 0x10000, "-h", "", 0x1000, "0", true, false},
    {"ihex_wraps_at_128k", 0x10000, "-h", "", 0x18000, "0", false, false},
    {"srec_64k_crlf", 0x10000, "-s", "", 0, "0", false, true},
    {"srec_128k_lf", 0x20000, "-s", "", 0, "0", true, false},
    {"srec_128k_s3_offset", 0x20000, "-s", "--srec-forceS3", 0x1000, "1000", false, false},
    {"srec_64k_s3_lf", 0x10000, "-s", "--srec-forceS3", 0, "0", true, true},
};

INSTANTIATE_TEST_SUITE_P(Objcopy, HexFilesE2E, testing::ValuesIn(imageCases),
                         [](const testing::TestParamInfo<ImageCase>& info) { return info.param.name; });

TEST(HexFilesRefusedE2E, OtherFormatExitsOneWithoutWriting)
{
    testkit::ScratchDir scratch{"romux-hexrefused"};
    fs::path dir = scratch.path;
    WriteAll(dir / "rom.s19", "S1130000285F245F2212226A000424290008237C2A\n");
    std::string command = "cd '" + dir.string() + "' && ROMUX_LPT1='sim:" + (dir / "board.ram").string() +
                          "' XDG_STATE_HOME='" + dir.string() + "' ROMUX_DELAY_NS=0 '" ROMUX_BIN
                          "' rom.s19 -h >out.txt 2>err.txt </dev/null";
    EXPECT_EQ(Shell(command), 1);
    std::string out = ReadText(dir / "out.txt");
    EXPECT_NE(out.find("Invalid file type"), std::string::npos) << out;
    EXPECT_EQ(out.find("complete"), std::string::npos) << out;
    Bytes board = ReadAll(dir / "board.ram");
    if (!board.empty()) {
        EXPECT_EQ(board, Bytes(BoardBytes, Erased));
    }
}

}  // namespace
