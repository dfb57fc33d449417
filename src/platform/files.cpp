// SPDX-License-Identifier: GPL-2.0-or-later
// DOS file semantics over POSIX. DOS names are case-blind and the dialogs
// upper-case what the user types, while Linux names are mostly lower case:
// a name that does not exist as typed is looked up component by component
// without regard to case.
#include "platform/files.h"

#include "platform/ports/sim_board.h"
#include "platform/ports/trace.h"
#include "platform/signals.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr uint8_t FileNotFound = CodeOf(Status::FileNotFound);
constexpr uint8_t PathNotFound = CodeOf(Status::PathNotFound);
constexpr uint8_t TooManyOpenFiles = CodeOf(Status::TooManyOpenFiles);
constexpr uint8_t AccessDenied = CodeOf(Status::AccessDenied);
constexpr uint8_t InvalidHandle = CodeOf(Status::InvalidHandle);
constexpr uint8_t DiskReadError = CodeOf(Status::DiskReadError);
constexpr uint8_t DiskWriteError = CodeOf(Status::DiskWriteError);
constexpr uint8_t WriteProtected = CodeOf(Status::WriteProtected);
constexpr uint8_t DriveNotReady = CodeOf(Status::DriveNotReady);

constexpr uint8_t WaitStopped = CodeOf(Status::LoadStopped);

constexpr mode_t NewFileMode = 0666;  // the umask decides, as for any tool

// A wait on a stream looks for a stop this often, so that Esc (which the
// terminal is asked for every 50 ms) or a stop signal ends it within a
// tenth of a second.
constexpr int StreamWaitMs = 25;

bool StopSignalled() { return StopSignal() != 0; }

bool (*streamStop)() = StopSignalled;

// Pipes, sockets and terminals: their data comes when it comes.
bool IsStream(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode));
}

