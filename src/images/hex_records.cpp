#include "images/hex_records.h"

#include "images/image_writer.h"
#include "platform/console/console.h"
#include "screen/hex_text.h"
#include "state/settings.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view InvalidFileText = "Invalid file type";
constexpr std::string_view WriteErrorText = "Writing ROMUX error...";
constexpr std::string_view ChecksumErrorText = "Checksum error in line ";

// What may follow a record's checksum: editors and mail leave blanks.
bool OnlyBlanks(std::string_view rest)
{
    return rest.find_first_not_of(" \t") == std::string_view::npos;
}

void StopOnChecksum(uint32_t lineNumber)
{
    WriteText(std::string(ChecksumErrorText) + std::to_string(lineNumber));
    WriteChar(Bell);
    loadFailed = true;
}

}  // namespace

uint32_t TakeHexField(HexLoad& load, int width)
{
    std::size_t at = std::min(load.next, load.line.size());
    std::string field = load.line.substr(at, static_cast<std::size_t>(width));
    load.next = at + field.size();
    if (width <= WordField) return HexToWord(field);
    int32_t value = 0;
    HexToLong(field, value);
    return static_cast<uint32_t>(value);
}

void RefuseLine()
{
    WriteText(InvalidFileText);
    WriteChar(Bell);
    loadFailed = true;
}

bool CheckFrame(HexLoad& load, std::size_t countAt, unsigned pairs, uint8_t sum)
{
    std::size_t end = countAt + std::size_t{pairs} * ByteField;
    if (load.line.size() < end || !OnlyBlanks(std::string_view(load.line).substr(end))) {
        RefuseLine();
        return false;
    }
    // Each pair is read as the fields are (HexToWord), so a character that
    // is not a digit changes the sum and is caught here.
    unsigned total = 0;
    for (std::size_t at = countAt; at < end; at += ByteField) total += HexToWord(load.line.substr(at, ByteField));
    if (static_cast<uint8_t>(total) != sum) {
        StopOnChecksum(load.lineNumber);
        return false;
    }
    return true;
}

uint32_t WrappedAddress(uint32_t address)
{
    return address & static_cast<uint32_t>(MemoryTop);
}

bool TakeFirstRecord(HexLoad& load, uint32_t start)
{
    if (!load.firstRecord) return false;
    viewAddress = static_cast<int32_t>(start);
    load.firstRecord = false;
    return true;
}

bool WriteRecordBytes(HexLoad& load, uint32_t imageStart, uint32_t start, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        auto value = static_cast<uint8_t>(TakeHexField(load, ByteField));
        if (!WriteImageByte({static_cast<int32_t>(start + i), imageStart + i, value})) {
            if (ImageStopResult() == 0) {  // a stop has a text of its own
                WriteText(WriteErrorText);
                WriteChar(Bell);
            }
            loadFailed = true;
            return false;
        }
    }
    return true;
}
