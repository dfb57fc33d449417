#include "images/progress.h"

#include "platform/console/console.h"

#include <cstdint>

namespace {
}  // namespace

ProgressMark ShowBlinkingProgress()
{
    textAttr |= BlinkBit;
    WriteChar(LineFeed);
    WriteChar(CarriageReturn);
    WriteText(LoadingText);
    return {WhereX() - static_cast<int>(LoadingText.size()), WhereY()};
}

void ReturnToProgress(const ProgressMark& mark)
{
    textAttr &= static_cast<uint8_t>(~BlinkBit);
    GotoXY(mark.x, mark.y);
}
