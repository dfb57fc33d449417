// Intel hex and Motorola S-record loaders. Both formats are line-oriented
// text with fields at fixed positions, so one driver reads the file, keeps
// the progress line and runs a record handler per line; only the handlers
// know a format.
#include "state/settings.h"
#include "images/hex_loader.h"
#include "images/progress.h"
#include "link/link.h"
#include "platform/console/console.h"
#include "platform/files.h"
#include "screen/hex_text.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr uint8_t EndOfText = 0x1A;  // DOS editors close text files with it
constexpr std::size_t MaxLineLength = 255;

constexpr std::string_view CompleteText = " Loading...  complete       ";
constexpr std::string_view InvalidFileText = "Invalid file type";
constexpr std::string_view WriteErrorText = "Writing ROMUX error...";

// Intel hex record types.
constexpr uint16_t EndOfFileRecord = 0x01;
constexpr uint16_t ExtendedSegmentRecord = 0x02;
constexpr uint16_t StartSegmentRecord = 0x03;
constexpr uint16_t ExtendedLinearRecord = 0x04;
constexpr uint16_t StartLinearRecord = 0x05;

// Widths in characters of the fields the handlers take.
constexpr int ByteField = 2;
constexpr int WordField = 4;
constexpr int Address24Field = 6;
constexpr int Address32Field = 8;

// The file, read in blocks and cut into lines here: the DOS text reader did
// the same, and it keeps every line end convention under our control.
struct TextReader {
    DosFile file;
    uint8_t block[FileBlockSize];
    uint16_t filled = 0;
    uint16_t next = 0;
    bool ended = false;
    uint8_t error = 0;  // I/O code of a failed read after the open
};

// What one load works on; the record handlers take their fields from line.
struct HexLoad {
    std::string line;
    std::size_t next = 0;   // position of the next field in line
    int32_t offset = 0;
    uint32_t base = 0;      // Intel extended segment or linear address
    bool firstRecord = true;
};

TextReader reader;
HexLoad load;

void StartReading()
{
    reader.filled = 0;
    reader.next = 0;
    reader.ended = false;
    reader.error = 0;
}

bool FillBlock()
{
    ConsoleTick();  // a full-screen terminal shows the blinking progress meanwhile
    uint16_t done = 0;
    uint8_t code = FileRead(reader.file, reader.block, FileBlockSize, done);
    reader.next = 0;
    reader.filled = done;
    if (code != 0) reader.error = code;
    return code == 0 && done > 0;
}

// True while the text has a character at reader.next; reads the next
// block when the last one is used up.
bool CharWaiting()
{
    if (!reader.ended && reader.next == reader.filled && !FillBlock()) reader.ended = true;
    return !reader.ended;
}

bool EndsLine(uint8_t ch)
{
    return ch == CarriageReturn || ch == LineFeed || ch == EndOfText;
}

// A line ends at CR, LF or CR LF; toolchains on Linux write LF alone.
// Characters past the 255th are dropped. False when no line is left; a
// line cut off by a read error is dropped, not half loaded.
bool ReadTextLine(std::string& line)
{
    line.clear();
    while (CharWaiting()) {
        const uint8_t* from = reader.block + reader.next;
        const uint8_t* to = reader.block + reader.filled;
        const uint8_t* stop = std::find_if(from, to, EndsLine);
        std::size_t room = MaxLineLength - line.size();
        line.append(reinterpret_cast<const char*>(from), std::min(static_cast<std::size_t>(stop - from), room));
        reader.next = static_cast<uint16_t>(stop - reader.block);
        if (stop == to) continue;
        if (*stop == EndOfText) {
            reader.ended = true;
            break;
        }
        ++reader.next;
        if (*stop == CarriageReturn && CharWaiting() && reader.block[reader.next] == LineFeed) ++reader.next;
        return true;
    }
    return !line.empty() && reader.error == 0;
}

// Takes the next field of up to width characters off the current line
// (fewer when the line ends first): 2 and 4 characters by HexToWord, longer
// addresses by HexToLong.
uint32_t TakeHexField(int width)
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

