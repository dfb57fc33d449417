// SPDX-License-Identifier: GPL-2.0-or-later
// A test's own corner of the machine: a scratch folder, whole-file reads and
// writes, and environment variables put back when the test ends.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

namespace testkit {

// A fresh folder under /tmp, removed with everything in it when the object
// goes. The prefix is short by default: the dialogs' name fields must hold
// whole paths into it.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "rx") : path(Make(prefix)) {}
    ~ScratchDir()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }

    const std::string path;

private:
    static std::string Make(const std::string& prefix)
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data())) return pattern;
        ADD_FAILURE() << "cannot make a scratch folder";
        return {};
    }
};

// Makes path the current folder until the object goes, so that a test can
// hand the program short relative names.
class CurrentDir {
public:
    explicit CurrentDir(const std::string& path) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~CurrentDir()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::filesystem::path previous_;
};

// The whole file, byte for byte; empty when it cannot be read.
inline std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// size bytes of one fixed pseudo-random run: the same seed, the same bytes.
template <class Bytes = std::vector<uint8_t>>
Bytes RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size, 0);
    for (auto& b : bytes) b = static_cast<typename Bytes::value_type>(random());
    return bytes;
}

// Creates or replaces the file with exactly these bytes.
inline void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Waits, up to 10 s, until the reader of the pipe behind writer has taken
// all that was written to it; false when it never did.
inline bool WaitUntilPipeRead(int writer)
{
    int unread = 1;
    for (int i = 0; i < 1000 && unread > 0; ++i) {
        ioctl(writer, FIONREAD, &unread);
        usleep(10000);
    }
    return unread == 0;
}

// Environment variables as the test sets them; each is put back (or removed
// again) when the object goes.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const std::string& name, const std::string& value)
    {
        Save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name)
    {
        Save(name);
        unsetenv(name.c_str());
    }

private:
    void Save(const std::string& name)
    {
        if (saved_.count(name)) return;
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace testkit
