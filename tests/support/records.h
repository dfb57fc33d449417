// SPDX-License-Identifier: GPL-2.0-or-later
// Record lines with their checksums, for tests that write hex and S-record
// files by hand. Data are given as hex digits ("0102AB").
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace testkit {

inline unsigned HexDigitsSum(const std::string& digits)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) sum += std::stoul(digits.substr(i, 2), nullptr, 16);
    return sum;
}

inline std::string HexByte(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// Raw bytes as the hex digits the lines below take.
inline std::string HexDigits(std::string_view bytes)
{
    std::string digits;
    for (unsigned char b : bytes) digits += HexByte(b);
    return digits;
}

// ":" count address type data checksum, CR LF.
inline std::string IntelLine(uint16_t address, const std::string& data, unsigned type = 0)
{
    char head[16];
    std::snprintf(head, sizeof head, "%02X%04X%02X", static_cast<unsigned>(data.size() / 2), address, type);
    const std::string body = head + data;
    return ":" + body + HexByte(0x100 - (HexDigitsSum(body) & 0xFF)) + "\r\n";
}

// "S" type count address data checksum, CR LF; the address has 4, 6 or 8
// digits for S1, S2 and S3.
inline std::string SLine(char type, uint32_t address, const std::string& data)
{
    const int addressDigits = type == '1' ? 4 : type == '2' ? 6 : 8;
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", addressDigits, address);
    const std::string body = HexByte(data.size() / 2 + addressDigits / 2 + 1) + text + data;
    return std::string("S") + type + body + HexByte(~HexDigitsSum(body)) + "\r\n";
}

}  // namespace testkit
