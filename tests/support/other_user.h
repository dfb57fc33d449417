// SPDX-License-Identifier: GPL-2.0-or-later
// Tests of what an ordinary user is refused. Root ignores file modes, so such
// a test becomes nobody when it runs as root, and stays itself otherwise;
// one that needs a user it cannot become skips and says why.
#pragma once
#include "scratch.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testkit {

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

inline bool RunningAsRoot() { return geteuid() == 0; }

// In a forked child, before the attempt: nobody when root, else as it is.
// False when root could not let go.
inline bool BecomeUnprivileged()
{
    if (!RunningAsRoot()) return true;
    return setgroups(0, nullptr) == 0 && setresgid(NoGroup, NoGroup, NoGroup) == 0 &&
           setresuid(Nobody, Nobody, Nobody) == 0;
}

// What a child that could not set up its test told ("SKIP what it lacked"),
// for GTEST_SKIP: a mount namespace of its own, say, is root's to make.
inline bool ChildSkipped(const std::string& report) { return report.rfind("SKIP ", 0) == 0; }
inline std::string ChildSkipReason(const std::string& report)
{
    return report.substr(5) + (RunningAsRoot() ? "" : " (needs root)");
}

// Copies of programs that any user may run, in a fresh folder under /tmp
// removed with the object: a program run as another user cannot count on
// reaching the build folder (a clone in a home folder of mode 0700, say).
// The copies are byte for byte, so a program that checks its own file
// still finds itself whole.
class SharedPrograms {
public:
    SharedPrograms() { std::filesystem::permissions(folder_.path, SharedMode); }

    // The copy of program, made at the first call; empty when it failed.
    std::string Of(const std::string& program)
    {
        const std::string copy = folder_ / std::filesystem::path(program).filename().string();
        std::error_code error;
        if (!std::filesystem::exists(copy) &&
            !(std::filesystem::copy_file(program, copy, error) &&
              (std::filesystem::permissions(copy, SharedMode, error), !error))) {
            ADD_FAILURE() << "cannot copy " << program << " to " << copy << ": " << error.message();
            return {};
        }
        return copy;
    }

private:
    static constexpr auto SharedMode = std::filesystem::perms(0755);
    ScratchDir folder_{"romux-programs"};
};

}  // namespace testkit
