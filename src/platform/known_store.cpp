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
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The places of the header's parts (known_store.h shows the whole file).
// Version 3 brought the integrity block; an earlier record starts over.
constexpr char Magic[] = "ROMUX known board contents 3\n";
constexpr size_t IntegrityAt = 4096;
constexpr size_t ChecksumAt = IntegrityAt;
constexpr size_t TagAt = IntegrityAt + 8;
constexpr size_t HeaderSize = 8192;
constexpr size_t BitsSize = KnownBoardSize / 8;
constexpr size_t StoreSize = HeaderSize + KnownBoardSize + 2 * BitsSize;
// The tag's term is taken apart from every cell's (a cell's input stays
// below 2^28).
constexpr uint64_t TagSalt = 0xA5C3'0F96'5A3C'F069ULL;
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
// The key stops short of the integrity block.
constexpr size_t LongestForm = IntegrityAt - sizeof Magic - 1;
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
// Records mapped at once: one for each port, and room to spare.
constexpr int MappedRecords = 8;

// Where each mapped record lies, for a fault's handler.
std::atomic<uintptr_t> mappedAt[MappedRecords];
static_assert(std::atomic<uintptr_t>::is_always_lock_free);

void NoteMapped(void* mapping)
{
    for (auto& at : mappedAt) {
        uintptr_t none = 0;
        if (at.compare_exchange_strong(none, reinterpret_cast<uintptr_t>(mapping))) return;
    }
}

void NoteUnmapped(void* mapping)
{
    for (auto& at : mappedAt) {
        uintptr_t mine = reinterpret_cast<uintptr_t>(mapping);
        if (at.compare_exchange_strong(mine, 0)) return;
    }
}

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

// The checksum is a sum of one mixed term a cell, so that a change of a
// cell changes it by that cell's terms alone, and a cell whose value or
// bits were changed, or that changed places with another, fails it.
uint64_t Mixed(uint64_t x)
{
    x = (x ^ (x >> 30)) * 0xBF58'476D'1CE4'E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D0'49BB'1331'11EBULL;
    return x ^ (x >> 31);
}

bool BitAt(const uint8_t* bits, uint32_t at) { return (bits[at / 8] >> (at % 8)) & 1u; }

uint64_t CellTerm(uint32_t at, uint8_t value, bool known, bool read)
{
    return Mixed(uint64_t{at} << 10 | uint64_t{value} << 2 | uint64_t{known} << 1 | uint64_t{read});
}

uint64_t TagTerm(uint64_t tag) { return Mixed(Mixed(tag) ^ TagSalt); }

// The profile block's bytes, as one term.
uint64_t ProfileTerm(const KnownStore& store)
{
    const auto* block = static_cast<const uint8_t*>(store.mapping) + ProfileOffset;
    uint64_t term = TagSalt;
    for (size_t i = 0; i < ProfileSize; ++i) term = Mixed(term ^ block[i]);
    return term;
}

uint64_t ChecksumOf(const KnownStore& store)
{
    uint64_t sum = TagTerm(*store.tag) + ProfileTerm(store);
    for (uint32_t at = 0; at < KnownBoardSize; ++at)
        sum += CellTerm(at, store.values[at], BitAt(store.knownBits, at), BitAt(store.readBits, at));
    return sum;
}

void PointInto(KnownStore& store, uint8_t* base)
{
    store.mapping = base;
    store.values = base + HeaderSize;
    store.knownBits = base + HeaderSize + KnownBoardSize;
    store.readBits = store.knownBits + BitsSize;
    store.checksum = reinterpret_cast<uint64_t*>(base + ChecksumAt);
    store.tag = reinterpret_cast<uint64_t*>(base + TagAt);
}

bool HeaderNames(const uint8_t* header, const char* form)
{
    const char* text = reinterpret_cast<const char*>(header);
    return std::memcmp(text, Magic, sizeof Magic - 1) == 0 &&
           std::strncmp(text + sizeof Magic - 1, form, LongestForm) == 0 &&
           text[sizeof Magic - 1 + std::min(std::strlen(form), LongestForm)] == '\0';
}

// Nothing known, no tag, and the header names the form.
void StartOver(KnownStore& store, const char* form)
{
    auto* base = static_cast<uint8_t*>(store.mapping);
    std::memset(base, 0, HeaderSize);
    std::memset(base + HeaderSize + KnownBoardSize, 0, 2 * BitsSize);
    std::memcpy(base, Magic, sizeof Magic - 1);
    std::strncpy(reinterpret_cast<char*>(base) + sizeof Magic - 1, form, LongestForm);
    *store.checksum = ChecksumOf(store);
}

