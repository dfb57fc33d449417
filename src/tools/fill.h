// SPDX-License-Identifier: GPL-2.0-or-later
// Fill: one byte over a range of emulator memory.
#pragma once

void FillMemory();
