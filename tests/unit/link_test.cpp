// SPDX-License-Identifier: GPL-2.0-or-later
// The link's port traffic, recorded access by access from a fake port.
#include "tools/board_port.h"
#include "state/settings.h"
#include "link/link.h"
#include "platform/ports/port_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint16_t Base = 0x378;

struct Recorder {
    std::vector<std::string> traffic;
    std::vector<uint8_t> statusBytes;  // served in turn; repeats the last
    size_t nextStatus = 0;
};

Recorder recorder;

std::string Hex(uint8_t value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

void RecordWrite(void*, int reg, uint8_t value)
{
    recorder.traffic.push_back((reg == DataRegister ? "D" : reg == ControlRegister ? "C" : "S?") + Hex(value));
}

uint8_t RecordRead(void*, int reg)
{
    recorder.traffic.push_back(reg == StatusRegister ? "IN" : "IN?");
    if (recorder.statusBytes.empty()) return 0;
    const size_t i = std::min(recorder.nextStatus++, recorder.statusBytes.size() - 1);
    return recorder.statusBytes[i];
}

void RecordDelay(unsigned units) { recorder.traffic.push_back("d" + std::to_string(units)); }

const PortBackend recordingBackend{"recorder", RecordWrite, RecordRead, nullptr};

int runs = 0;

void RecordRun(void*, const PortWrite* writes, int count)
{
    ++runs;
    for (int i = 0; i < count; ++i) RecordWrite(nullptr, writes[i].reg, writes[i].value);
}

// Takes every change at once, so the link may hand it runs of writes.
const PortBackend runRecordingBackend{"run recorder", RecordWrite, RecordRead, nullptr, true, nullptr, nullptr,
                                      RecordRun};

class LinkTraffic : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder = Recorder{};
        AttachPort(1, Base, &recordingBackend, nullptr);
        SelectPort(1);
        SetDelayUnit(0);
        SetDelayObserver(RecordDelay);
    }
    void TearDown() override
    {
        UseHighWordForm(HighWordForm::AsRecorded);
        LinkSendEveryStep(false);
        SetDelayObserver(nullptr);
        AttachPort(1, 0, nullptr, nullptr);
    }
    static std::vector<std::string> Write(int32_t address, uint8_t value)
    {
        recorder.traffic.clear();
        LinkWriteByte(CurrentBoard(), address, value);
        return recorder.traffic;
    }
    static std::vector<std::string> Read(int32_t address, std::vector<uint8_t> status, uint8_t& result)
    {
        recorder.traffic.clear();
        recorder.statusBytes = std::move(status);
        recorder.nextStatus = 0;
        result = LinkReadValue(CurrentBoard(), address);
        return recorder.traffic;
    }
    // The port attached again: nothing is known of what its registers hold.
    static void FreshPort() { AttachPort(1, Base, &recordingBackend, nullptr); }
    // The same, every write of the sequence sent, even one that changes no line.
    static std::vector<std::string> EveryStep(const std::function<std::vector<std::string>()>& operation)
    {
        LinkSendEveryStep(true);
        std::vector<std::string> traffic = operation();
        LinkSendEveryStep(false);
        return traffic;
    }
};

long Count(const std::vector<std::string>& traffic, char kind)
{
    return std::count_if(traffic.begin(), traffic.end(), [kind](const std::string& a) { return a[0] == kind; });
}

// The data register value on the lines at every clock of that control
// value, in order: a write left out because it changed nothing leaves the
// value before it.
std::vector<std::string> DataAtClocks(const std::vector<std::string>& traffic, const std::string& clock)
{
    std::vector<std::string> data;
    std::string lines = "D??";
    for (const std::string& access : traffic) {
        if (access[0] == 'D') lines = access;
        if (access == clock) data.push_back(lines);
    }
    return data;
}

// The data values of the 24 byte clocks.
std::vector<std::string> ByteClockData(const std::vector<std::string>& traffic) { return DataAtClocks(traffic, "C03"); }

// A step list as the lines see it: a write of the value its register holds
// already, in the same operation, dropped. Delays and reads stay.
std::vector<std::string> Collapsed(const std::vector<std::string>& steps)
{
    std::vector<std::string> kept;
    std::string data, control;
    for (const std::string& step : steps) {
        std::string& held = step[0] == 'D' ? data : control;
        if (step[0] == 'D' || step[0] == 'C') {
            if (held == step) continue;
            held = step;
        }
        kept.push_back(step);
    }
    return kept;
}

