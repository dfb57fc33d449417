// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/known_store.h"

#include "platform/environment.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Header: the magic line, then the board's key and a zero; the values, the
// known bits and the read bits follow at fixed places.
constexpr char Magic[] = "ROMUX known board contents 2\n";
constexpr size_t HeaderSize = 8192;
constexpr size_t BitsSize = KnownBoardSize / 8;
constexpr size_t StoreSize = HeaderSize + KnownBoardSize + 2 * BitsSize;
constexpr char BoardFileLabel[] = "board file ";
constexpr char DeviceLabel[] = "device ";
// The profile block, the header's last 16 bytes: its tag, a flags byte,
// three zeros, the delay unit (32 bits, least significant byte first), four
// zeros. A header of zeros there (a record made before profiles) holds none.
constexpr char ProfileTag[] = "PRF1";
constexpr size_t ProfileTagSize = sizeof ProfileTag - 1;
constexpr size_t ProfileSize = 16;
constexpr size_t ProfileOffset = HeaderSize - ProfileSize;
constexpr size_t ProfileFlagsAt = ProfileOffset + ProfileTagSize;
constexpr size_t ProfileUnitAt = ProfileFlagsAt + 4;
constexpr int ProfileUnitBytes = 4;
constexpr uint8_t ProfileCalibrated = 0x01;
constexpr uint8_t ProfileKeepsHighWord = 0x02;
constexpr size_t LongestForm = ProfileOffset - sizeof Magic - 1;
constexpr mode_t FileMode = 0600;
constexpr uint64_t FnvBasis = 14695981039346656037ULL;
constexpr uint64_t FnvPrime = 1099511628211ULL;
// A board or port not used for this long is taken to be gone: its record
// is removed when a new one is made.
constexpr time_t UnusedRecordDays = 90;
constexpr time_t SecondsADay = 24 * 60 * 60;
constexpr char RecordPrefix[] = "known-";
constexpr char RecordSuffix[] = ".rec";
constexpr size_t HashDigits = 16;

uint64_t NameHash(const char* text)
{
    uint64_t hash = FnvBasis;
    for (; *text; ++text) hash = (hash ^ static_cast<uint8_t>(*text)) * FnvPrime;
    return hash;
}

// Beside the default board file, its folder made when missing; empty when
// there is no home folder to keep it in.
std::string RecordPath(const char* form)
{
    const std::string board = DefaultBoardPath();
    if (board.empty()) return {};
    char name[32];
    std::snprintf(name, sizeof name, "%s%0*llx%s", RecordPrefix, static_cast<int>(HashDigits),
                  static_cast<unsigned long long>(NameHash(form)), RecordSuffix);
    const std::string path = board.substr(0, board.rfind('/') + 1) + name;
    MakeParentDirectories(path);
    return path;
}

