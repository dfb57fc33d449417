#include "platform/file_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

constexpr uint32_t ChangeEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
constexpr int WaitForever = -1;
constexpr size_t EventBufferSize = 16 * 1024;
constexpr long long MillisecondsPerSecond = 1000;
constexpr long NanosecondsPerMillisecond = 1000000;

struct Watch {
    int inotify = -1;
    int interrupts = -1;
    std::string name;  // the file's name in its folder
    sigset_t previousMask;
};
Watch watch;

enum class Seen { Nothing, Change, Interrupt, Failure };

// Reads what inotify has; a change is an event on the watched name.
Seen DrainEvents()
{
    alignas(inotify_event) char buffer[EventBufferSize];
    const ssize_t length = read(watch.inotify, buffer, sizeof buffer);
    if (length <= 0) return errno == EINTR || errno == EAGAIN ? Seen::Nothing : Seen::Failure;
    Seen seen = Seen::Nothing;
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && watch.name == event->name) seen = Seen::Change;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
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
        const ssize_t ignored = read(watch.interrupts, &info, sizeof info);
        (void)ignored;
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

}  // namespace

bool StartFileWatch(const std::string& path, std::string& error)
{
    StopFileWatch();
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    watch.name = slash == std::string::npos ? path : path.substr(slash + 1);
    watch.inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch.inotify < 0 || inotify_add_watch(watch.inotify, folder.c_str(), ChangeEvents) < 0) {
        error = std::strerror(errno);
        StopFileWatch();
        return false;
    }
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &watch.previousMask);
    watch.interrupts = signalfd(-1, &interrupt, SFD_CLOEXEC | SFD_NONBLOCK);
    return true;
}

FileEvent WaitForFileChange(int quietMilliseconds)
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

void StopFileWatch()
{
    if (watch.interrupts >= 0) {
        signalfd_siginfo info;
        while (read(watch.interrupts, &info, sizeof info) > 0) {
        }
        close(watch.interrupts);
        sigprocmask(SIG_SETMASK, &watch.previousMask, nullptr);
    }
    if (watch.inotify >= 0) close(watch.inotify);
    watch = Watch{};
}
