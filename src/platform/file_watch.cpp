// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file_watch.h"

#include "platform/signals.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t ChangeEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                  IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A name made, removed or moved: what the path leads through may be other.
constexpr uint32_t NameEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM;
// A folder that went away (or was moved) has to be found again.
constexpr uint32_t FolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
constexpr int WaitForever = -1;
constexpr size_t EventBufferSize = 16 * 1024;
constexpr long long MillisecondsPerSecond = 1000;
constexpr long NanosecondsPerMillisecond = 1000000;
constexpr int MostLinks = 40;  // as the kernel follows them

// Each watched folder, and the names in it that lead to the file: the file's
// own, each symlink on the way to what it names, or the first folder of its
// path that is not there (yet).
using Names = std::map<int, std::set<std::string>>;

struct Watch {
    int inotify = -1;
    int interrupts = -1;
    std::string path;  // as given
    Names names;       // by watch descriptor
    sigset_t previousMask;
};
Watch watch;

enum class Seen { Nothing, Change, Interrupt, Failure };

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder and name of path, and those of each folder above it: a folder
// on the way that is removed or made again shows in its parent's events,
// which come at once, rather than only in its own last event, which waits
// until nothing holds the folder any more.
void AddPlace(std::vector<std::pair<std::string, std::string>>& places, const std::string& path)
{
    std::string folder = FolderOf(path), name = NameOf(path);
    places.emplace_back(folder, name);
    for (int up = 0; up < PATH_MAX && folder != "/" && folder != "."; ++up) {
        name = NameOf(folder);
        folder = FolderOf(folder);
        places.emplace_back(folder, name);
    }
}

// Every place whose change changes what the path names.
std::vector<std::pair<std::string, std::string>> PlacesOf(std::string path)
{
    std::vector<std::pair<std::string, std::string>> places;
    for (int link = 0; link < MostLinks; ++link) {
        AddPlace(places, path);
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0) break;
        target[length] = '\0';
        path = target[0] == '/' ? std::string(target) : FolderOf(path) + "/" + target;
    }
    return places;
}

// Watches what the path leads through now.
void FollowPath()
{
    Names names;
    for (const auto& [folder, name] : PlacesOf(watch.path)) {
        const int descriptor = inotify_add_watch(watch.inotify, folder.c_str(), ChangeEvents);
        if (descriptor >= 0) names[descriptor].insert(name);
    }
    for (const auto& [descriptor, kept] : watch.names)
        if (!names.count(descriptor)) inotify_rm_watch(watch.inotify, descriptor);
    watch.names = std::move(names);
}

// A folder on the way that is only touched (its mode or times) leads to
// the same file as before.
bool FolderTouched(uint32_t mask) { return (mask & IN_ISDIR) && !(mask & NameEvents); }

// Reads what inotify has; a change is an event on a name that leads to the
// file, or a watched folder gone.
Seen DrainEvents()
{
    alignas(inotify_event) char buffer[EventBufferSize];
    const ssize_t length = read(watch.inotify, buffer, sizeof buffer);
    if (length <= 0) return errno == EINTR || errno == EAGAIN ? Seen::Nothing : Seen::Failure;
    Seen seen = Seen::Nothing;
    bool moved = false;
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const auto names = watch.names.find(event->wd);
        if (event->mask & IN_Q_OVERFLOW || (names != watch.names.end() && event->mask & FolderGone)) {
            moved = true;
        } else if (names != watch.names.end() && event->len > 0 && names->second.count(event->name) &&
                   !FolderTouched(event->mask)) {
            seen = Seen::Change;
            moved = moved || (event->mask & NameEvents);
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    // A name on the way was made, removed or replaced: what it leads
    // through now is watched instead, and the file may be another one.
    if (moved) {
        FollowPath();
        seen = Seen::Change;
    }
    return seen;
}

Seen Next(int timeout)
{
    pollfd fds[2] = {{watch.inotify, POLLIN, 0}, {watch.interrupts, POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0) return errno == EINTR ? Seen::Nothing : Seen::Failure;
    if (ready == 0) return Seen::Nothing;
    if (fds[1].revents & POLLIN) {
        signalfd_siginfo info;
        if (read(watch.interrupts, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            NoteHeldStopSignal(static_cast<int>(info.ssi_signo));
        return Seen::Interrupt;
    }
    return DrainEvents();
}

long long Milliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * MillisecondsPerSecond + now.tv_nsec / NanosecondsPerMillisecond;
}

FileEvent Wait(int quietMilliseconds)
{
    Seen seen = Seen::Nothing;
    while (seen == Seen::Nothing) seen = Next(WaitForever);
    // As long as more changes follow, the writer is not done yet; events on
    // other files in the folder do not count either way.
    long long quietFrom = Milliseconds();
    while (seen != Seen::Interrupt && seen != Seen::Failure) {
        const long long left = quietFrom + quietMilliseconds - Milliseconds();
        if (left <= 0) return FileEvent::Changed;
        seen = Next(static_cast<int>(left));
        if (seen == Seen::Change) quietFrom = Milliseconds();
    }
    return seen == Seen::Interrupt ? FileEvent::Interrupted : FileEvent::Failed;
}

}  // namespace

bool StartFileWatch(const std::string& path, std::string& error)
{
    StopFileWatch();
    watch.path = path;
    watch.inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch.inotify < 0) {
        error = std::strerror(errno);
        StopFileWatch();
        return false;
    }
    FollowPath();
    if (watch.names.empty()) {
        error = std::strerror(errno);
        StopFileWatch();
        return false;
    }
    const sigset_t signals = HeldStopSignalSet();
    watch.interrupts = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    // Without it a stop signal would wait, blocked, for the next change.
    if (watch.interrupts < 0) {
        error = std::strerror(errno);
        StopFileWatch();
        return false;
    }
    pthread_sigmask(SIG_SETMASK, nullptr, &watch.previousMask);
    HoldStopSignals();
    return true;
}

FileEvent WaitForFileChange(int quietMilliseconds)
{
    // One that came during the load before is held already.
    if (HeldStopSignal() != 0) return FileEvent::Interrupted;
    // While the wait takes them from the signalfd, they stay blocked; one
    // that comes after the wait finds the handler again.
    const sigset_t signals = HeldStopSignalSet();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const FileEvent event = HeldStopSignal() != 0 ? FileEvent::Interrupted : Wait(quietMilliseconds);
    pthread_sigmask(SIG_SETMASK, &watch.previousMask, nullptr);
    return event;
}

bool WatchedFileExists()
{
    struct stat status {};
    return stat(watch.path.c_str(), &status) == 0;
}

void StopFileWatch()
{
    if (watch.interrupts >= 0) {
        const sigset_t signals = HeldStopSignalSet();
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        signalfd_siginfo info;
        while (read(watch.interrupts, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            NoteHeldStopSignal(static_cast<int>(info.ssi_signo));
        close(watch.interrupts);
        pthread_sigmask(SIG_SETMASK, &watch.previousMask, nullptr);
    }
    if (watch.inotify >= 0) close(watch.inotify);
    watch = Watch{};
}
