// SPDX-License-Identifier: GPL-2.0-or-later
// Intel hex and Motorola S-record loaders. Both formats are line-oriented
// text with fields at fixed positions, so one driver reads the file and runs
// a record handler per line; only the handlers know a format.
#include "images/hex_loader.h"

#include "images/binary.h"
#include "images/elf.h"
#include "images/hex_records.h"
#include "images/intel_hex.h"
#include "images/motorola_s.h"
#include "platform/files.h"

namespace {

Outcome LoadHexText(const std::string& fileName, int32_t offset, const ImageSink& sink,
                    void (*handleRecord)(HexLoad&), bool endRecordRequired)
{
    HexLoad load;
    load.outcome.status = StatusOfCode(FileOpenRead(load.reader.file, fileName));
    if (load.outcome.status != Status::Ok) return load.outcome;
    load.outcome.opened = true;
    load.offset = offset;
    load.sink = &sink;
    StartReading(load.reader, sink);
    SinkBegin(sink);
    while (load.outcome.status == Status::Ok && ReadTextLine(load.reader, load.line)) {
        if (SinkStopWanted(sink)) {  // a line cut short by the stop is no record
            load.outcome.status = Status::LoadStopped;
            break;
        }
        ++load.lineNumber;
        if (load.reader.overlong) {
            RefuseLine(load);
            break;
        }
        if (load.line.empty()) continue;
        load.next = 0;
        handleRecord(load);
    }
    FileClose(load.reader.file);
    load.outcome.endMissing = !load.endRecord;
    // Half a file is not a loaded image.
    if (load.outcome.status == Status::Ok && load.reader.error != 0)
        load.outcome.status = StatusOfCode(load.reader.error);
    // Nor is an Intel hex file whose text ended early (a 1Ah where a line
    // end was, a copy cut short).
    if (endRecordRequired && load.outcome.status == Status::Ok && !load.endRecord) {
        load.outcome.status = Status::EndMissing;
        load.outcome.line = load.lineNumber;
    }
    // A stop that came while a read waited ends the load too.
    if (!Stopped(load.outcome.status) && SinkStopWanted(sink)) load.outcome.status = Status::LoadStopped;
    SinkFinish(sink, load.outcome.status);
    return load.outcome;
}

}  // namespace

Outcome LoadIntelHex(const std::string& fileName, int32_t offset, const ImageSink& sink)
{
    return LoadHexText(fileName, offset, sink, HandleIntelRecord, true);
}

Outcome LoadMotorolaS(const std::string& fileName, int32_t offset, const ImageSink& sink)
{
    return LoadHexText(fileName, offset, sink, HandleSRecord, false);
}

bool TextFileType(FileType type) { return type == IntelHex || type == MotorolaS; }

Outcome LoadByFileType(FileType type, LoadMethod method, const std::string& fileName, int32_t offset,
                       const ImageSink& sink)
{
    switch (type) {
    case IntelHex: return LoadIntelHex(fileName, offset, sink);
    case MotorolaS: return LoadMotorolaS(fileName, offset, sink);
    case ElfImage: return LoadElf(fileName, offset, sink);
    default: return LoadBinary(fileName, offset, method, sink);
    }
}
