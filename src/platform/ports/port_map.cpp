// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ports/port_map.h"

#include "platform/ports/direct_io.h"
#include "platform/ports/ppdev.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Turns the text that names a printer port into a PortForm, and that form into a base word, a name
// for messages and an opened backend. Parsing first takes off the options common to the forms,
// then picks a table row by the prefix of what is left and lets that row read the rest. The later
// calls find the same row again through the form's kind. Nothing is remembered between calls: what
// was parsed lives in the caller's PortForm.
constexpr uint16_t ClassicBases[] = {0x378, 0x278, 0x3BC};
constexpr unsigned long HighestBase = 0xFFFD;  // base + 2 must still be a port
constexpr unsigned long HighestAddress = 0xFFFFFFFF;
constexpr const char* NoneForm = "none";
constexpr const char* DevicePrefix = "/dev/";
constexpr const char* DirectPrefix = "io:";
constexpr const char* SimPrefix = "sim:";
constexpr const char* UnknownForm = "unknown port form (expected /dev/parportN, io:0x378, sim:PATH or none)";
constexpr const char* BoardFileLabel = "board file ";
constexpr const char* StuckOption = "stuck=";
constexpr const char* AbsentOption = "absent";
constexpr const char* HighShiftOption = "highshift";
constexpr const char* DefaultDevice = "/dev/parport";

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Hexadecimal with or without 0x; the whole text must be used.
bool ParseHex(const std::string& text, unsigned long highest, unsigned long& value)
{
    // strtoul would accept a sign and turn a negative number into a huge one, so signs are refused
    // first.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an old error would look
    // like a bad number.
    errno = 0;
    // Base 16 takes the 0x as optional: "378" and "0x378" both give 888. The value is written even
    // when the checks below then fail.
    value = std::strtoul(text.c_str(), &end, 16);
    return errno == 0 && *end == '\0' && value <= highest;
}

bool ParseResetOption(const std::string& value, PortForm& form, std::string& error)
{
    // The line itself shows whether a reset option came before, so a repeat is refused instead of
    // replacing the first.
    if (IsWired(form.reset)) {
        error = "a second reset line (the port has one on " + ResetLineName(form.reset) + ")";
        return false;
    }
    return ParseResetLine(value, form.reset, error);
}

bool ParseTypeOption(const std::string& value, PortForm& form, std::string& error)
{
    return ParseBoardType(value, form.setup, error);
}

bool ParseSwapOption(const std::string& value, PortForm& form, std::string& error)
{
    return ParseLineSwap(value, form.setup, error);
}

// The options every form takes, after commas in any order; they are taken
// off before the form reads what is its own.
struct AnyFormOption {
    const char* name;   // with its "="
    const char* usage;  // for the message on an option no form knows
    bool (*parse)(const std::string& value, PortForm& form, std::string& error);
};

// A new option for these forms needs only a row here: the matching and the text of the error
// messages both come from this table.
const AnyFormOption anyFormOptions[] = {
    {"reset=", "reset=Dn:L", ParseResetOption},
    {"type=", "type=TYPE", ParseTypeOption},
    {"swap=", "swap=LINE:LINE", ParseSwapOption},
};

// "reset=Dn:L, type=TYPE or swap=LINE:LINE"
std::string AnyFormUsages()
{
    constexpr std::size_t count = std::size(anyFormOptions);
    std::string usages;
    // With three rows the separators are nothing, a comma, then "or" before the last, where i + 1
    // equals the count.
    for (std::size_t i = 0; i < count; ++i)
        usages += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + anyFormOptions[i].usage;
    return usages;
}

// Null means that the option is not a common one and is left for the form itself to judge.
const AnyFormOption* AnyFormOptionOf(const std::string& option)
{
    for (const AnyFormOption& entry : anyFormOptions)
        if (StartsWith(option.c_str(), entry.name)) return &entry;
    return nullptr;
}

