// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/replacing_file.h"

#include "platform/cleanup.h"
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr mode_t NewFileMode = 0666;
constexpr mode_t PermissionBits = 07777;
constexpr const char* TemporarySuffix = "XXXXXX";
// A temporary name is ".NAME.PID.XXXXXX": it fits the longest name a file
// system takes however long NAME is (NAME is cut for it), and it says which
// program it is of, so that one whose program is gone can be removed.
constexpr std::size_t LongestName = NAME_MAX;
constexpr std::size_t PidDigits = 10;
constexpr std::size_t TemporaryExtra = 1 + 1 + PidDigits + 1 + 6;

// The temporary file of the program's one replacing file, for the cleanup
// stack: a signal that ends the program at once must not leave it behind.
char pendingTemporary[PATH_MAX] = {};

// Possibly in a signal handler: system calls only.
void RemovePendingTemporary()
{
    if (pendingTemporary[0] != '\0') unlink(pendingTemporary);
    pendingTemporary[0] = '\0';
}

void NotePending(const std::string& path)
{
    if (path.size() >= sizeof pendingTemporary) return;
    PushCleanupOnce(RemovePendingTemporary);
    std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
}

mode_t UmaskNow()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A link is followed, so that the file it names is the one replaced and the
// link stays.
std::string FinalTarget(const std::string& name)
{
    struct stat info;
    if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
    char* real = realpath(name.c_str(), nullptr);
    if (!real) return name;
    std::string path = real;
    std::free(real);
    return path;
}

struct NameParts {
    std::string folder;  // with its closing slash; empty for the current one
    std::string lead;    // ".NAME.", NAME cut to fit
};

NameParts TemporaryParts(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return {folder, "." + base.substr(0, LongestName - TemporaryExtra) + "."};
}

std::string TemporaryBeside(const std::string& target)
{
    const NameParts parts = TemporaryParts(target);
    return parts.folder + parts.lead + std::to_string(getpid()) + "." + TemporarySuffix;
}

// The pid of a temporary name of parts' form, 0 when it is none.
pid_t TemporaryPid(const std::string& name, const NameParts& parts)
{
    constexpr std::size_t Unique = 6;
    if (!name.starts_with(parts.lead) || name.size() < parts.lead.size() + 2 + Unique) return 0;
    const std::size_t dot = name.size() - Unique - 1;
    if (name[dot] != '.') return 0;
    const std::string digits = name.substr(parts.lead.size(), dot - parts.lead.size());
    if (digits.empty() || digits.size() > PidDigits ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<pid_t>(std::stoll(digits));
}

// What an earlier program reading into the same file left when it was
// killed: its temporary file, which no one else removes.
void RemoveOrphanedTemporaries(const std::string& target)
{
    const NameParts parts = TemporaryParts(target);
    DIR* dir = opendir(parts.folder.empty() ? "." : parts.folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const pid_t pid = TemporaryPid(entry->d_name, parts);
        if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// A pipe waits for its reader as every stream does, and a stop ends the wait.
uint8_t OpenInPlace(ReplacingFile& file)
{
    DosFile out;
    if (const uint8_t code = FileCreate(out, file.target); code != 0) return code;
    file.fd = out.fd;
    file.ownFd = true;
    return 0;
}

uint8_t OpenTemporary(ReplacingFile& file, const struct stat* earlier)
{
    RemoveOrphanedTemporaries(file.target);
    std::string path = TemporaryBeside(file.target);
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return DosErrorCode(errno, false);
    NotePending(path);
    file.fd = fd;
    file.ownFd = true;
    file.temporary = path;
    const mode_t mode = earlier ? earlier->st_mode & PermissionBits : NewFileMode & ~UmaskNow();
    if (fchmod(fd, mode) != 0) {
        const uint8_t code = DosErrorCode(errno, false);
        AbandonReplacing(file);
        return code;
    }
    return 0;
}

void CloseFd(ReplacingFile& file)
{
    if (file.ownFd && file.fd >= 0) close(file.fd);
    file.fd = -1;
    file.ownFd = false;
}

}  // namespace

uint8_t BeginReplacing(ReplacingFile& file, const std::string& name)
{
    file = ReplacingFile{};
    if (name == StandardOutputName) {
        file.fd = STDOUT_FILENO;
        file.target = name;
        return 0;
    }
    file.target = FinalTarget(ResolveFileName(name));
    struct stat info;
    if (stat(file.target.c_str(), &info) != 0) {
        if (errno != ENOENT) return DosErrorCode(errno, false);
        return OpenTemporary(file, nullptr);
    }
    if (S_ISDIR(info.st_mode)) return DosErrorCode(EISDIR, false);
    if (!S_ISREG(info.st_mode)) return OpenInPlace(file);
    file.earlier = true;
    return OpenTemporary(file, &info);
}

uint8_t WriteReplacing(ReplacingFile& file, const void* data, std::size_t count)
{
    // Through the files' own write, so that a pipe that takes nothing for a
    // while waits as any stream does, and a stop ends the wait as a stop.
    DosFile out{file.fd};
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (count > 0) {
        const auto part = static_cast<uint16_t>(std::min<std::size_t>(count, UINT16_MAX));
        uint16_t done = 0;
        if (const uint8_t code = FileWrite(out, bytes, part, done); code != 0) return code;
        bytes += part;
        count -= part;
    }
    return 0;
}

uint8_t FinishReplacing(ReplacingFile& file)
{
    if (file.temporary.empty()) {
        // Standard output or a device: what it could take is all there is.
        const bool flushed = !file.ownFd || close(file.fd) == 0;
        const int error = errno;
        file.fd = -1;
        file.ownFd = false;
        return flushed ? 0 : DosErrorCode(error, false);
    }
    // On disk before the name moves, so that a crash leaves the earlier file
    // or the whole new one, never a short one under the name.
    int error = fsync(file.fd) == 0 ? 0 : errno;
    if (close(file.fd) != 0 && error == 0) error = errno;
    file.fd = -1;
    file.ownFd = false;
    if (error != 0) {
        AbandonReplacing(file);
        return DosErrorCode(error, false);
    }
    if (rename(file.temporary.c_str(), file.target.c_str()) != 0) {
        const uint8_t code = DosErrorCode(errno, false);
        AbandonReplacing(file);
        return code;
    }
    file.temporary.clear();
    pendingTemporary[0] = '\0';
    return 0;
}

void AbandonReplacing(ReplacingFile& file)
{
    CloseFd(file);
    if (!file.temporary.empty()) unlink(file.temporary.c_str());
    file.temporary.clear();
    pendingTemporary[0] = '\0';
}
