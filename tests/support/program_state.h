// SPDX-License-Identifier: GPL-2.0-or-later
// Everything program-wide a test can leave behind, put back to how the
// program starts: settings and shared state, console and headless keys,
// screen kit globals, menu tables, ports and their backends, the shell.
#pragma once
#include "platform/cleanup.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/video.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/ppdev.h"
#include "platform/shell.h"
#include "screen/boxes.h"
#include "screen/menus.h"
#include "state/settings.h"

#include <gtest/gtest.h>

namespace testkit {

// The menu tables as the program starts with them, copied the first time a
// test resets (before any test could have changed them).
struct MenuTables {
    MenuTable main = mainMenu;
    MenuTable file = fileMenu;
    MenuTable options = optionsMenu;
};
inline const MenuTables& StartMenus()
{
    static const MenuTables menus;
    return menus;
}

inline void ResetProgramState()
{
    const MenuTables& menus = StartMenus();
    // The undo steps a test's work pushed (a record closed at exit, say)
    // would pile up from test to test.
    PlatformStop();
    DetachAllPorts();
    SetPpdevSystem(nullptr);
    SetDelayUnit(0);
    SetDelayObserver(nullptr);
    ResetConsole();
    UseHeadlessConsole();
    SetHeadlessOutOfKeys(nullptr);
    HeadlessBellsTaken();
    videoSegment = ColourSegment;
    cursorStart = 6;
    cursorEnd = 7;
    mainMenu = menus.main;
    fileMenu = menus.file;
    optionsMenu = menus.options;
    SetCommandInterpreter("/bin/sh");
    ResetSettings();
}

// A headless screen and program state as at start-up, before and after.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

}  // namespace testkit

namespace testkit {
// The same for a fixture's members: declared first, it resets before the
// others are made and after they are gone.
struct FreshProgram {
    FreshProgram() { ResetProgramState(); }
    ~FreshProgram() { ResetProgramState(); }
    FreshProgram(const FreshProgram&) = delete;
    FreshProgram& operator=(const FreshProgram&) = delete;
};
}  // namespace testkit