// Parses the any-form options of text into form; own gets the rest, the
// form with the options that are its own.
bool TakeAnyFormOptions(const std::string& text, PortForm& form, std::string& own, std::string& error)
{
    size_t comma = text.find(',');
    // Without a comma the position is npos, and substr then takes the whole text.
    own = text.substr(0, comma);
    while (comma != std::string::npos) {
        const size_t next = text.find(',', comma + 1);
        // For the last option next is npos; the length is then far too large and substr cuts it at
        // the end of the text. In "sim:a,absent" the comma is at 5, so the option is everything
        // from 6 on.
        const std::string option = text.substr(comma + 1, next - comma - 1);
        if (const AnyFormOption* entry = AnyFormOptionOf(option)) {
            if (!entry->parse(option.substr(std::strlen(entry->name)), form, error)) {
                // The parsers report only the reason; the option it belongs to is put in front
                // here.
                error = option + ": " + error;
                return false;
            }
        } else {
            // The comma goes back in, so the form's parser sees the usual syntax:
            // "sim:b,type=T,absent" leaves "sim:b,absent" once the type is accepted.
            own += "," + option;
        }
        comma = next;
    }
    return true;
}

// A form without options of its own leaves none behind.
bool RefuseOwnOptions(const char* rest, std::string& error)
{
    const char* comma = std::strchr(rest, ',');
    if (!comma) return false;
    // Only the first leftover is named: for "0x378,foo,bar" the message quotes foo.
    const std::string option = std::string(comma + 1).substr(0, std::strcspn(comma + 1, ","));
    error = "unknown port option \"" + option + "\" (expected " + AnyFormUsages() + ")";
    return true;
}

// "none" is the whole text, a device at least one character after /dev/.
bool ParseNone(const char* rest, PortForm&, std::string& error)
{
    // The prefix match alone would also let "nonesuch" through; its rest, "such", is refused here.
    if (*rest == '\0') return true;
    error = UnknownForm;
    return false;
}

bool ParseDevice(const char* rest, PortForm& form, std::string& error)
{
    if (RefuseOwnOptions(rest, error)) return false;
    if (*rest == '\0') {
        error = UnknownForm;
        return false;
    }
    // The caller cut the prefix off to get rest; the device path needs it back.
    form.device = std::string(DevicePrefix) + rest;
    return true;
}

bool ParseDirect(const char* text, PortForm& form, std::string& error)
{
    if (RefuseOwnOptions(text, error)) return false;
    unsigned long base = 0;
    // Base 0 is refused because a base word of 0 stands for no port. The upper limit also makes
    // the cast to 16 bits below lossless.
    if (!ParseHex(text, HighestBase, base) || base == 0) {
        error = "not a port base (expected e.g. io:0x378)";
        return false;
    }
    form.ioBase = static_cast<uint16_t>(base);
    return true;
}

std::string UnknownOption(const std::string& option)
{
    return "unknown board option \"" + option + "\" (expected stuck=FIRST-LAST, absent, highshift, "
           "addr=A0..A17:0|1, data=D0..D7:0|1, slow=NS, flaky=ADDR, " + AnyFormUsages() + ")";
}

// "FIRST-LAST" in hexadecimal; an inverted range is told apart, since it
// is a slip of the hand rather than an unknown option.
bool ParseStuck(const std::string& option, SimBoardOptions& board, std::string& error)
{
    const std::string range = option.substr(std::strlen(StuckOption));
    const size_t dash = range.find('-');
    unsigned long first = 0, last = 0;
    // "stuck=100-1FF" gives 256 and 511. A second dash is refused too: in "1-2-3" the last part is
    // "2-3", which ParseHex does not use up.
    if (dash == std::string::npos || !ParseHex(range.substr(0, dash), HighestAddress, first) ||
        !ParseHex(range.substr(dash + 1), HighestAddress, last)) {
        error = UnknownOption(option);
        return false;
    }
    if (first > last) {
        error = "board option \"" + option + "\": inverted range (the first address is above the last)";
        return false;
    }
    board.stuck = true;
    board.stuckFirst = static_cast<int32_t>(first);
    board.stuckLast = static_cast<int32_t>(last);
    return true;
}

