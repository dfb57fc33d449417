// SPDX-License-Identifier: GPL-2.0-or-later
// The Intel hex record handler of the hex loader's driver.
#pragma once
#include "images/hex_records.h"

// Handles the current (non-empty) line of load as one Intel hex record.
void HandleIntelRecord(HexLoad& load);