// Writes count data bytes of the current record from address up; false
// when verify found a difference (the load stops there).
bool WriteRecordBytes(uint32_t address, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        auto value = static_cast<uint8_t>(TakeHexField(ByteField));
        auto target = static_cast<int32_t>(address);
        LinkWriteByte(target, value);
        if (settings.verify && LinkReadByte(target) != value) {
            WriteText(WriteErrorText);
            WriteChar(Bell);
            loadFailed = true;
            return false;
        }
        ++address;
    }
    return true;
}

uint32_t WrappedAddress(uint32_t address)
{
    return address & static_cast<uint32_t>(MemoryTop);
}

// Only the first record that has an address moves the dump's page.
bool TakeFirstRecord(uint32_t start)
{
    if (!load.firstRecord) return false;
    viewAddress = static_cast<int32_t>(start);
    load.firstRecord = false;
    return true;
}

// Runs one load: the blinking progress line, the lines of the file through
// handleRecord, and the steady closing text.
void LoadHexText(const std::string& fileName, int32_t offset, uint8_t& result,
                 void (*handleRecord)())
{
    uint8_t code = FileOpenRead(reader.file, fileName);
    if (code != 0) {
        result = code;
        return;
    }
    result = 0;
    ProgressMark mark = ShowBlinkingProgress();

    load.offset = offset;
    load.base = 0;
    load.firstRecord = true;
    loadFailed = false;
    StartReading();
    while (!loadFailed && ReadTextLine(load.line)) {
        if (load.line.empty()) continue;
        load.next = 0;
        handleRecord();
    }
    FileClose(reader.file);
    if (reader.error != 0) {
        // Half a file is not a loaded image: say so like any other stop and
        // let the caller name the error.
        result = reader.error;
        loadFailed = true;
    }

    ReturnToProgress(mark);
    WriteLine(loadFailed ? LoadingText : CompleteText);
    WriteChar(Bell);
    WriteLine();
}

void HandleIntelRecord()
{
    if (load.line[0] != ':') {
        RefuseLine();
        return;
    }
    load.next = 1;
    unsigned count = TakeHexField(ByteField);
    uint32_t address = TakeHexField(WordField);
    switch (TakeHexField(ByteField)) {
    case EndOfFileRecord:
        count = 0;
        break;
    case ExtendedSegmentRecord:
        load.base = TakeHexField(WordField) << 4;
        return;
    case ExtendedLinearRecord:
        load.base = TakeHexField(WordField) << 16;
        return;
    case StartSegmentRecord:
    case StartLinearRecord:
        return;
    default:
        // Type 00 and any type no writer emits: the record's bytes are data,
        // as they always were for this loader.
        break;
    }
    uint32_t start = WrappedAddress(load.base + address + static_cast<uint32_t>(load.offset));
    if (TakeFirstRecord(start)) memoryChanged = 1;
    WriteRecordBytes(start, count);
}

void HandleSRecord()
{
    if (load.line[0] != 'S') {
        RefuseLine();
        return;
    }
    // A lone "S" has no type and is passed over like a termination record.
    char type = load.line.size() > 1 ? load.line[1] : '\0';
    load.next = 2;
    unsigned count = TakeHexField(ByteField);
    uint32_t offset = static_cast<uint32_t>(load.offset);
    uint32_t start = 0;
    unsigned addressBytes = 0;
    switch (type) {
    case '1':
        start = WrappedAddress(TakeHexField(WordField) + offset);
        addressBytes = 2;
        break;
    case '2':
        start = TakeHexField(Address24Field) + offset;
        addressBytes = 3;
        break;
    case '3':
        start = TakeHexField(Address32Field) + offset;
        addressBytes = 4;
        break;
    default:
        return;
    }
    // The count covers address, data and checksum; one too small for them
    // is not an S-record, and the byte subtraction would run to 250-odd
    // bytes of zeros.
    if (count < addressBytes + 1) {
        RefuseLine();
        return;
    }
    TakeFirstRecord(start);
    if (WriteRecordBytes(start, count - addressBytes - 1)) memoryChanged = 1;
}

}  // namespace

void LoadIntelHex(const std::string& fileName, int32_t offset, uint8_t& result)
{
    LoadHexText(fileName, offset, result, HandleIntelRecord);
}

void LoadMotorolaS(const std::string& fileName, int32_t offset, uint8_t& result)
{
    LoadHexText(fileName, offset, result, HandleSRecord);
}