std::string DroppedWords(const std::string& path)
{
    return path + ": the record of what the board holds does not match its checksum (damaged, or changed "
                  "outside the program); starting over";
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

bool OpenKnownStore(const char* form, KnownStore& store, std::string* whyNot, std::string* dropped)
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
    if (mapping == MAP_FAILED) {
        close(fd);
        return false;
    }
    PointInto(store, static_cast<uint8_t*>(mapping));
    NoteMapped(mapping);
    store.fd = fd;
    if (!sized || !HeaderNames(static_cast<uint8_t*>(mapping), form)) {
        StartOver(store, form);
    } else if (*store.checksum != ChecksumOf(store)) {
        StartOver(store, form);
        if (dropped) *dropped = DroppedWords(path);
    }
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
    const uint64_t before = ProfileTerm(store);
    auto* header = static_cast<uint8_t*>(store.mapping);
    std::memset(header + ProfileOffset, 0, ProfileSize);
    header[ProfileFlagsAt] = static_cast<uint8_t>((profile.calibrated ? ProfileCalibrated : 0) |
                                                  (profile.keepsHighWord ? ProfileKeepsHighWord : 0));
    for (int i = 0; i < ProfileUnitBytes; ++i) header[ProfileUnitAt + i] = static_cast<uint8_t>(profile.delayUnit >> (8 * i));
    std::memcpy(header + ProfileOffset, ProfileTag, ProfileTagSize);
    *store.checksum += ProfileTerm(store) - before;
}

bool IsKnownRecordFile(const std::string& path)
{
    const std::string board = DefaultBoardPath();
    if (board.empty()) return false;
    const std::string folder = board.substr(0, board.rfind('/') + 1);
    struct stat target {};
    if (stat(path.c_str(), &target) != 0) {
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        char* real = realpath(slash == std::string::npos ? "." : path.substr(0, slash + 1).c_str(), nullptr);
        char* kept = realpath(folder.c_str(), nullptr);
        const bool inFolder = real && kept && std::strcmp(real, kept) == 0;
        std::free(real);
        std::free(kept);
        return inFolder && IsRecordName(name.c_str());
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        struct stat status {};
        if (IsRecordName(entry->d_name) && fstatat(dirfd(dir), entry->d_name, &status, 0) == 0 &&
            status.st_dev == target.st_dev && status.st_ino == target.st_ino)
            found = true;
    }
    closedir(dir);
    return found;
}

bool KnownStoreTakesFault(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    for (const auto& mapped : mappedAt) {
        const uintptr_t start = mapped.load();
        if (start == 0 || at < start || at >= start + StoreSize) continue;
        return mmap(reinterpret_cast<void*>(start), StoreSize, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
    }
    return false;
}

void CloseKnownStore(KnownStore& store)
{
    if (store.mapping) NoteUnmapped(store.mapping);
    if (store.mapping) munmap(store.mapping, StoreSize);
    if (store.fd >= 0) close(store.fd);
    store = KnownStore{};
}

void SetKnownCell(KnownStore& store, uint32_t at, uint8_t value, bool known, bool read)
{
    const uint64_t before = CellTerm(at, store.values[at], BitAt(store.knownBits, at), BitAt(store.readBits, at));
    const auto mask = static_cast<uint8_t>(1u << (at % 8));
    store.values[at] = value;
    store.knownBits[at / 8] = static_cast<uint8_t>(known ? store.knownBits[at / 8] | mask : store.knownBits[at / 8] & ~mask);
    store.readBits[at / 8] = static_cast<uint8_t>(read ? store.readBits[at / 8] | mask : store.readBits[at / 8] & ~mask);
    *store.checksum += CellTerm(at, value, known, read) - before;
}

void ForgetKnownCells(KnownStore& store)
{
    std::memset(store.knownBits, 0, BitsSize);
    std::memset(store.readBits, 0, BitsSize);
    *store.checksum = ChecksumOf(store);
}

void SetKnownTag(KnownStore& store, uint64_t tag)
{
    *store.checksum += TagTerm(tag) - TagTerm(*store.tag);
    *store.tag = tag;
}

std::string KnownStoreChange(const KnownStore& store, const char* form)
{
    const std::string path = RecordPath(KnownRecordKey(form).c_str());
    struct stat mapped {}, named {};
    if (fstat(store.fd, &mapped) != 0 || static_cast<size_t>(mapped.st_size) != StoreSize)
        return path + ": the record of what the board holds was cut short; starting over";
    if (stat(path.c_str(), &named) != 0 || named.st_dev != mapped.st_dev || named.st_ino != mapped.st_ino)
        return path + ": the record of what the board holds was replaced or removed; taking it anew";
    if (*store.checksum != ChecksumOf(store)) return DroppedWords(path);
    return {};
}
