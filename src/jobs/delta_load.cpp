// SPDX-License-Identifier: GPL-2.0-or-later
#include "jobs/delta_load.h"

#include "images/hex_loader.h"
#include "link/board_tag.h"
#include "link/known_contents.h"
#include "platform/files.h"
#include "platform/known_store.h"

#include <cstdio>
#include <vector>

namespace {

// Finds out which bytes of an image a board already holds, so that a load can leave them
// unwritten. PrepareDeltaLoad runs the file once into memory, and TrustKnownRecord sets the
// board's record against that copy, then the tag, then a sample read from the board. The verdict
// is left in a DeltaLoad, which WriteDelta consults for each byte of the real load and whose
// counters it raises, so the judging has to be over before the first byte.
constexpr uint32_t AddressMask = KnownBoardSize - 1;
constexpr uint32_t SpreadSamples = 32;  // besides the first and the last

Status CopyByte(void* context, const ImageByte& byte)
{
    AddDeltaImageByte(*static_cast<DeltaImage*>(context), byte.address, byte.value);
    return Status::Ok;
}

// Board addresses of the image whose value the record already holds;
// recorded tells whether the record holds any of its addresses at all.
std::vector<uint32_t> KnownAlready(const DeltaImage& copy, const Board& board, bool& recorded)
{
    std::vector<uint32_t> known;
    recorded = false;
    // Walking upwards keeps the list in address order, which is why the first and last entries
    // sampled are the lowest and highest known addresses.
    for (uint32_t at = 0; at < KnownBoardSize; ++at) {
        uint8_t value = 0;
        if (!copy.present[at] || !KnownByte(board, static_cast<int32_t>(at), value)) continue;
        recorded = true;
        if (value == copy.values[at]) known.push_back(at);
    }
    return known;
}

// The first, the last and SpreadSamples evenly between them.
std::vector<uint32_t> Sample(const std::vector<uint32_t>& known)
{
    const size_t wanted = SpreadSamples + 2;
    if (known.size() <= wanted) return known;
    std::vector<uint32_t> sample;
    // With 100 known addresses and 34 wanted, the index is i * 99 / 33, so 0, 3, 6 and so on up to
    // 99. Both ends are hit exactly, and no entry comes twice because the list is longer than the
    // sample.
    for (size_t i = 0; i < wanted; ++i) sample.push_back(known[i * (known.size() - 1) / (wanted - 1)]);
    return sample;
}

void CheckSample(const Board& board, const DeltaImage& copy, const std::vector<uint32_t>& known, DeltaLoad& delta)
{
    delta.trust = DeltaTrust::Trusted;
    for (uint32_t at : Sample(known)) {
        // Counted before the comparison, so the address that ends the sampling is included in
        // checked.
        ++delta.checked;
        uint8_t value = 0;
        LinkReadByte(board, static_cast<int32_t>(at), value);
        if (value == copy.values[at]) continue;
        delta.trust = DeltaTrust::Differs;
        delta.differsAt = static_cast<int32_t>(at);
        return;
    }
}

// A byte only sent is read back; Ok with same true when the board holds it.
Status ReadBack(DeltaWriter& writer, const ImageByte& byte, bool& same)
{
    same = false;
    // Asked here as well as in the covered sink, because a byte that proves equal never gets that
    // far, and a long run of them must still be stoppable.
    if (const Status stop = writer.target.stopCheck(); stop != Status::Ok) return stop;
    uint8_t value = 0;
    if (const Status status = LinkReadByte(writer.target.board, byte.address, value); status != Status::Ok)
        return status;
    // Adds to the count the sample began; a read that failed is not counted.
    ++writer.delta->checked;
    same = value == byte.value;
    return Status::Ok;
}

Status WriteDelta(void* context, const ImageByte& byte)
{
    auto& writer = *static_cast<DeltaWriter*>(context);
    ++writer.delta->total;
    if (!writer.writes) return SinkWrite(writer.cover.covered, byte);
    const DeltaStanding standing =
        DeltaStandingOf(*writer.delta, writer.target.board, byte.address, byte.value, writer.target.verify);
    if (standing == DeltaStanding::Holds) return Status::Ok;
    if (standing == DeltaStanding::SentOnly) {
        bool same = false;
        // Three ways out: a stop or failed read ends the load with its status, an equal byte
        // returns Ok unwritten, and a differing one falls through to be written.
        if (const Status status = ReadBack(writer, byte, same); status != Status::Ok || same) return status;
    }
    // Raised before the write, so a byte whose write fails is in the figure too.
    ++writer.delta->written;
    return SinkWrite(writer.cover.covered, byte);
}

}  // namespace

DeltaImage EmptyDeltaImage()
{
    DeltaImage image;
    // Both arrays get their full size here, filled with zeros, since AddDeltaImageByte indexes
    // them without growing them.
    image.values.resize(KnownBoardSize);
    image.present.resize(KnownBoardSize);
    return image;
}

void AddDeltaImageByte(DeltaImage& image, int32_t address, uint8_t value)
{
    // The mask wraps addresses as the size is a power of two: KnownBoardSize itself lands at 0. If
    // two bytes of the file fall on one address the later value stays, but bytes counts both.
    const uint32_t at = static_cast<uint32_t>(address) & AddressMask;
    image.values[at] = value;
    image.present[at] = true;
    ++image.bytes;
}

