// SPDX-License-Identifier: GPL-2.0-or-later
// The known-contents records in the state folder: a new record clears out
// those that have lain unused for 90 days, and nothing else.
#include "platform/known_store.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>

namespace {

using namespace testkit;

constexpr time_t Day = 24 * 60 * 60;
constexpr size_t RecordSize = 335872;

class KnownStoreFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.Set("XDG_STATE_HOME", scratch.path);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { CloseKnownStore(store); }

    // A file in the state folder whose last change lies days back.
    void PutFile(const std::string& name, time_t daysAgo) const
    {
        WriteFile(folder + "/" + name, "x");
        SetAge(name, daysAgo);
    }
    void SetAge(const std::string& name, time_t daysAgo) const
    {
        const time_t then = std::time(nullptr) - daysAgo * Day;
        const timespec times[2] = {{then, 0}, {then, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/" + name).c_str(), times, 0), 0) << name;
    }
    time_t AgeInDays(const std::string& name) const
    {
        struct stat status {};
        stat((folder + "/" + name).c_str(), &status);
        return (std::time(nullptr) - status.st_mtime) / Day;
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    // The name of the record made for form, opened and closed again.
    std::string MakeRecord(const char* form)
    {
        const std::set<std::string> before = Names();
        EXPECT_TRUE(OpenKnownStore(form, store)) << form;
        CloseKnownStore(store);
        for (const std::string& name : Names())
            if (!before.count(name)) return name;
        return "";
    }

    ScopedEnv env;
    ScratchDir scratch{"rxknown"};
    const std::string folder = scratch.path + "/romux";
    KnownStore store;
};

TEST_F(KnownStoreFolder, ANewRecordRemovesOnlyRecordsUnusedFor90Days)
{
    const std::string oldRecord = "known-00000000000000aa.rec";
    const std::string recentRecord = "known-00000000000000bb.rec";
    PutFile(oldRecord, 91);
    PutFile(recentRecord, 89);
    // Not records: the board file and names the program never makes.
    PutFile("board.ram", 400);
    PutFile("known-notes.rec", 400);
    PutFile("known-00000000000000cc.rec.txt", 400);

    const std::string made = MakeRecord("sim:/tmp/a.ram");
    ASSERT_NE(made, "");
    EXPECT_EQ(std::filesystem::file_size(folder + "/" + made), RecordSize);
    EXPECT_EQ(Names(), (std::set<std::string>{made, recentRecord, "board.ram", "known-notes.rec",
                                              "known-00000000000000cc.rec.txt"}));
}

TEST_F(KnownStoreFolder, OpeningAnOldRecordMarksItUsedAndRemovesNothing)
{
    const std::string first = MakeRecord("sim:/tmp/a.ram");
    const std::string second = MakeRecord("sim:/tmp/b.ram");
    ASSERT_NE(first, "");
    ASSERT_NE(second, "");
    SetAge(first, 120);
    SetAge(second, 120);

    ASSERT_TRUE(OpenKnownStore("sim:/tmp/a.ram", store));
    CloseKnownStore(store);
    EXPECT_EQ(Names(), (std::set<std::string>{first, second})) << "only a new record clears the folder";
    EXPECT_EQ(AgeInDays(first), 0) << "the record just opened counts as used";

    const std::string third = MakeRecord("sim:/tmp/c.ram");
    EXPECT_EQ(Names(), (std::set<std::string>{first, third}));
}


// However a board is named, its record is the same: a board file by every
// path to it, a device by its number; a form that names nothing there now
// stays as typed.
TEST(KnownRecordKey, EveryNameOfABoardGivesOneKey)
{
    ScratchDir scratch{"rxkey"};
    const std::string board = scratch.path + "/board.ram";
    WriteFile(board, "x");
    ASSERT_EQ(link(board.c_str(), (scratch.path + "/linked.ram").c_str()), 0);
    std::filesystem::create_symlink(board, scratch.path + "/symlinked.ram");
    std::filesystem::create_symlink("/dev/null", scratch.path + "/null");
    const std::string boardKey = KnownRecordKey(("board file " + board).c_str());
    EXPECT_EQ(boardKey.rfind("board file ", 0), 0u) << boardKey;
    EXPECT_EQ(boardKey.find(board), std::string::npos) << "by inode, not by name: " << boardKey;
    for (const char* other : {"/linked.ram", "/symlinked.ram", "/./board.ram"})
        EXPECT_EQ(KnownRecordKey(("board file " + scratch.path + other).c_str()), boardKey) << other;
    EXPECT_EQ(KnownRecordKey("/dev/null"), "device 1:3");
    EXPECT_EQ(KnownRecordKey((scratch.path + "/null").c_str()), "device 1:3");
    EXPECT_EQ(KnownRecordKey("/dev/parport7"), "/dev/parport7");
    EXPECT_EQ(KnownRecordKey("io:0x378"), "io:0x378");
}

}  // namespace
