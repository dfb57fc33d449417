#include "platform/ports/port_map.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint16_t ClassicBases[] = {0x378, 0x278, 0x3BC};
constexpr unsigned long HighestBase = 0xFFFD;  // base + 2 must still be a port
constexpr unsigned long HighestAddress = 0xFFFFFFFF;
constexpr const char* DevicePrefix = "/dev/";
constexpr const char* DirectPrefix = "io:";
constexpr const char* SimPrefix = "sim:";
constexpr const char* StuckOption = "stuck=";
constexpr const char* AbsentOption = "absent";
constexpr const char* DefaultDevice = "/dev/parport";

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Hexadecimal with or without 0x; the whole text must be used.
bool ParseHex(const std::string& text, unsigned long highest, unsigned long& value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text.c_str(), &end, 16);
    return errno == 0 && *end == '\0' && value <= highest;
}

bool ParseDirect(const char* text, PortSpec& spec, std::string& error)
{
    unsigned long base = 0;
    if (!ParseHex(text, HighestBase, base) || base == 0) {
        error = "not a port base (expected e.g. io:0x378)";
        return false;
    }
    spec.kind = PortKind::DirectIo;
    spec.ioBase = static_cast<uint16_t>(base);
    return true;
}

bool ParseStuck(const std::string& range, SimBoardOptions& board)
{
    const size_t dash = range.find('-');
    unsigned long first = 0, last = 0;
    if (dash == std::string::npos || !ParseHex(range.substr(0, dash), HighestAddress, first) ||
        !ParseHex(range.substr(dash + 1), HighestAddress, last) || first > last)
        return false;
    board.stuck = true;
    board.stuckFirst = static_cast<int32_t>(first);
    board.stuckLast = static_cast<int32_t>(last);
    return true;
}

bool ParseSimOption(const std::string& option, SimBoardOptions& board, std::string& error)
{
    if (option == AbsentOption) {
        board.absent = true;
        return true;
    }
    if (StartsWith(option.c_str(), StuckOption) && ParseStuck(option.substr(std::strlen(StuckOption)), board))
        return true;
    error = "unknown board option \"" + option + "\" (expected stuck=FIRST-LAST or absent)";
    return false;
}

bool ParseSim(const std::string& text, PortSpec& spec, std::string& error)
{
    size_t comma = text.find(',');
    spec.board.path = text.substr(0, comma);
    if (spec.board.path.empty()) {
        error = "no board file (expected sim:PATH)";
        return false;
    }
    while (comma != std::string::npos) {
        const size_t next = text.find(',', comma + 1);
        if (!ParseSimOption(text.substr(comma + 1, next - comma - 1), spec.board, error)) return false;
        comma = next;
    }
    spec.kind = PortKind::Sim;
    return true;
}

// The number at the end of a device name: 0 for /dev/parport0.
int DeviceNumber(const std::string& device)
{
    size_t digits = device.size();
    while (digits > 0 && device[digits - 1] >= '0' && device[digits - 1] <= '9') --digits;
    if (digits == device.size() || device.size() - digits > 3) return -1;
    return std::atoi(device.c_str() + digits);
}

uint16_t ProcBase(const std::string& device, const char* procRoot)
{
    const int number = DeviceNumber(device);
    if (number < 0) return 0;
    const std::string path = std::string(procRoot) + "/parport" + std::to_string(number) + "/base-addr";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return 0;
    unsigned long base = 0;
    const bool ok = std::fscanf(file, "%lu", &base) == 1;
    std::fclose(file);
    return ok && base <= HighestBase ? static_cast<uint16_t>(base) : 0;
}

}  // namespace

uint16_t ClassicBase(int lpt) { return lpt >= 1 && lpt <= 3 ? ClassicBases[lpt - 1] : 0; }

bool ParsePortForm(const char* text, PortSpec& spec, std::string& error)
{
    spec = PortSpec{};
    if (std::strcmp(text, "none") == 0) return true;
    if (StartsWith(text, DevicePrefix) && text[std::strlen(DevicePrefix)] != '\0') {
        spec.kind = PortKind::Ppdev;
        spec.device = text;
        return true;
    }
    if (StartsWith(text, DirectPrefix)) return ParseDirect(text + std::strlen(DirectPrefix), spec, error);
    if (StartsWith(text, SimPrefix)) return ParseSim(text + std::strlen(SimPrefix), spec, error);
    error = "unknown port form (expected /dev/parportN, io:0x378, sim:PATH or none)";
    return false;
}

PortSpec DefaultPortSpec(int lpt, bool (*deviceExists)(const char*), const char* defaultBoardFile)
{
    PortSpec spec;
    const std::string device = DefaultDevice + std::to_string(lpt - 1);
    if (deviceExists(device.c_str())) {
        spec.kind = PortKind::Ppdev;
        spec.device = device;
    } else if (lpt == 1) {
        spec.kind = PortKind::Sim;
        spec.board.path = defaultBoardFile;
        spec.defaultBoard = true;
    }
    return spec;
}

uint16_t PortBaseWord(const PortSpec& spec, int lpt, const char* procRoot)
{
    switch (spec.kind) {
    case PortKind::None:
        return 0;
    case PortKind::DirectIo:
        return spec.ioBase;
    case PortKind::Sim:
        return ClassicBase(lpt);
    case PortKind::Ppdev:
        if (const uint16_t base = ProcBase(spec.device, procRoot)) return base;
        return ClassicBase(lpt);
    }
    return 0;
}
