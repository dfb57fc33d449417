// SPDX-License-Identifier: GPL-2.0-or-later
// The board jobs as sinks: bytes in, the simulated board and the job's
// report out, with no front end in between.
#include "jobs/chain.h"
#include "jobs/pair_board.h"
#include "jobs/read_board.h"
#include "platform/crc32.h"
#include "tools/progress.h"

#include "fixtures.h"

#include <string>
#include <vector>

namespace {

using namespace testkit;

// One byte as a format hands it over: where it goes, where the file meant
// it, its value and the line it came from.
struct Byte {
    int32_t address;
    uint32_t imageAddress;
    uint8_t value;
    uint32_t line;
};

// The fill every cell starts with: none of the cases' values.
constexpr uint8_t Untouched = 0xEE;

class JobSinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A board's end detaches every port: both go before either is made.
        odd.reset();
        even.reset();
        ResetProgramState();
        even.emplace(scratch / "even.ram", BoardOnLptOptions{1});
        odd.emplace(scratch / "odd.ram", BoardOnLptOptions{2, {}, false, false});
        even->Fill([](int32_t) { return Untouched; });
        odd->Fill([](int32_t) { return Untouched; });
    }
    void TearDown() override
    {
        odd.reset();
        even.reset();
        ResetProgramState();
    }
    BoardTarget Target(int lpt = 1, bool verify = false) const
    {
        return {BoardOfLpt(lpt), verify, [] { return Status::Ok; }};
    }
    // The bytes through the sink in order, as a format's load would: begin,
    // each byte until one is not taken, finish.
    static Status Feed(const ImageSink& sink, const std::vector<Byte>& bytes)
    {
        SinkBegin(sink);
        Status status = Status::Ok;
        for (const Byte& b : bytes)
            if ((status = SinkWrite(sink, {b.address, b.imageAddress, b.value, b.line})) != Status::Ok) break;
        SinkFinish(sink, status);
        return status;
    }

    ScratchDir scratch{"romux-jobs"};
    std::optional<BoardOnLpt> even;
    std::optional<BoardOnLpt> odd;
};