bool IsRecordName(const char* name)
{
    const size_t prefix = sizeof RecordPrefix - 1;
    const size_t suffix = sizeof RecordSuffix - 1;
    if (std::strlen(name) != prefix + HashDigits + suffix) return false;
    if (std::strncmp(name, RecordPrefix, prefix) != 0 || std::strcmp(name + prefix + HashDigits, RecordSuffix) != 0)
        return false;
    for (size_t i = prefix; i < prefix + HashDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// The other records in the folder of path that no program has opened or
// written for UnusedRecordDays; a record that cannot be removed stays.
void RemoveUnusedRecords(const std::string& path)
{
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const std::string own = path.substr(folder.size());
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const time_t unusedSince = std::time(nullptr) - UnusedRecordDays * SecondsADay;
    while (const dirent* entry = readdir(dir)) {
        if (!IsRecordName(entry->d_name) || own == entry->d_name) continue;
        struct stat status {};
        if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_mtime < unusedSince)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// The record file, opened for reading and writing; made when missing, and
// then the unused ones beside it go. An existing one counts as used now.
int OpenRecordFile(const std::string& path, bool& made)
{
    made = false;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        futimens(fd, nullptr);
        return fd;
    }
    if (errno != ENOENT) return -1;
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, FileMode);
    if (fd >= 0) {
        made = true;
        RemoveUnusedRecords(path);
    } else if (errno == EEXIST) {  // another program made it just now
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    return fd;
}

bool NoRoom(int error) { return error == ENOSPC || error == EDQUOT; }

void SayCannotKeep(std::string* whyNot, const std::string& path, int error)
{
    if (whyNot) *whyNot = path + ": cannot keep the record of what the board holds (" + std::strerror(error) + ")";
}

// Every block of the record taken now: a write into a shared mapping that
// finds the disk full has no error to give back, only a fault. A file of
// another length is no record; it starts over (truncating a file of the
// right length could fault another program that has it mapped).
int ReserveSpace(int fd, bool& sized)
{
    struct stat status {};
    if (fstat(fd, &status) != 0) return errno;
    sized = static_cast<size_t>(status.st_size) == StoreSize;
    if (!sized && status.st_size != 0 && ftruncate(fd, 0) != 0) return errno;
    return posix_fallocate(fd, 0, static_cast<off_t>(StoreSize));
}

bool HeaderNames(const uint8_t* header, const char* form)
{
    const char* text = reinterpret_cast<const char*>(header);
    return std::memcmp(text, Magic, sizeof Magic - 1) == 0 &&
           std::strncmp(text + sizeof Magic - 1, form, LongestForm) == 0 &&
           text[sizeof Magic - 1 + std::min(std::strlen(form), LongestForm)] == '\0';
}

// Nothing known, and the header names the form.
void StartOver(uint8_t* base, const char* form)
{
    std::memset(base, 0, HeaderSize);
    std::memset(base + HeaderSize + KnownBoardSize, 0, 2 * BitsSize);
    std::memcpy(base, Magic, sizeof Magic - 1);
    std::strncpy(reinterpret_cast<char*>(base) + sizeof Magic - 1, form, LongestForm);
}

}  // namespace

std::string KnownRecordKey(const char* form)
{
    const size_t label = sizeof BoardFileLabel - 1;
    struct stat status {};
    char key[64];
    if (std::strncmp(form, BoardFileLabel, label) == 0 && stat(form + label, &status) == 0 &&
        S_ISREG(status.st_mode)) {
        std::snprintf(key, sizeof key, "%s%llx:%llu", BoardFileLabel, static_cast<unsigned long long>(status.st_dev),
                      static_cast<unsigned long long>(status.st_ino));
        return key;
    }
    if (form[0] == '/' && stat(form, &status) == 0 && S_ISCHR(status.st_mode)) {
        std::snprintf(key, sizeof key, "%s%u:%u", DeviceLabel, major(status.st_rdev), minor(status.st_rdev));
        return key;
    }
    return form;
}

bool OpenKnownStore(const char* form, KnownStore& store, std::string* whyNot)
{
    CloseKnownStore(store);
    const std::string key = KnownRecordKey(form);
    form = key.c_str();
    const std::string path = RecordPath(form);
    if (path.empty()) return false;
    bool made = false;
    const int fd = OpenRecordFile(path, made);
    if (fd < 0) {
        if (NoRoom(errno)) SayCannotKeep(whyNot, path, errno);
        return false;
    }
    bool sized = false;
    if (const int error = ReserveSpace(fd, sized); error != 0) {
        if (made) unlink(path.c_str());
        close(fd);
        SayCannotKeep(whyNot, path, error);
        return false;
    }
    void* mapping = mmap(nullptr, StoreSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapping == MAP_FAILED) return false;
    auto* base = static_cast<uint8_t*>(mapping);
    if (!sized || !HeaderNames(base, form)) StartOver(base, form);
    store.mapping = mapping;
    store.values = base + HeaderSize;
    store.knownBits = base + HeaderSize + KnownBoardSize;
    store.readBits = store.knownBits + BitsSize;
    return true;
}

KnownProfile ReadKnownProfile(const KnownStore& store)
{
    KnownProfile profile;
    if (!store.mapping) return profile;
    const auto* header = static_cast<const uint8_t*>(store.mapping);
    if (std::memcmp(header + ProfileOffset, ProfileTag, ProfileTagSize) != 0) return profile;
    const uint8_t flags = header[ProfileFlagsAt];
    profile.calibrated = flags & ProfileCalibrated;
    profile.keepsHighWord = profile.calibrated && (flags & ProfileKeepsHighWord);
    for (int i = ProfileUnitBytes - 1; i >= 0; --i) profile.delayUnit = profile.delayUnit << 8 | header[ProfileUnitAt + i];
    return profile;
}

void WriteKnownProfile(KnownStore& store, const KnownProfile& profile)
{
    if (!store.mapping) return;
    auto* header = static_cast<uint8_t*>(store.mapping);
    std::memset(header + ProfileOffset, 0, ProfileSize);
    header[ProfileFlagsAt] = static_cast<uint8_t>((profile.calibrated ? ProfileCalibrated : 0) |
                                                  (profile.keepsHighWord ? ProfileKeepsHighWord : 0));
    for (int i = 0; i < ProfileUnitBytes; ++i) header[ProfileUnitAt + i] = static_cast<uint8_t>(profile.delayUnit >> (8 * i));
    std::memcpy(header + ProfileOffset, ProfileTag, ProfileTagSize);
}

void CloseKnownStore(KnownStore& store)
{
    if (store.mapping) munmap(store.mapping, StoreSize);
    store = KnownStore{};
}
