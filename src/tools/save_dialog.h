// SPDX-License-Identifier: GPL-2.0-or-later
// The File menu's Save dialog.
#pragma once

void SaveDialog();
