// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/image_file.h"

#include "platform/files.h"
#include "platform/spool.h"
#include "screen/disk_error.h"

#include <cstdio>

namespace {

// seen tells "no byte yet" from a real lowest address of 0.
struct Lowest {
    bool seen = false;
    uint32_t address = 0;
};

Status NoteLowest(void* context, const ImageByte& byte)
{
    auto& lowest = *static_cast<Lowest*>(context);
    if (!lowest.seen || byte.imageAddress < lowest.address) lowest = {true, byte.imageAddress};
    return Status::Ok;
}

// Addresses rise through a run, so its first byte is its lowest and stands for all of it. The run
// must hold at least one byte.
RunTaken NoteLowestRun(void* context, const ImageRun& run)
{
    NoteLowest(context, RunByte(run, 0));
    return {run.count, Status::Ok};
}

// A whole pass over the file with offset 0, so the addresses noted are the file's own. Its outcome
// is dropped: a file that fails midway gives the lowest address met so far, and the load that
// follows reads it again and returns its own outcome.
uint32_t LowestAddress(const ImageFile& image)
{
    Lowest lowest;
    ImageSink noting;
    noting.context = &lowest;
    noting.write = NoteLowest;
    noting.writeRun = NoteLowestRun;
    LoadByFileType(image.type, All, image.fileName, 0, noting);
    return lowest.address;
}

Outcome LoadPlaced(const ImageFile& image, const ImageSink& sink)
{
    uint32_t base = ImageBase(image);
    if (image.zeroBase == ZeroBase::LowestEven) base &= ~uint32_t{1};
    // Unsigned subtraction wraps where a signed one could overflow. With a lowest address of
    // 8001h, LowestEven and an offset of 100h, base is 8000h and the loader gets -7F00h, so that
    // byte lands at 101h, still in the odd lane.
    const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(image.offset) - base);
    Outcome outcome = LoadByFileType(image.type, image.method, image.fileName, offset, sink);
    // The loader was only given the combined offset, so the base is added to the outcome here for
    // the caller.
    outcome.base = base;
    return outcome;
}

}  // namespace

uint32_t ImageBase(const ImageFile& image)
{
    // A binary file's first byte is its address 0, whatever the offset.
    return image.type == Binary ? 0 : LowestAddress(image);
}

Outcome LoadImageFile(const ImageFile& image, const ImageSink& sink)
{
    // A binary file's base is 0, so taking it off changes nothing and one pass is enough, even for
    // a stream.
    if (image.zeroBase == ZeroBase::None || image.type == Binary)
        return LoadByFileType(image.type, image.method, image.fileName, image.offset, sink);
    if (IsRegularFile(image.fileName)) return LoadPlaced(image, sink);
    // A stream gives its bytes once: the base comes from a copy, and the
    // load reads the same copy.
    Spool spool;
    if (const uint8_t code = SpoolStream(image.fileName, spool); code != 0) {
        Outcome outcome;
        outcome.status = StatusOfCode(code);
        // Opened, and then stopped or failed while it was read: the load
        // began, and ends as one that the same happened to.
        outcome.opened = spool.fd >= 0;
        // EndSpool comes after fd has been looked at, and on this path too, since a copy may have
        // been begun.
        EndSpool(spool);
        // The sink gets its begin and finish although no byte came, so what it does at either end
        // still happens. A stream that never opened leaves it untouched.
        if (outcome.opened) {
            SinkBegin(sink);
            SinkFinish(sink, outcome.status);
        }
        return outcome;
    }
    // Only the name changes; type, lane, offset and zeroBase stay as asked. Both passes of
    // LoadPlaced open the copy by that name, so the spool is ended only after it returns.
    ImageFile copy = image;
    copy.fileName = spool.name;
    const Outcome outcome = LoadPlaced(copy, sink);
    EndSpool(spool);
    return outcome;
}

std::string FileFailureWords(const Outcome& outcome)
{
    const std::string line = outcome.line == 0 ? std::string() : " in line " + std::to_string(outcome.line);
    switch (outcome.status) {
    case Status::ChecksumError: return "checksum error" + line;
    case Status::InvalidFile: return "invalid file type" + line;
    case Status::NoLoadableSegment: return "an ELF file with no loadable segment (an object file? link it first)";
    case Status::CountMismatch:
        return "the count record" + line + " says " + std::to_string(outcome.countSaid) + " data records, " +
               std::to_string(outcome.countFound) + " came before it";
    case Status::EndMissing:
        return "no end record after line " + std::to_string(outcome.line) +
               " (the file may be cut short); the records before it are loaded";
    case Status::LoadStopped: return "stopped";
    default: break;
    }
    // Other statuses take the general wording; when that is empty, the code number keeps the
    // reason from being blank.
    std::string words = OutcomeWords(outcome, true);
    return words.empty() ? "error " + std::to_string(CodeOf(outcome.status)) : words;
}