TEST_F(LinkTraffic, WorkedExampleWrite)
{
    const std::vector<std::string> data = {
        "D03", "D01", "D00", "D01", "D01", "D01", "D00", "D00",  // 23h, A16 = 1 on D1
        "D01", "D00", "D01", "D01", "D01", "D00", "D01", "D00",  // 45h
        "D00", "D01", "D00", "D01", "D01", "D00", "D01", "D00",  // A5h
    };
    std::vector<std::string> expected;
    for (const std::string& d : data) expected.insert(expected.end(), {d, "C03", "d2", "C00"});
    expected.insert(expected.end(), {"C02", "C00"});
    expected.insert(expected.end(), {"D02", "C01", "d2", "C00"});
    for (int k = 2; k <= 24; ++k) expected.insert(expected.end(), {"D03", "C01", "d2", "C00"});
    expected.insert(expected.end(), {"C04", "d4", "C08"});

    const std::vector<std::string> steps = EveryStep([] { return Write(0x12345, 0xA5); });
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(Count(steps, 'D') + Count(steps, 'C'), 148);

    // On the lines: the same levels, edges and waits, less the 29 writes that
    // changed nothing: seven data bits that repeat the one before, and the
    // data of the 22 high clocks after the second.
    FreshPort();
    const std::vector<std::string> traffic = Write(0x12345, 0xA5);
    EXPECT_EQ(traffic, Collapsed(expected));
    EXPECT_EQ(Count(traffic, 'D') + Count(traffic, 'C'), 148 - 29);
}

// Any operation: what goes out is the full step list with every write that
// would leave its register as it is taken out, and nothing else.
TEST_F(LinkTraffic, OnlyWritesThatChangeALineGoOut)
{
    const struct {
        int32_t address;
        uint8_t value;
    } cases[] = {{0x00000, 0x00}, {0x3FFFF, 0xFF}, {0x12345, 0xA5}, {0x2AAAA, 0x55}, {0x1F00F, 0x0F}};
    // Each on a port just attached, whose registers are not known.
    const auto fresh = FreshPort;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        fresh();
        const std::vector<std::string> write = Write(c.address, c.value);
        fresh();
        EXPECT_EQ(write, Collapsed(EveryStep([&] { return Write(c.address, c.value); })));
        uint8_t fromSteps = 0, fromLines = 0;
        const std::vector<uint8_t> status = {c.value, static_cast<uint8_t>(c.value << 1), 0x80, 0x00};
        fresh();
        const std::vector<std::string> steps = EveryStep([&] { return Read(c.address, status, fromSteps); });
        fresh();
        EXPECT_EQ(Read(c.address, status, fromLines), Collapsed(steps));
        EXPECT_EQ(fromLines, fromSteps);
    }
}

// An operation starts from what the one before left on the port: its
// first data write goes only when it changes the lines; on a port just
// attached nothing is known, and it goes.
TEST_F(LinkTraffic, AnOperationGoesOnFromTheLinesTheOneBeforeLeft)
{
    // A write ends with 03h on the data lines (the last high clock's), and
    // 12345h begins with 03h: M = 23h complemented, A16 on D1.
    Write(0x12345, 0xA5);
    const std::vector<std::string> next = Write(0x12345, 0xA5);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.front(), "C03");
    EXPECT_EQ(ByteClockData(next)[0], "D??") << "no data write before the first clock";

    uint8_t ignored = 0;
    Read(0x00000, {}, ignored);  // ends with D1 high alone (02h)
    EXPECT_EQ(Write(0x18000, 0x00).front(), "C03") << "18000h begins with 02h too";
    FreshPort();
    EXPECT_EQ(Write(0x12345, 0xA5).front(), "D03");
}

TEST_F(LinkTraffic, AddressBitsAbove17AreNotSent)
{
    const std::vector<std::string> reference = Write(0x12345, 0xA5);
    for (int32_t address : {0x52345, 0x7FF12345, static_cast<int32_t>(0xFFFD2345u)}) {
        FreshPort();
        EXPECT_EQ(Write(address, 0xA5), reference) << std::hex << address;
    }
}

