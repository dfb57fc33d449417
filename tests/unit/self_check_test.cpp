// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/self_check.h"
#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Holds the CRC-32 routines to a known value, then checks the verdict CheckProgramFile gives on
// files written to disk for the purpose. A file that passes is a body followed by an eight-byte
// trailer, whose CRC covers the body alone.
std::string WriteTemp(const std::string& content)
{
    // A writable array, since mkstemp puts the chosen name in place of the X's.
    char pattern[] = "/tmp/romux-selfcheck-XXXXXX";
    int fd = mkstemp(pattern);
    close(fd);
    std::ofstream(pattern, std::ios::binary) << content;
    return pattern;
}

std::string WithTrailer(const std::string& body, uint32_t crc)
{
    std::string trailer = "RMXC";
    // Lowest byte first: 0xCBF43926 is appended as 26 39 F4 CB.
    for (int shift = 0; shift < 32; shift += 8) trailer += static_cast<char>(crc >> shift & 0xFF);
    return body + trailer;
}

TEST(SelfCheck, Crc32IsTheZipOne)
{
    const std::string check = "123456789";
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(check.data());
    // Splits 0 and 9 leave one part empty, which must not change the result.
    for (std::size_t split = 0; split <= check.size(); ++split)
        EXPECT_EQ(Crc32Continued(Crc32(bytes, split), bytes + split, check.size() - split), 0xCBF43926u) << split;
    EXPECT_EQ(Crc32Continued(0, bytes, check.size()), 0xCBF43926u);
}

TEST(SelfCheck, TrailerDecidesWhatIsChecked)
{
    // The literal is split because \x7fE would read as one hex escape.
    const std::string body = std::string("\x7f" "ELF program bytes", 18) + std::string(70000, '\x5A');
    const uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    std::string altered = WithTrailer(body, crc);
    // Inside the 70018-byte body, so the trailer stays intact.
    altered[40000] ^= 0x01;
    // The marker alone, without a CRC, is no trailer; an empty body with its CRC of 0 passes.
    const struct {
        std::string content;
        SelfCheckResult expected;
    } cases[] = {
        {WithTrailer(body, crc), SelfCheckPassed},
        {altered, SelfCheckMismatch},
        {WithTrailer(body, crc ^ 0x80000000u), SelfCheckMismatch},
        {body, SelfCheckNoTrailer},
        {"RMXC", SelfCheckNoTrailer},
        {WithTrailer("", Crc32(nullptr, 0)), SelfCheckPassed},
    };
    for (const auto& c : cases) {
        std::string path = WriteTemp(c.content);
        EXPECT_EQ(CheckProgramFile(path), c.expected) << "file of " << c.content.size() << " bytes";
        unlink(path.c_str());
    }
    EXPECT_EQ(CheckProgramFile("/tmp/romux-selfcheck-does-not-exist"), SelfCheckUnreadable);
}

}  // namespace