// The plain words must match whole and stuck= by its prefix; what remains is offered to
// ParseSimFault, and what that declines is reported as unknown.
bool ParseSimOption(const std::string& option, SimBoardOptions& board, std::string& error)
{
    if (option == AbsentOption) {
        board.absent = true;
        return true;
    }
    if (option == HighShiftOption) {
        board.highShift = true;
        return true;
    }
    if (StartsWith(option.c_str(), StuckOption)) return ParseStuck(option, board, error);
    if (ParseSimFault(option, board.faults)) return true;
    error = UnknownOption(option);
    return false;
}

bool ParseSim(const char* rest, PortForm& form, std::string& error)
{
    const std::string text = rest;
    size_t comma = text.find(',');
    // The path ends at the first comma, so a board file whose name contains a comma cannot be
    // given.
    form.board.path = text.substr(0, comma);
    if (form.board.path.empty()) {
        error = "no board file (expected sim:PATH)";
        return false;
    }
    while (comma != std::string::npos) {
        const size_t next = text.find(',', comma + 1);
        // The first bad option ends the parse, with the path and earlier options already stored in
        // the form; the caller has to go by the result. The length wraps for the last option and
        // substr limits it, as in TakeAnyFormOptions.
        if (!ParseSimOption(text.substr(comma + 1, next - comma - 1), form.board, error)) return false;
        comma = next;
    }
    return true;
}

// The number at the end of a device name: 0 for /dev/parport0.
int DeviceNumber(const std::string& device)
{
    // Walks back over the trailing digits: "/dev/parport12" has 14 characters and digits stops at
    // 12, which leaves "12".
    size_t digits = device.size();
    while (digits > 0 && device[digits - 1] >= '0' && device[digits - 1] <= '9') --digits;
    // -1 for a name without a number or with more than three digits; the limit also keeps atoi far
    // from overflow.
    if (digits == device.size() || device.size() - digits > 3) return -1;
    return std::atoi(device.c_str() + digits);
}

// Gives 0 whenever the base cannot be learnt: no number in the name, no such file, no number in
// it, or one too high.
uint16_t ProcBase(const std::string& device, const char* procRoot)
{
    const int number = DeviceNumber(device);
    if (number < 0) return 0;
    const std::string path = std::string(procRoot) + "/parport" + std::to_string(number) + "/base-addr";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return 0;
    unsigned long base = 0;
    // The file is read as decimal, and only its first number counts: 888 is base 0x378.
    const bool ok = std::fscanf(file, "%lu", &base) == 1;
    std::fclose(file);
    return ok && base <= HighestBase ? static_cast<uint16_t>(base) : 0;
}

uint16_t NoBase(const PortForm&, int, const char*) { return 0; }
uint16_t DeviceBase(const PortForm& form, int lpt, const char* procRoot)
{
    // A 0 from ProcBase means not found, and the classic base of the LPT number stands in.
    if (const uint16_t base = ProcBase(form.device, procRoot)) return base;
    return ClassicBase(lpt);
}
uint16_t DirectBase(const PortForm& form, int, const char*) { return form.ioBase; }
uint16_t BoardBase(const PortForm&, int lpt, const char*) { return ClassicBase(lpt); }

std::string DescribeNone(const PortForm&) { return NoneForm; }
std::string DescribeDevice(const PortForm& form) { return form.device; }
std::string DescribeDirect(const PortForm& form)
{
    char text[16];
    // The longest result is "io:0x" and four digits, ten bytes with the terminating zero, so it
    // fits.
    std::snprintf(text, sizeof text, "%s0x%x", DirectPrefix, form.ioBase);
    return text;
}
std::string DescribeBoard(const PortForm& form) { return BoardFileLabel + form.board.path; }

void* OpenDevice(const PortForm& form, std::string& error) { return OpenPpdevPort(form.device, error); }
void* OpenDirect(const PortForm& form, std::string& error) { return OpenDirectPort(form.ioBase, error); }
// The board's target hangs on the port's reset line.
void* OpenBoard(const PortForm& form, std::string& error)
{
    // The form is const, so the reset line is added to a copy. It was parsed as a common option
    // and is kept in the form, not in the board's options.
    SimBoardOptions board = form.board;
    board.resetLine = form.reset;
    return OpenSimBoard(board, error);
}