TEST_F(LinkTraffic, A16GoesOnD1OfTheFirstByteClockOnly)
{
    uint8_t ignored = 0;
    for (int32_t address : {0x00000, 0x0FFFF, 0x10000, 0x1FFFF, 0x2FFFF, 0x3FFFF}) {
        FreshPort();
        const std::vector<std::string> write = Write(address, 0xFF);
        FreshPort();
        for (const auto& traffic : {write, Read(address, {}, ignored)}) {
            const std::vector<std::string> data = ByteClockData(traffic);
            ASSERT_EQ(data.size(), 24u);
            const int first = std::stoi(data[0].substr(1), nullptr, 16);
            EXPECT_EQ((first & 2) != 0, (address & 0x10000) != 0) << std::hex << address;
            for (size_t k = 1; k < data.size(); ++k)
                EXPECT_TRUE(data[k] == "D00" || data[k] == "D01") << std::hex << address << " clock " << k;
        }
    }
}

TEST_F(LinkTraffic, HighAddressClockCarriesA16AndA17Complemented)
{
    const struct {
        int32_t address;
        const char* firstHighClock;
    } cases[] = {{0x00000, "D03"}, {0x10000, "D02"}, {0x20000, "D01"}, {0x3FFFF, "D00"}};
    for (const auto& c : cases) {
        const std::vector<std::string> data = DataAtClocks(Write(c.address, 0), "C01");
        ASSERT_EQ(data.size(), 24u);
        EXPECT_EQ(data[0], c.firstHighClock) << std::hex << c.address;
        EXPECT_EQ(std::vector<std::string>(data.begin() + 1, data.end()), std::vector<std::string>(23, "D03"));
    }
}

TEST_F(LinkTraffic, ReadSequence)
{
    uint8_t result = 0;
    // Other status bits vary so that only bit 7 can make the byte.
    const std::vector<uint8_t> status = {0x80, 0x7F, 0xFF, 0x87, 0x00, 0x78, 0x3F, 0x80};
    const std::vector<std::string> traffic = EveryStep([&] { return Read(0x12345, status, result); });
    EXPECT_EQ(result, 0xB1);
    EXPECT_EQ(Count(traffic, 'D') + Count(traffic, 'C'), 170);
    EXPECT_EQ(Count(traffic, 'I'), 8);

    const std::vector<std::string> data = ByteClockData(traffic);
    ASSERT_EQ(data.size(), 24u);
    EXPECT_EQ(std::vector<std::string>(data.begin() + 16, data.end()), std::vector<std::string>(8, "D01"));

    std::vector<std::string> tail = {"C00", "d2", "D02", "d1", "C00", "D00", "D02", "C0A", "d2", "C08"};
    for (int k = 0; k < 8; ++k) tail.insert(tail.end(), {"IN", "C08", "C09"});
    tail.push_back("C08");
    ASSERT_GE(traffic.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(traffic.end() - static_cast<long>(tail.size()), traffic.end()), tail);

    // On the lines the releases already there go: the first of the
    // preparation (its wait stays, after the last high clock's release),
    // the one after D1 rose, the rest before the first read clock.
    const std::vector<std::string> lines = Read(0x12345, status, result);
    EXPECT_EQ(result, 0xB1);
    std::vector<std::string> linesTail = {"d2", "D02", "d1", "D00", "D02", "C0A", "d2", "C08", "IN", "C09"};
    for (int k = 1; k < 8; ++k) linesTail.insert(linesTail.end(), {"IN", "C08", "C09"});
    linesTail.push_back("C08");
    ASSERT_GE(lines.size(), linesTail.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(linesTail.size()), lines.end()), linesTail);
}

TEST_F(LinkTraffic, ReadOfAFloatingOrGroundedLine)
{
    uint8_t result = 0;
    Read(0, {0xFF}, result);
    EXPECT_EQ(result, 0xFF);
    Read(0, {0x7F}, result);
    EXPECT_EQ(result, 0x00);
}

