// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated board behind a printer port, its RAM in a file the test can
// read and set directly (the simulation maps the file shared, so both views
// agree), and start-up the way the programs do it, from ROMUX_LPTn.
#pragma once
#include "scratch.h"

#include "platform/cleanup.h"
#include "platform/port_startup.h"
#include "platform/ports/port_backend.h"
#include "platform/ports/sim_board.h"
#include "state/product.h"
#include "state/settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testkit {

constexpr uint16_t LptBase[PortCount + 1] = {0, 0x378, 0x278, 0x3BC};

// One access on the port, as the board saw it.
struct PortAccess {
    bool read;
    int reg;
    uint8_t value;
    bool operator==(const PortAccess&) const = default;
};

struct PortCounts {
    long statusReads = 0;
    long writes = 0;
    long stores = 0;  // rises of INIT: the bytes written
};

struct BoardOnLptOptions {
    int lpt = 1;
    SimBoardOptions sim{};  // its path is the board's own
    bool record = false;    // keep every access in traffic
    bool select = true;     // make it the port the tools use
};

// The board is reached through a thin pass-through that counts (and on
// request records) the traffic; what reaches the board is unchanged.
class BoardOnLpt {
public:
    explicit BoardOnLpt(const std::string& path, BoardOnLptOptions options = {})
        : lpt_(options.lpt), record_(options.record)
    {
        options.sim.path = path;
        std::string error;
        board_ = OpenSimBoard(options.sim, error);
        if (!board_) {
            ADD_FAILURE() << "cannot open the simulated board: " << error;
            return;
        }
        AttachPort(lpt_, LptBase[lpt_], &backend, this);
        if (options.select) SelectPort(lpt_);
        SetDelayUnit(0);
        fd_ = open(path.c_str(), O_RDWR);
    }
    // The test's ports end with its board.
    ~BoardOnLpt()
    {
        if (fd_ >= 0) close(fd_);
        DetachAllPorts();
    }
    BoardOnLpt(const BoardOnLpt&) = delete;
    BoardOnLpt& operator=(const BoardOnLpt&) = delete;

    uint8_t At(int32_t address) const
    {
        uint8_t value = 0;
        if (pread(fd_, &value, 1, address) != 1) ADD_FAILURE() << "board file unreadable";
        return value;
    }
    std::string Bytes(int32_t address, size_t count) const
    {
        std::string bytes(count, '\0');
        if (pread(fd_, bytes.data(), count, address) != static_cast<ssize_t>(count))
            ADD_FAILURE() << "board file unreadable";
        return bytes;
    }
    // The whole RAM.
    std::vector<uint8_t> Ram() const
    {
        std::string bytes = Bytes(0, BoardSize);
        return {bytes.begin(), bytes.end()};
    }
    void Set(int32_t address, const std::string& bytes)
    {
        if (pwrite(fd_, bytes.data(), bytes.size(), address) != static_cast<ssize_t>(bytes.size()))
            ADD_FAILURE() << "board file not writable";
    }
    void Set(int32_t address, std::initializer_list<uint8_t> bytes) { Set(address, std::string(bytes.begin(), bytes.end())); }
    // Every address the byte pattern gives it.
    void Fill(uint8_t (*pattern)(int32_t address))
    {
        std::string bytes(BoardSize, '\0');
        for (size_t a = 0; a < bytes.size(); ++a) bytes[a] = static_cast<char>(pattern(static_cast<int32_t>(a)));
        Set(0, bytes);
    }
    // Every address a different-looking byte, so that a shifted or short copy shows.
    void FillPattern()
    {
        Fill([](int32_t a) { return static_cast<uint8_t>((a * 7 + a / 256 + 3) & 0xFF); });
    }

    // The simulation itself, for a test that wraps it in a backend of its own.
    void* Context() const { return board_; }

    PortCounts counts;
    std::vector<PortAccess> traffic;  // only when recording
    void ForgetTraffic()
    {
        counts = PortCounts{};
        traffic.clear();
    }

private:
    static void Write(void* context, int reg, uint8_t value)
    {
        auto* self = static_cast<BoardOnLpt*>(context);
        ++self->counts.writes;
        if (reg == ControlRegister) {
            if ((value & ControlInit) && !(self->control_ & ControlInit)) ++self->counts.stores;
            self->control_ = value;
        }
        if (self->record_) self->traffic.push_back({false, reg, value});
        simBoardBackend.write(self->board_, reg, value);
    }
    static uint8_t Read(void* context, int reg)
    {
        auto* self = static_cast<BoardOnLpt*>(context);
        if (reg == StatusRegister) ++self->counts.statusReads;
        uint8_t value = simBoardBackend.read(self->board_, reg);
        if (self->record_) self->traffic.push_back({true, reg, value});
        return value;
    }
    static void Close(void* context)
    {
        auto* self = static_cast<BoardOnLpt*>(context);
        if (self->board_) simBoardBackend.close(self->board_);
        self->board_ = nullptr;
    }
    static inline const PortBackend backend{"test board", Write, Read, Close};

    int lpt_;
    bool record_;
    void* board_ = nullptr;
    int fd_ = -1;
    uint8_t control_ = 0;
};

// PlatformStart as the programs run it, on ports the test names in
// ROMUX_LPT1..3 (none unless told), no settle delays, no trace, and the
// state folder inside the test's scratch folder. Stops the platform and puts
// every variable back when it goes.
class StartedPlatform {
public:
    explicit StartedPlatform(const std::string& stateHome)
    {
        env.Set("XDG_STATE_HOME", stateHome);
        env.Set("ROMUX_DELAY_NS", "0");
        env.Unset("ROMUX_TRACE");
        for (int lpt = 1; lpt <= PortCount; ++lpt) Port(lpt, "none");
    }
    ~StartedPlatform() { Stop(); }
    StartedPlatform(const StartedPlatform&) = delete;
    StartedPlatform& operator=(const StartedPlatform&) = delete;

    void Port(int lpt, const std::string& form) { env.Set("ROMUX_LPT" + std::to_string(lpt), form); }
    // Starts the platform; gives back what it said on standard error.
    std::string Start()
    {
        testing::internal::CaptureStderr();
        PlatformStart(product.programName);
        return testing::internal::GetCapturedStderr();
    }
    static void Stop() { PlatformStop(); }

    ScopedEnv env;
};

}  // namespace testkit
