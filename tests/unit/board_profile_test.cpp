// SPDX-License-Identifier: GPL-2.0-or-later
// What -a found of a board, kept in its known-contents record from run to
// run, and gone with the record's contents when the record starts over.
#include "platform/known_store.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace testkit;

class BoardProfile : public ::testing::Test {
protected:
    void SetUp() override { env.Set("XDG_STATE_HOME", scratch.path); }
    void TearDown() override { CloseKnownStore(store); }

    KnownProfile Reopened(const char* form)
    {
        CloseKnownStore(store);
        EXPECT_TRUE(OpenKnownStore(form, store));
        return ReadKnownProfile(store);
    }

    ScratchDir scratch{"romux-profile"};
    ScopedEnv env;
    KnownStore store;
};

TEST_F(BoardProfile, KeptFromRunToRunUntilTheRecordStartsOver)
{
    ASSERT_TRUE(OpenKnownStore("io:0x378", store));
    EXPECT_FALSE(ReadKnownProfile(store).calibrated) << "a new record";

    const struct {
        KnownProfile written;
    } cases[] = {{{true, true, 230}}, {{true, false, 70000}}, {{false, false, 0}}};
    for (const auto& c : cases) {
        WriteKnownProfile(store, c.written);
        SetKnownCell(store, 0x12345, 0xA5, true, true);  // its checksum kept, as the link notes a byte
        const KnownProfile read = Reopened("io:0x378");
        EXPECT_EQ(read.calibrated, c.written.calibrated);
        EXPECT_EQ(read.keepsHighWord, c.written.keepsHighWord);
        EXPECT_EQ(read.delayUnit, c.written.delayUnit);
        EXPECT_EQ(store.values[0x12345], 0xA5) << "the contents stay beside it";
    }

    // A file of another length is no record: it starts over, holding none.
    WriteKnownProfile(store, {true, true, 20});
    CloseKnownStore(store);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path))
        if (entry.path().extension() == ".rec") std::filesystem::resize_file(entry.path(), 100);
    EXPECT_FALSE(Reopened("io:0x378").calibrated);
}

// A record's header that holds no profile block (all zeros there, as in a
// record written before there were profiles) is a board never calibrated.
TEST_F(BoardProfile, NoBlockIsNeverCalibrated)
{
    ASSERT_TRUE(OpenKnownStore("io:0x278", store));
    WriteKnownProfile(store, {true, true, 20});
    auto* header = static_cast<uint8_t*>(store.mapping);
    for (int i = 0; i < 16; ++i) header[8192 - 16 + i] = 0;
    EXPECT_FALSE(ReadKnownProfile(store).calibrated);
    EXPECT_FALSE(ReadKnownProfile(store).keepsHighWord);
    EXPECT_FALSE(ReadKnownProfile(KnownStore{}).calibrated) << "no record";
}

}  // namespace
