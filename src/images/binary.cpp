// Raw ROM images: every byte of the file, or one byte lane of it for boards
// that carry the even and odd halves of a 16-bit bus in separate EPROMs.
#include "state/settings.h"
#include "images/binary.h"
#include "images/image_writer.h"
#include "images/progress.h"
#include "images/stop_check.h"
#include "platform/console/console.h"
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

// Hands the lane's bytes of the file, from address on, to the image writer;
// gives 0, the read error code, or VerifyDifference at the first byte that
// the writer refused (with the link: did not read back, unless the load was
// stopped).
uint8_t CopyToEmulator(DosFile& file, int32_t address)
{
    const LoadMethod method = settings.loadMethod;
    uint8_t block[FileBlockSize];
    uint32_t position = 0;
    for (;;) {
        uint16_t count = 0;
        if (uint8_t code = FileRead(file, block, FileBlockSize, count); code != 0) return code;
        if (count == 0) return 0;
        NoteLoadRead(file, count);
        ConsoleTick();  // lets a full-screen terminal show the blinking progress
        for (uint16_t i = 0; i < count; ++i, ++position) {
            if (!LaneTakes(method, position)) continue;
            if (!WriteImageByte({address, static_cast<uint32_t>(address), block[i]})) return VerifyDifference;
            ++address;
        }
    }
}

}  // namespace

void LoadBinary(const std::string& fileName, int32_t startAddress, uint8_t& result)
{
    DosFile file;
    result = FileOpenRead(file, fileName);
    if (result != 0) return;

    ProgressMark mark = ShowBlinkingProgress();
    viewAddress = startAddress;
    BeginImage();
    result = CopyToEmulator(file, startAddress);
    if (uint8_t stop = ImageStopResult(); stop != 0) result = stop;
    FileClose(file);
    FinishImage(result == 0);
    ReturnToProgress(mark);
    WriteText(LoadingText);
    if (result == LoadStopped) WriteText(StoppedText);
    memoryChanged = 1;
    Beep();
}
