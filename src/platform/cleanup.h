// SPDX-License-Identifier: GPL-2.0-or-later
// Cleanup stack: each set-up step that succeeds pushes its undo at once;
// PlatformStop runs them last-first on every way out.
#pragma once

void PushCleanup(void (*undo)());
// For a step that a second start repeats: its undo is pushed only once.
void PushCleanupOnce(void (*undo)());
// Undoes everything PlatformStart and the console did, last first. Safe to
// call more than once; also run at exit and on SIGTERM/SIGHUP/SIGINT.
void PlatformStop();
