// Waiting for a file to change: its folder is watched, so a file that is
// rewritten in place and one that an editor or a linker writes beside it and
// renames over it are both seen. While a watch is on, Ctrl+C (SIGINT) is
// held: it ends a wait, never the work between two waits.
#pragma once
#include <string>

enum class FileEvent { Changed, Interrupted, Failed };

// False, with the reason, when the folder cannot be watched.
bool StartFileWatch(const std::string& path, std::string& error);
// Returns once the file has changed and then been left alone for
// quietMilliseconds, or at Ctrl+C.
FileEvent WaitForFileChange(int quietMilliseconds);
// Ends the watch; a Ctrl+C that is still held is dropped.
void StopFileWatch();
