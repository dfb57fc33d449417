// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting for a file to change: its folder is watched, so a file that is
// rewritten in place and one that an editor or a linker writes beside it and
// renames over it are both seen. The watch follows the path: a folder on it
// removed and made again (each folder above the file is watched for that),
// a symlink on the way (and the folder of what it names), a file replaced by
// a symlink. While a watch is on, the stop
// signals (SIGINT, SIGTERM, SIGHUP) are held: the first ends a wait, never
// the work between two waits; a second one during that work ends the
// program.
#pragma once
#include <string>

enum class FileEvent { Changed, Interrupted, Failed };

// False, with the reason, when the folder cannot be watched.
bool StartFileWatch(const std::string& path, std::string& error);
// Returns once the file has changed and then been left alone for
// quietMilliseconds, or at a held stop signal (Ctrl+C, SIGTERM, SIGHUP).
FileEvent WaitForFileChange(int quietMilliseconds);
// True when the watched path names something now.
bool WatchedFileExists();
// Ends the watch; a stop signal that came meanwhile stays held (see
// EndStopHold).
void StopFileWatch();
