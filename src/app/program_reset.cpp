// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/program_reset.h"

#include "link/known_contents.h"
#include "platform/cleanup.h"
#include "platform/console/console.h"
#include "platform/console/video.h"
#include "platform/messages.h"
#include "platform/port_startup.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/ppdev.h"
#include "platform/shell.h"
#include "screen/boxes.h"
#include "screen/menus.h"
#include "state/settings.h"

namespace {

constexpr const char* SystemInterpreter = "/bin/sh";

}  // namespace

void ResetProgram()
{
    // The undo steps of the last run (a record closed, a port released)
    // run first, as at its exit.
    PlatformStop();
    DetachAllPorts();
    ForgetPortTrouble();
    SetPpdevSystem(nullptr);
    SetDelayObserver(nullptr);
    PauseKnownRecord(false);
    ResetStartupWarnings();
    ResetConsole();
    videoSegment = ColourSegment;
    ResetMenus();
    SetCommandInterpreter(SystemInterpreter);
    ResetSettings();
}