ImageSink CollectingDeltaImage(DeltaImage& image)
{
    ImageSink sink;
    sink.context = &image;
    sink.write = CopyByte;
    return sink;
}

void TrustKnownRecord(const Board& board, const DeltaImage& image, DeltaLoad& delta)
{
    delta = DeltaLoad{};
    CheckKnownRecord(board);
    if (!HasKnownRecord(board)) return;
    // An image of no bytes (the file cannot be opened) has nothing to decide.
    if (image.bytes == 0) delta.trust = DeltaTrust::Trusted;
    bool recorded = false;
    const std::vector<uint32_t> known = KnownAlready(image, board, recorded);
    // A record that holds the image's addresses, each with another value,
    // has nothing to pass over and nothing to sample.
    if (known.empty() && recorded) delta.trust = DeltaTrust::NoneMatch;
    // Reached with nothing recorded at the image's addresses, the verdict set so far stands:
    // Trusted for an image of no bytes, otherwise the one a fresh DeltaLoad starts with.
    if (known.empty()) return;
    // The tag is settled before the sample: a board with another tag loses its record and is not
    // sampled at all.
    if (!BoardTagMatches(board)) {
        delta.trust = DeltaTrust::TagDiffers;
        ForgetKnownContents(board);
        return;
    }
    CheckSample(board, image, known, delta);
    // A board that differs where it was sampled was changed behind the
    // program's back (power, other software): nothing of the record holds.
    if (delta.trust == DeltaTrust::Differs) ForgetKnownContents(board);
}

DeltaStanding DeltaStandingOf(const DeltaLoad& delta, const Board& board, int32_t address, uint8_t value,
                              bool verify)
{
    uint8_t known = 0;
    bool read = false;
    if (delta.trust != DeltaTrust::Trusted || !KnownByte(board, address, known, read) || known != value)
        return DeltaStanding::Unknown;
    // Without verify, what was sent is trusted as taken.
    return !verify || read ? DeltaStanding::Holds : DeltaStanding::SentOnly;
}

void PrepareDeltaLoad(const ImageFile& image, const Board& board, DeltaLoad& delta)
{
    delta = DeltaLoad{};
    // Asked first, so that without a record the file is not read an extra time.
    if (!HasKnownRecord(board)) return;
    // The first pass would take what the load itself must read.
    if (!IsRegularFile(image.fileName)) {
        delta.trust = DeltaTrust::Stream;
        return;
    }
    DeltaImage copy = EmptyDeltaImage();
    // The copy serves the verdict alone. The load reads the file again, and each of its bytes is
    // then held against the record itself.
    LoadImageFile(image, CollectingDeltaImage(copy));
    TrustKnownRecord(board, copy, delta);
}

ImageSink PassingOverKnown(DeltaWriter& writer, DeltaLoad& delta, const BoardTarget& target, bool writes,
                           const ImageSink& covered)
{
    writer = DeltaWriter{};
    writer.cover.covered = covered;
    // Only a pointer is kept: the counters go straight into the caller's DeltaLoad, which must
    // live until the load is over.
    writer.delta = &delta;
    writer.target = target;
    writer.writes = writes;
    return Covering(writer.cover, WriteDelta);
}

std::string DeltaTrustWords(const DeltaLoad& delta)
{
    if (delta.trust == DeltaTrust::Trusted) return {};
    if (delta.trust == DeltaTrust::NoRecord) return "no record";
    if (delta.trust == DeltaTrust::Stream) return "a stream";
    if (delta.trust == DeltaTrust::NoneMatch) return "no byte matched";
    if (delta.trust == DeltaTrust::TagDiffers) return "board tag differs";
    char text[48];
    // Whatever is left is told as a differing sample, with the address CheckSample stored; 1234h
    // shows as 01234.
    std::snprintf(text, sizeof text, "board differs at %05X", static_cast<unsigned>(delta.differsAt));
    return text;
}

std::string DeltaTrustText(const DeltaLoad& delta)
{
    if (delta.trust == DeltaTrust::Trusted) return {};
    if (delta.trust == DeltaTrust::NoRecord) return "No record of what the board holds: writing every byte";
    if (delta.trust == DeltaTrust::Stream) return "The file is a stream, read only once: writing every byte";
    if (delta.trust == DeltaTrust::NoneMatch) return "No byte of the file matches the record: writing every byte";
    if (delta.trust == DeltaTrust::TagDiffers)
        return "The board does not show the tag its record names: writing every byte";
    char text[80];
    std::snprintf(text, sizeof text, "The board differs from its record at %05X: writing every byte",
                  static_cast<unsigned>(delta.differsAt));
    return text;
}

std::string DeltaCountText(const DeltaLoad& delta)
{
    char text[80];
    // checked is the sample plus the bytes read back during the load. After a complete load, 10 of
    // 100 written means that 90 were passed over.
    std::snprintf(text, sizeof text, "%u of %u bytes written, %u checked", delta.written, delta.total,
                  delta.checked);
    return text;
}
