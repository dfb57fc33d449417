// Intel hex and Motorola S-record loaders. Both formats are line-oriented
// text with fields at fixed positions, so one driver reads the file, keeps
// the progress line and runs a record handler per line; only the handlers
// know a format.
#include "images/hex_loader.h"

#include "images/binary.h"
#include "images/hex_records.h"
#include "images/image_writer.h"
#include "images/intel_hex.h"
#include "images/motorola_s.h"
#include "images/progress.h"
#include "images/stop_check.h"
#include "platform/console/console.h"
#include "platform/files.h"
#include "state/settings.h"

#include <string_view>

namespace {

constexpr std::string_view CompleteText = " Loading...  complete       ";

// Runs one load: the blinking progress line, the lines of the file through
// handleRecord, and the steady closing text.
void LoadHexText(const std::string& fileName, int32_t offset, uint8_t& result,
                 void (*handleRecord)(HexLoad&))
{
    HexLoad load;
    uint8_t code = FileOpenRead(load.reader.file, fileName);
    if (code != 0) {
        result = code;
        return;
    }
    result = 0;
    ProgressMark mark = ShowBlinkingProgress();

    load.offset = offset;
    loadFailed = false;
    StartReading(load.reader);
    BeginImage();
    while (!loadFailed && ReadTextLine(load.reader, load.line)) {
        if (ImageStopResult() != 0) break;  // a line cut short by the stop is no record
        ++load.lineNumber;
        if (load.line.empty()) continue;
        load.next = 0;
        handleRecord(load);
    }
    FileClose(load.reader.file);
    if (load.reader.error != 0) {
        // Half a file is not a loaded image: say so like any other stop and
        // let the caller name the error.
        result = load.reader.error;
        loadFailed = true;
    }
    if (uint8_t stop = ImageStopResult(); stop != 0) {
        result = stop;
        loadFailed = true;
    }
    FinishImage(!loadFailed);

    ReturnToProgress(mark);
    WriteText(loadFailed ? LoadingText : CompleteText);
    WriteLine(result == LoadStopped ? StoppedText : "");
    WriteChar(Bell);
    WriteLine();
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

void LoadByFileType(const std::string& fileName, int32_t offset, uint8_t& result)
{
    switch (settings.fileType) {
    case IntelHex: LoadIntelHex(fileName, offset, result); break;
    case MotorolaS: LoadMotorolaS(fileName, offset, result); break;
    default: LoadBinary(fileName, offset, result); break;
    }
}
