/*
 * Finds how far an image reaches while it is written, then sums what the board holds over the
 * EPROM range that covers it. StartChecksum saves the current image writer in run and installs one
 * that notes addresses and forwards each call. ReportChecksum reinstates the saved writer, picks
 * the range from the noted address, reads it through the link and prints the figures. Both share
 * run, so a start must come before its report.
 */
#include "images/checksum.h"

#include "images/image_writer.h"
#include "link/link.h"
#include "platform/console/console.h"
#include "platform/crc32.h"
#include "state/settings.h"

#include <cstdio>
#include <vector>

namespace {

// Kept in ascending size, since the search takes the first range that fits.
constexpr EpromRange epromTypes[] = {
    {"2764", 0x2000}, {"27128", 0x4000}, {"27256", 0x8000}, {"27512", 0x10000}, {"27010", 0x20000},
};
constexpr uint16_t SumMask = 0xFFFF;

struct ChecksumRun {
    ImageWriter replaced;
    bool wrote;
    int32_t highest;
};

ChecksumRun run;

void PassBegin(void*)
{
    BeginCovered(run.replaced);
}

bool NoteAndPass(void*, const ImageByte& byte)
{
    const int32_t address = byte.address & LinkAddressMask;
    // The first byte sets highest whatever its address; later ones only raise it. It is noted
    // before the write, whatever that returns.
    if (!run.wrote || address > run.highest) run.highest = address;
    run.wrote = true;
    return run.replaced.write(run.replaced.context, byte);
}

void PassFinish(void*, bool complete)
{
    FinishCovered(run.replaced, complete);
}

// Sum of the bytes, modulo 10000h.
uint16_t Sum16(const uint8_t* data, std::size_t size)
{
    unsigned sum = 0;
    // FFFFh plus 02h wraps to 0001h.
    for (std::size_t i = 0; i < size; ++i) sum = (sum + data[i]) & SumMask;
    return static_cast<uint16_t>(sum);
}

}  // namespace

EpromRange SmallestEpromHolding(int32_t address)
{
    // 1FFFh gives the 2764, 2000h the 27128; a negative address, or one from 20000h up, gives
    // none.
    for (const EpromRange& range : epromTypes)
        if (address >= 0 && address < range.size) return range;
    return {nullptr, 0};
}

EpromRange ChecksumRange(bool wrote, int32_t highest)
{
    // A highest of 0 may mean a byte at address 0 or no byte, so wrote has to decide.
    if (!wrote) return {nullptr, 0};
    return SmallestEpromHolding(highest);
}

std::vector<uint8_t> ReadEpromRange(uint16_t port, const EpromRange& range)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(range.size));
    for (int32_t a = 0; a < range.size; ++a) bytes[static_cast<size_t>(a)] = LinkReadByte(port, a);
    return bytes;
}

// The range is worked out again from highest for the text, so bytes must hold that same range.
bool ReportChecksumOf(bool wrote, int32_t highest, const std::vector<uint8_t>& bytes, const std::string& lead)
{
    char text[96];
    if (!wrote) {
        WriteLine(lead + " Checksum: the image has no bytes");
        return false;
    }
    const EpromRange range = SmallestEpromHolding(highest);
    if (!range.type) {
        std::snprintf(text, sizeof text, " Checksum: the image reaches %05Xh, past every EPROM type",
                      static_cast<unsigned>(highest));
        WriteLine(lead + text);
        return false;
    }
    std::snprintf(text, sizeof text, " Checksum %s, 00000h-%05Xh: sum %04Xh, CRC-32 %08Xh", range.type,
                  static_cast<unsigned>(range.size - 1), Sum16(bytes.data(), bytes.size()),
                  static_cast<unsigned>(Crc32(bytes.data(), bytes.size())));
    WriteLine(lead + text);
    return true;
}

void StartChecksum()
{
    // The old writer is saved before its slot is taken; a second start before the report would
    // lose it.
    run = ChecksumRun{CurrentImageWriter(), false, 0};
    UseImageWriter({PassBegin, NoteAndPass, PassFinish, nullptr});
}

bool ReportChecksum()
{
    UseImageWriter(run.replaced);
    const EpromRange range = ChecksumRange(run.wrote, run.highest);
    // With no type the board is not read, and the report returns before it uses the empty bytes.
    const std::vector<uint8_t> bytes = range.type ? ReadEpromRange(settings.dataPort, range) : std::vector<uint8_t>{};
    return ReportChecksumOf(run.wrote, run.highest, bytes, "");
}