TEST_F(LinkTraffic, EveryOperationEndsAtRest)
{
    uint8_t ignored = 0;
    for (const auto& traffic : {Write(0x1FFFF, 0x00), Read(0x00ABC, {}, ignored)}) {
        const auto last = std::find_if(traffic.rbegin(), traffic.rend(), [](const std::string& a) { return a[0] == 'C'; });
        ASSERT_NE(last, traffic.rend());
        EXPECT_EQ(*last, "C08");
    }
}

// A port that takes runs gets every write in the same order, and every read
// after the writes before it; a delay observer keeps the runs off.
TEST_F(LinkTraffic, RunsCarryTheSameWritesInTheSameOrder)
{
    const std::vector<uint8_t> status = {0x80, 0x00, 0x80, 0x80, 0x00, 0x00, 0x80, 0x00};
    uint8_t oneByOne = 0;
    AttachPort(1, Base, &runRecordingBackend, nullptr);
    runs = 0;
    std::vector<std::string> expected = Write(0x2ABCD, 0x5A);
    const std::vector<std::string> read = Read(0x1F00F, status, oneByOne);
    expected.insert(expected.end(), read.begin(), read.end());
    std::erase_if(expected, [](const std::string& a) { return a[0] == 'd'; });
    EXPECT_EQ(runs, 0);

    SetDelayObserver(nullptr);
    uint8_t fromRuns = 0;
    std::vector<std::string> traffic = Write(0x2ABCD, 0x5A);
    const std::vector<std::string> runRead = Read(0x1F00F, status, fromRuns);
    traffic.insert(traffic.end(), runRead.begin(), runRead.end());
    EXPECT_GT(runs, 0);
    EXPECT_EQ(traffic, expected);
    EXPECT_EQ(fromRuns, oneByOne);
}

// The short form leaves out the 24 high-address clocks, and only them, when
// the operation before on the port ended with the same A16 and A17; the
// first operation on a port has none before it. A board never calibrated
// (no record here) always gets them.
TEST_F(LinkTraffic, HighWordLeftOutOnlyWhenUnchanged)
{
    const auto highClocks = [](const std::vector<std::string>& traffic) { return DataAtClocks(traffic, "C01").size(); };
    uint8_t ignored = 0;
    const std::vector<std::string> full = Write(0x12345, 0xA5);
    EXPECT_EQ(highClocks(full), 24u) << "no record: never calibrated";
    EXPECT_EQ(highClocks(Write(0x12346, 0xA5)), 24u);

    UseHighWordForm(HighWordForm::Short);
    AttachPort(1, Base, &recordingBackend, nullptr);  // a port just attached: nothing before
    const struct {
        bool write;
        int32_t address;
        size_t highClocks;
    } steps[] = {
        {true, 0x12345, 24},  {true, 0x1FFFF, 0}, {false, 0x10000, 0}, {false, 0x20000, 24},
        {true, 0x2ABCD, 0},   {true, 0x3ABCD, 24}, {false, 0x0ABCD, 24}, {true, 0x4ABCD, 0},  // bit 18 is not sent
    };
    for (const auto& step : steps) {
        const std::vector<std::string> traffic = step.write ? Write(step.address, 0xA5) : Read(step.address, {}, ignored);
        EXPECT_EQ(highClocks(traffic), step.highClocks) << std::hex << step.address;
    }
    // Left out, the rest is the full sequence less those clocks (after a
    // read, which leaves 02h on the data lines, where the write's first
    // clock has 03h).
    Write(0x10000, 0x00);
    Read(0x10001, {}, ignored);
    const std::vector<std::string> shortForm = Write(0x12345, 0xA5);
    UseHighWordForm(HighWordForm::AsRecorded);
    const auto pulse = std::find(full.begin(), full.end(), "C02");
    ASSERT_NE(pulse, full.end());
    std::vector<std::string> expected(full.begin(), pulse + 2);
    expected.insert(expected.end(), {"C04", "d4", "C08"});
    EXPECT_EQ(shortForm, expected);
}

TEST_F(LinkTraffic, NoPortNoTraffic)
{
    AttachPort(1, 0, nullptr, nullptr);
    uint8_t result = 0;
    EXPECT_TRUE(Write(0x100, 0x55).empty());
    EXPECT_TRUE(Read(0x100, {0x00}, result).empty());
    EXPECT_EQ(result, 0xFF);
}

}  // namespace