TEST_F(JobSinks, PlacementPassesBytesOnUntilOneLandsOnAnother)
{
    const struct Case {
        const char* name;
        std::vector<Byte> bytes;
        Status status;
        unsigned long placed;         // bytes that went on to the board
        unsigned long wrapped;        // of them, landed elsewhere than meant
        unsigned long aboveTop;       // of them, above 1FFFFh
        uint32_t conflictLanded;      // with AddressConflict: the cell
        uint32_t conflictSource, conflictFirstSource;
    } cases[] = {
        {"one byte each", {{0x10, 0x10, 1, 1}, {0x11, 0x11, 2, 1}}, Status::Ok, 2, 0, 0, 0, 0, 0},
        {"the same byte twice", {{0x10, 0x10, 1, 1}, {0x10, 0x10, 1, 2}}, Status::Ok, 2, 0, 0, 0, 0, 0},
        {"another value on a cell", {{0x10, 0x10, 1, 1}, {0x20, 0x20, 2, 2}, {0x10, 0x30010, 3, 3}},
         Status::AddressConflict, 2, 0, 0, 0x10, 3, 1},
        {"a wrap onto a free cell", {{0x10, 0x10, 1, 1}, {0x20, 0x300020, 2, 2}}, Status::Ok, 2, 1, 0, 0, 0, 0},
        {"above the top", {{0x20000, 0x20000, 7, 1}}, Status::Ok, 1, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Chain chain;
        Plan plan;
        plan.image.type = IntelHex;
        DeltaLoad delta;
        const ImageSink sink = BuildChain(chain, plan, Target(), delta, ChainBytes::Image);
        EXPECT_EQ(Feed(sink, c.bytes), c.status) << c.name;
        EXPECT_EQ(chain.placement.placed, c.placed) << c.name;
        EXPECT_EQ(chain.placement.wrapped.count, c.wrapped) << c.name;
        EXPECT_EQ(chain.placement.aboveTop.count, c.aboveTop) << c.name;
        EXPECT_EQ(chain.placement.conflict.found, c.status == Status::AddressConflict) << c.name;
        if (c.status == Status::AddressConflict) {
            EXPECT_EQ(chain.placement.conflict.landed, c.conflictLanded) << c.name;
            EXPECT_EQ(chain.placement.conflict.source, c.conflictSource) << c.name;
            EXPECT_EQ(chain.placement.conflict.firstSource, c.conflictFirstSource) << c.name;
        }
        // The bytes before the refused one are on the board, it is not.
        for (const Byte& b : c.bytes) {
            if (&b - c.bytes.data() >= static_cast<long>(c.placed)) break;
            EXPECT_EQ(even->At(b.address), b.value) << c.name;
        }
        if (c.status == Status::AddressConflict) {
            EXPECT_EQ(even->At(0x10), 1) << c.name;
        }
        TearDown();
    }
}

TEST_F(JobSinks, CompareCountsAndWritesNothing)
{
    even->Set(0x100, {0x11, 0x22, 0x33, 0x44});
    const struct Case {
        const char* name;
        std::vector<Byte> bytes;
        long differing;
        int32_t firstAddress;
        uint8_t firstBoard, firstImage;
    } cases[] = {
        {"equal", {{0x100, 0x100, 0x11, 1}, {0x101, 0x101, 0x22, 1}}, 0, 0, 0, 0},
        {"one differs", {{0x100, 0x100, 0x11, 1}, {0x103, 0x103, 0x45, 1}}, 1, 0x103, 0x44, 0x45},
        {"cells never written", {{0x200, 0x200, 0x00, 1}}, 1, 0x200, Untouched, 0x00},
    };
    for (const Case& c : cases) {
        Chain chain;
        Plan plan;
        plan.compare = true;
        DeltaLoad delta;
        const std::string before = even->Bytes(0, 0x400);
        EXPECT_EQ(Feed(BuildChain(chain, plan, Target(), delta, ChainBytes::Image), c.bytes), Status::Ok) << c.name;
        LoadReport report;
        TakeChainReport(chain, plan, Target(), report);
        EXPECT_EQ(report.compare.compared, static_cast<long>(c.bytes.size())) << c.name;
        EXPECT_EQ(report.compare.differing, c.differing) << c.name;
        if (c.differing > 0) {
            EXPECT_EQ(report.compare.first[0].address, c.firstAddress) << c.name;
            EXPECT_EQ(report.compare.first[0].board, c.firstBoard) << c.name;
            EXPECT_EQ(report.compare.first[0].image, c.firstImage) << c.name;
        }
        EXPECT_EQ(LoadSucceeded(plan, report), c.differing == 0) << c.name;
        EXPECT_EQ(even->Bytes(0, 0x400), before) << c.name << ": a compare writes nothing";
    }
}

TEST_F(JobSinks, ChecksumReadsBackTheSmallestRangeThatHoldsTheImage)
{
    const struct Case {
        const char* name;
        std::vector<Byte> bytes;
        const char* type;  // null: no figures
        int32_t size;
    } cases[] = {
        {"nothing written", {}, nullptr, 0},
        {"low bytes", {{0x0, 0x0, 0x5A, 1}, {0x1FFF, 0x1FFF, 0xA5, 1}}, "2764", 0x2000},
        {"one past a 2764", {{0x2000, 0x2000, 0x01, 1}}, "27128", 0x4000},
        {"the top of a 27010", {{0x1FFFF, 0x1FFFF, 0x02, 1}}, "27010", 0x20000},
        {"past every type", {{0x20000, 0x20000, 0x03, 1}}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Chain chain;
        Plan plan;
        plan.checksum = true;
        DeltaLoad delta;
        EXPECT_EQ(Feed(BuildChain(chain, plan, Target(), delta, ChainBytes::Image), c.bytes), Status::Ok) << c.name;
        LoadReport report;
        report.outcome.status = Status::Ok;
        TakeChainReport(chain, plan, Target(), report);
        EXPECT_EQ(LoadSucceeded(plan, report), c.type != nullptr) << c.name;
        const EpromRange range = ChecksumRange(report.checksum);
        if (!c.type) {
            EXPECT_EQ(range.type, nullptr) << c.name;
            EXPECT_TRUE(report.range.empty()) << c.name;
        } else {
            ASSERT_NE(range.type, nullptr) << c.name;
            EXPECT_STREQ(range.type, c.type) << c.name;
            const std::string board = even->Bytes(0, static_cast<size_t>(c.size));
            EXPECT_EQ(std::string(report.range.begin(), report.range.end()), board) << c.name << ": read back";
        }
        TearDown();
    }
}

TEST_F(JobSinks, ReadGivesTheRangeToItsSinkInOrder)
{
    even->FillPattern();
    odd->FillPattern();
    const struct Case {
        const char* name;
        bool pair;
        int32_t start, end;
        uint64_t bytes;
    } cases[] = {
        {"one byte", false, 0x100, 0x100, 1},
        {"a page", false, 0x0, 0xFF, 256},
        {"a pair's words", true, 0x10, 0x17, 16},
    };
    for (const Case& c : cases) {
        ReadJob job;
        job.boards[0] = BoardOfLpt(1);
        job.boards[1] = BoardOfLpt(2);
        job.pair = c.pair;
        job.start = c.start;
        job.end = c.end;
        job.stopCheck = [] { return Status::Ok; };
        struct Taken {
            std::string bytes;
            uint32_t next = 0;
            bool inOrder = true;
        } taken;
        taken.next = ImageAddressOf(job, c.start, 0);
        const ReadSink sink{&taken, [](void* context, uint32_t address, const uint8_t* data, std::size_t count) {
                                auto& t = *static_cast<Taken*>(context);
                                t.inOrder = t.inOrder && address == t.next;
                                t.next = address + static_cast<uint32_t>(count);
                                t.bytes.append(reinterpret_cast<const char*>(data), count);
                                return Status::Ok;
                            }};
        const ReadOutcome outcome = ReadBoard(job, sink);
        EXPECT_EQ(outcome.status, Status::Ok) << c.name;
        EXPECT_EQ(outcome.bytes, c.bytes) << c.name;
        EXPECT_TRUE(taken.inOrder) << c.name;
        std::string expected;
        for (int32_t a = c.start; a <= c.end; ++a) {
            expected += static_cast<char>(even->At(a));
            if (c.pair) expected += static_cast<char>(odd->At(a));
        }
        EXPECT_EQ(taken.bytes, expected) << c.name;
    }
}

TEST_F(JobSinks, PairHalfWritesItsBytesAndStopsAtAConflict)
{
    const struct Case {
        const char* name;
        std::vector<HalfByte> chunk;
        Status status;
        std::size_t done;
    } cases[] = {
        {"a half", {{0x0, 0x11, 1}, {0x1, 0x22, 1}, {0x2, 0x33, 2}}, Status::Ok, 3},
        {"two values on a cell", {{0x0, 0x11, 1}, {0x1, 0x22, 1}, {0x0, 0x33, 2}}, Status::AddressConflict, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        Plan plan;
        plan.pair = true;
        plan.image.type = IntelHex;
        PairBoard board;
        board.lane = 1;
        board.target = Target(2, true);
        SetUpBoardChain(board, plan);
        std::vector<HalfByte> chunk = c.chunk;
        HandOver(board, chunk);  // no thread of its own: taken at once
        EndBoardPass(board);
        EXPECT_EQ(board.status, c.status) << c.name;
        EXPECT_EQ(board.done, c.done) << c.name;
        EXPECT_EQ(board.holds, c.status == Status::Ok) << c.name;
        for (std::size_t i = 0; i < c.done; ++i)
            EXPECT_EQ(odd->At(c.chunk[i].address), c.chunk[i].value) << c.name;
        EXPECT_EQ(even->At(0), Untouched) << c.name << ": the other board is not this half's";
        if (c.status == Status::AddressConflict) {
            EXPECT_STREQ(board.chain.placement.meantWords, "half addresses") << c.name;
        }
        TearDown();
    }
}

TEST_F(JobSinks, ProgressPassesEveryCallOnAndShowsItsLine)
{
    struct Counted {
        int begun = 0, bytes = 0, finished = 0;
        uint64_t read = 0;
    } counted;
    ImageSink end;
    end.context = &counted;
    end.begin = [](void* c) { ++static_cast<Counted*>(c)->begun; };
    end.write = [](void* c, const ImageByte&) {
        ++static_cast<Counted*>(c)->bytes;
        return Status::Ok;
    };
    end.finish = [](void* c, Status) { ++static_cast<Counted*>(c)->finished; };
    end.progress = [](void* c, uint64_t read, uint64_t) { static_cast<Counted*>(c)->read = read; };
    LoadProgress progress;
    const ImageSink sink = ShowingProgress(progress, end);
    GotoXY(1, 5);
    EXPECT_EQ(Feed(sink, {{0, 0, 1, 1}, {1, 1, 2, 1}}), Status::Ok);
    SinkProgress(sink, 2, 2);
    EXPECT_EQ(counted.begun, 1);
    EXPECT_EQ(counted.bytes, 2);
    EXPECT_EQ(counted.finished, 1);
    EXPECT_EQ(counted.read, 2u);
    const struct Case {
        FileType type;
        Status status;
        const char* line;
    } cases[] = {
        {Binary, Status::Ok, " Loading..."},
        {Binary, Status::LoadStopped, " Loading... Stopped"},
        {IntelHex, Status::Ok, " Loading...  complete"},
        {IntelHex, Status::AddressConflict, " Loading..."},
    };
    for (const Case& c : cases) {
        ResetConsole();
        LoadProgress shown;
        SinkBegin(ShowingProgress(shown, end));
        Outcome outcome;
        outcome.status = c.status;
        EndProgress(shown, c.type, outcome);
        EXPECT_EQ(Row(shown.mark.y).substr(0, std::string(c.line).size()), c.line) << c.line;
    }
}

}  // namespace
