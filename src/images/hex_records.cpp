#include "images/hex_records.h"

#include "images/image_writer.h"
#include "images/progress.h"
#include "platform/console/console.h"
#include "screen/hex_text.h"
#include "state/settings.h"

#include <algorithm>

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
            WriteText(WriteErrorText);
            WriteChar(Bell);
            loadFailed = true;
            return false;
        }
    }
    return true;
}