const PortBackend* NoBackend(const PortForm&) { return nullptr; }
const PortBackend* DeviceBackend(const PortForm&) { return &ppdevBackend; }
const PortBackend* DirectBackend(const PortForm&) { return &directIoBackend; }
const PortBackend* BoardBackend(const PortForm& form) { return SimBoardBackendFor(form.board); }

// Each port form: the text it begins with, what the rest says, and the port
// that it names.
struct FormEntry {
    PortKind kind;
    const char* prefix;
    bool (*parse)(const char* rest, PortForm& form, std::string& error);
    uint16_t (*baseWord)(const PortForm& form, int lpt, const char* procRoot);
    std::string (*describe)(const PortForm& form);
    const PortBackend* (*backend)(const PortForm& form);
    void* (*open)(const PortForm& form, std::string& error);
};

// The row for none must stay first, since EntryOf falls back to it. Otherwise the order is free,
// as no prefix here begins another.
const FormEntry forms[] = {
    {PortKind::None, NoneForm, ParseNone, NoBase, DescribeNone, NoBackend, nullptr},
    {PortKind::Ppdev, DevicePrefix, ParseDevice, DeviceBase, DescribeDevice, DeviceBackend, OpenDevice},
    {PortKind::DirectIo, DirectPrefix, ParseDirect, DirectBase, DescribeDirect, DirectBackend, OpenDirect},
    {PortKind::Sim, SimPrefix, ParseSim, BoardBase, DescribeBoard, BoardBackend, OpenBoard},
};

const FormEntry& EntryOf(PortKind kind)
{
    for (const FormEntry& entry : forms)
        if (entry.kind == kind) return entry;
    return forms[0];
}

}  // namespace

uint16_t ClassicBase(int lpt) { return lpt >= 1 && lpt <= 3 ? ClassicBases[lpt - 1] : 0; }

// The form is cleared first, so nothing of an earlier parse survives. After a failure it may hold
// options already read, but its kind is still None.
bool ParsePortForm(const char* text, PortForm& form, std::string& error)
{
    form = PortForm{};
    std::string own;
    if (!TakeAnyFormOptions(text, form, own, error)) return false;
    for (const FormEntry& entry : forms) {
        if (!StartsWith(own.c_str(), entry.prefix)) continue;
        if (!entry.parse(own.c_str() + std::strlen(entry.prefix), form, error)) return false;
        // Set only after the row's parser has accepted the rest.
        form.kind = entry.kind;
        return true;
    }
    error = UnknownForm;
    return false;
}

// Device numbers start at 0, so LPT1 looks for /dev/parport0. A port with neither a device nor the
// default board keeps the kind None. The board file is needed only for LPT1 and must not be null
// then.
PortForm DefaultPortForm(int lpt, bool (*deviceExists)(const char*), const char* defaultBoardFile)
{
    PortForm form;
    const std::string device = DefaultDevice + std::to_string(lpt - 1);
    if (deviceExists(device.c_str())) {
        form.kind = PortKind::Ppdev;
        form.device = device;
    } else if (lpt == 1) {
        form.kind = PortKind::Sim;
        form.board.path = defaultBoardFile;
        // Tells a board chosen here from one named in a port form, for which ParsePortForm leaves
        // this false.
        form.defaultBoard = true;
    }
    return form;
}

uint16_t PortBaseWord(const PortForm& form, int lpt, const char* procRoot)
{
    return EntryOf(form.kind).baseWord(form, lpt, procRoot);
}

std::string DescribePortForm(const PortForm& form) { return EntryOf(form.kind).describe(form); }

// The two nulls differ: a null backend means that no port is wanted, while a backend with a null
// context means that opening failed and error has the reason.
const PortBackend* OpenPortForm(const PortForm& form, void*& context, std::string& error)
{
    const FormEntry& entry = EntryOf(form.kind);
    context = entry.open ? entry.open(form, error) : nullptr;
    return entry.backend(form);
}
