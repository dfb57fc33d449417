// Raw ROM images: every byte of the file, or one byte lane of it for boards
// that carry the even and odd halves of a 16-bit bus in separate EPROMs.
#include "images/binary.h"

#include "platform/files.h"

namespace {

bool LaneTakes(LoadMethod method, uint32_t position)
{
    switch (method) {
    case Even:
        return position % 2 == 0;
    case Odd:
        return position % 2 == 1;
    default:
        return true;
    }
}

// Hands the lane's bytes of the file, from address on, to the sink; gives
// Ok, the read error, or what the sink refused a byte with.
Status CopyToSink(DosFile& file, int32_t address, LoadMethod method, const ImageSink& sink)
{
    const uint64_t length = FileLength(file);
    uint64_t read = 0;
    uint8_t block[FileBlockSize];
    uint32_t position = 0;
    for (;;) {
        uint16_t count = 0;
        if (uint8_t code = FileRead(file, block, FileBlockSize, count); code != 0) return StatusOfCode(code);
        if (count == 0) return Status::Ok;
        read += count;
        SinkProgress(sink, read, length);
        for (uint16_t i = 0; i < count; ++i, ++position) {
            if (!LaneTakes(method, position)) continue;
            const Status status = SinkWrite(sink, {address, static_cast<uint32_t>(address), block[i], position});
            if (status != Status::Ok) return status;
            ++address;
        }
    }
}

}  // namespace

Outcome LoadBinary(const std::string& fileName, int32_t startAddress, LoadMethod method, const ImageSink& sink)
{
    Outcome outcome;
    DosFile file;
    outcome.status = StatusOfCode(FileOpenRead(file, fileName));
    if (outcome.status != Status::Ok) return outcome;
    outcome.opened = outcome.placed = outcome.changed = true;
    outcome.start = startAddress;
    SinkBegin(sink);
    outcome.status = CopyToSink(file, startAddress, method, sink);
    // A stop that came while a read waited ends the load too, with no byte
    // after it.
    if (!Stopped(outcome.status) && SinkStopWanted(sink)) outcome.status = Status::LoadStopped;
    FileClose(file);
    SinkFinish(sink, outcome.status);
    return outcome;
}
