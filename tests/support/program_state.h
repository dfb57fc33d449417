// SPDX-License-Identifier: GPL-2.0-or-later
// Everything program-wide a test can leave behind, put back to how the
// program starts (the program's own reset), and the headless console and
// keys a test runs it with.
#pragma once
#include "app/program_reset.h"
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

// The program as it starts, and what a test runs it with: the headless
// console, no settle delays, no scripted keys left.
inline void ResetProgramState()
{
    ResetProgram();
    SetDelayUnit(0);
    UseHeadlessConsole();
    SetHeadlessOutOfKeys(nullptr);
    HeadlessBellsTaken();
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
