#include "tools/port_status.h"

#include "platform/ports/ports.h"
#include "screen/disk_error.h"

std::string PortTrouble(const Board& board)
{
    if (board.dataPort == 0) return NotInstalledText(board.lpt);
    if (const char* reason = PortFailure(board.dataPort)) return std::string(" ") + reason;
    return {};
}

std::string PortTrouble() { return PortTrouble(CurrentBoard()); }
