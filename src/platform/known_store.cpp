#include "platform/known_store.h"

#include "platform/environment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Header: the magic line, then the form's name and a zero; the values and
// the bits follow at fixed places.
constexpr char Magic[] = "ROMUX known board contents 1\n";
constexpr size_t HeaderSize = 8192;
constexpr size_t BitsSize = KnownBoardSize / 8;
constexpr size_t StoreSize = HeaderSize + KnownBoardSize + BitsSize;
constexpr size_t LongestForm = HeaderSize - sizeof Magic - 1;
constexpr mode_t FileMode = 0600;
constexpr uint64_t FnvBasis = 14695981039346656037ULL;
constexpr uint64_t FnvPrime = 1099511628211ULL;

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
    std::snprintf(name, sizeof name, "known-%016llx.rec", static_cast<unsigned long long>(NameHash(form)));
    const std::string path = board.substr(0, board.rfind('/') + 1) + name;
    MakeParentDirectories(path);
    return path;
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
    std::memset(base + HeaderSize + KnownBoardSize, 0, BitsSize);
    std::memcpy(base, Magic, sizeof Magic - 1);
    std::strncpy(reinterpret_cast<char*>(base) + sizeof Magic - 1, form, LongestForm);
}

}  // namespace

bool OpenKnownStore(const char* form, KnownStore& store)
{
    CloseKnownStore(store);
    const std::string path = RecordPath(form);
    if (path.empty()) return false;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, FileMode);
    if (fd < 0) return false;
    struct stat status {};
    const bool sized = fstat(fd, &status) == 0 && static_cast<size_t>(status.st_size) == StoreSize;
    // A file of another length is no record: it starts over at full size.
    if (!sized && (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(StoreSize)) != 0)) {
        close(fd);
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
    return true;
}

void CloseKnownStore(KnownStore& store)
{
    if (store.mapping) munmap(store.mapping, StoreSize);
    store = KnownStore{};
}
