// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* BoardFileName = "romux/board.ram";
constexpr mode_t StateDirectoryMode = 0700;

std::string defaultBoardPath;

// The home folder: HOME, else the password file; empty when there is
// neither, and the default board is then not made at all (from "/" it
// would land in /.local/state).
std::string HomeFolder()
{
    if (const char* home = Environment("HOME")) return home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}

std::string StateHome()
{
    if (const char* state = Environment("XDG_STATE_HOME"); state && state[0] == '/') return state;
    const std::string home = HomeFolder();
    return home.empty() ? home : home + "/.local/state";
}

}  // namespace

const char* Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

const char* DefaultBoardPath()
{
    const std::string stateHome = StateHome();
    defaultBoardPath = stateHome.empty() ? stateHome : stateHome + "/" + BoardFileName;
    return defaultBoardPath.c_str();
}

std::string MakeParentDirectories(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), StateDirectoryMode) != 0 && errno != EEXIST)
            return "cannot make the folder " + folder + ": " + std::strerror(errno);
    }
    return {};
}