// Until the stream is ready for events (or hung up, or in error: the read
// or write that follows tells which); false when a stop came first.
bool WaitReady(int fd, short events)
{
    for (;;) {
        pollfd ready{fd, events, 0};
        const int n = poll(&ready, 1, StreamWaitMs);
        if (n > 0 || (n < 0 && errno != EINTR)) return true;
        if (streamStop()) return false;
    }
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char ch : path) {
        if (ch == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string Join(const std::string& directory, const std::string& name)
{
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + '/' + name;
}

// The entry of directory whose name equals name but for case, or "" when
// there is none. An exact match wins over a case-blind one.
std::string MatchInDirectory(const std::string& directory, const std::string& name)
{
    if (name == "." || name == ".." || Exists(Join(directory.empty() ? "." : directory, name))) return name;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string WithSlashes(std::string name)
{
    for (char& ch : name)
        if (ch == '\\') ch = '/';
    return name;
}

// ENOENT means "file not found" only when the directory that should hold the
// file is there; otherwise DOS says "path not found".
uint8_t MissingCode(const std::string& path)
{
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return FileNotFound;
    std::string directory = slash == 0 ? "/" : path.substr(0, slash);
    return IsDirectory(directory) ? FileNotFound : PathNotFound;
}

uint8_t OpenCode(const std::string& path, int errnoValue)
{
    return errnoValue == ENOENT ? MissingCode(path) : DosErrorCode(errnoValue, true);
}

bool IsFifo(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// A named pipe waits for its other side, but never beyond a stop: for
// reading it opens at once and the first read waits for a writer and its
// data; for writing, the open is tried again until a reader comes. Linux
// opens a pipe for reading and writing without asking for either, so that
// becomes writing only. A stream stays non-blocking, so that every wait is
// one that looks for a stop; anything else blocks as files do. -1 with
// errno, or -2 after a stop.
constexpr int OpenStopped = -2;

int OpenWithoutBlocking(const std::string& path, int flags)
{
    const bool fifo = IsFifo(path);
    if ((flags & O_ACCMODE) == O_RDWR && fifo) flags = (flags & ~O_ACCMODE) | O_WRONLY;
    int fd;
    for (;;) {
        fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, NewFileMode);
        if (fd >= 0 || errno == EINTR) {
            if (fd >= 0) break;
            if (streamStop()) return OpenStopped;
            continue;
        }
        if (!(fifo && errno == ENXIO)) return fd;
        if (streamStop()) return OpenStopped;
        poll(nullptr, 0, StreamWaitMs);  // no reader yet
    }
    if (IsStream(fd)) return fd;
    const int status = fcntl(fd, F_GETFL);
    if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

uint8_t OpenResolved(DosFile& file, const std::string& name, int flags)
{
    file.fd = -1;
    std::string path = ResolveFileName(name);
    const int fd = OpenWithoutBlocking(path, flags);
    if (fd == OpenStopped) return WaitStopped;
    if (fd < 0) return OpenCode(path, errno);
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        // Linux lets a directory be opened for reading; DOS never did.
        close(fd);
        return AccessDenied;
    }
    file.fd = fd;
    return 0;
}


}  // namespace

bool IsRegularFile(const std::string& name)
{
    struct stat info;
    return stat(ResolveFileName(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ResolveFileName(const std::string& name)
{
    if (name.empty() || Exists(name)) return name;
    std::string path = WithSlashes(name);
    if (Exists(path)) return path;

    std::vector<std::string> parts = SplitPath(path);
    std::string resolved = path.front() == '/' ? "/" : "";
    std::size_t i = 0;
    for (; i < parts.size(); ++i) {
        std::string match = MatchInDirectory(resolved, parts[i]);
        if (match.empty()) break;
        resolved = Join(resolved, match);
    }
    // What could not be matched stays as typed, so that a new file is created
    // under the directory that was found.
    for (; i < parts.size(); ++i) resolved = Join(resolved, parts[i]);
    return resolved;
}

bool IsProgramOwnFile(const std::string& name)
{
    struct stat info;
    if (name.empty() || stat(ResolveFileName(name).c_str(), &info) != 0) return false;
    return IsOpenBoardFile(info.st_dev, info.st_ino) || TraceIsFile(info.st_dev, info.st_ino);
}

uint8_t DosErrorCode(int errnoValue, bool reading)
{
    switch (errnoValue) {
    case 0:
        return 0;
    case ENOENT:
        return FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return PathNotFound;
    case EMFILE:
    case ENFILE:
        return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return AccessDenied;
    case EBADF:
        return InvalidHandle;
    case EROFS:
        return WriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return DriveNotReady;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DiskWriteError;
    default:  // EIO and everything without a DOS counterpart
        return reading ? DiskReadError : DiskWriteError;
    }
}

uint8_t FileOpenRead(DosFile& file, const std::string& name) { return OpenResolved(file, name, O_RDONLY); }

uint8_t FileOpenReadWrite(DosFile& file, const std::string& name) { return OpenResolved(file, name, O_RDWR); }

uint8_t FileCreate(DosFile& file, const std::string& name)
{
    return OpenResolved(file, name, O_WRONLY | O_CREAT | O_TRUNC);
}

uint64_t FileLength(const DosFile& file)
{
    struct stat info;
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<uint64_t>(info.st_size);
}

void SetStreamStop(bool (*stopWanted)()) { streamStop = stopWanted ? stopWanted : StopSignalled; }

// A stream is waited on before each read: a pipe without a writer yet would
// read as ended. The wait gives up on a stop, and the load ends as stopped.
uint8_t FileRead(DosFile& file, uint8_t* buffer, uint16_t count, uint16_t& done)
{
    done = 0;
    const bool stream = IsStream(file.fd);
    while (done < count) {
        if (stream && !WaitReady(file.fd, POLLIN)) return WaitStopped;
        ssize_t got = read(file.fd, buffer + done, count - done);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (streamStop()) return WaitStopped;
            continue;
        }
        if (got < 0) return DosErrorCode(errno, true);
        if (got == 0) break;  // end of file
        done = static_cast<uint16_t>(done + got);
    }
    return 0;
}

// A reader that goes away is EPIPE (SIGPIPE is ignored): a write error.
uint8_t FileWrite(DosFile& file, const uint8_t* buffer, uint16_t count, uint16_t& done)
{
    done = 0;
    while (done < count) {
        ssize_t put = write(file.fd, buffer + done, count - done);
        if (put < 0 && errno == EAGAIN) {
            if (!WaitReady(file.fd, POLLOUT)) return WaitStopped;
            continue;
        }
        if (put < 0 && errno == EINTR) {
            if (streamStop()) return WaitStopped;
            continue;
        }
        if (put < 0) return DosErrorCode(errno, false);
        if (put == 0) return DiskWriteError;  // nothing taken and no reason given: the disk is full
        done = static_cast<uint16_t>(done + put);
    }
    return 0;
}

void FileClose(DosFile& file)
{
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
}
