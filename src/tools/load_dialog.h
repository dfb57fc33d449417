// SPDX-License-Identifier: GPL-2.0-or-later
// The File menu's Load dialog.
#pragma once
#include "images/image_sink.h"
#include "jobs/image_file.h"

void LoadDialog();

// One load as the dialog runs it: the file to the current board (each byte
// read back with the settings' verify), or to end in its place, with the
// progress line and the closing texts of its type; the dump opens next
// where the load began.
Outcome LoadIntoMemory(const ImageFile& image);
Outcome LoadIntoMemory(const ImageFile& image, const ImageSink& end);
