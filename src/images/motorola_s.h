// SPDX-License-Identifier: GPL-2.0-or-later
// The Motorola S-record handler of the hex loader's driver.
#pragma once
#include "images/hex_records.h"

// Handles the current (non-empty) line of load as one S-record.
void HandleSRecord(HexLoad& load);
