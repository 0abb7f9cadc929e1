// The machine's record of events: numbered without gaps across its rotation, read by a follower
// without loss, and whole again after a writer killed mid-line.
#include "core/event_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class EventRecordTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = (fs::temp_directory_path() / ("zvevents-" + std::to_string(getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // `count` events of about 1 KB each, one commit each.
    void Append(int count) {
        for (int i = 0; i < count; ++i) {
            core::MachineEvent e;
            e.event = "teamChanged";
            e.message = std::string(1000, 'x');
            core::AppendEvents(dir_, {e});
        }
    }

    std::string dir_;
};

TEST_F(EventRecordTest, AFollowerReadsAcrossTheRotationWithoutAGap) {
    core::EventTail tail(dir_);
    std::vector<std::uint64_t> seen;
    const int perRound = 500;  // 0.5 MB a round: the record is set aside every few rounds
    for (int round = 0; round < 10; ++round) {
        Append(perRound);
        for (const core::MachineEvent& e : tail.Read()) seen.push_back(e.seq);
    }
    ASSERT_EQ(seen.size(), 10u * perRound);
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i + 1);
    EXPECT_EQ(tail.Missed(), 0u);
    EXPECT_TRUE(fs::exists(dir_ + "/events.1.jsonl"));
    // Bounded: two generations at most.
    EXPECT_LE(fs::file_size(dir_ + "/events.jsonl"), core::kMaxEventRecordBytes + 2000);

    // A follower that starts now reads from the oldest kept; one that sleeps through two
    // rotations says how many it missed.
    core::EventTail late(dir_);
    std::vector<core::MachineEvent> kept = late.Read();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back().seq, 10u * perRound);
    for (std::size_t i = 1; i < kept.size(); ++i) ASSERT_EQ(kept[i].seq, kept[i - 1].seq + 1);
    Append(6000);
    std::vector<core::MachineEvent> after = late.Read();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back().seq, 11000u);
    EXPECT_GT(late.Missed(), 0u);
    EXPECT_EQ(after.size() + late.Missed(), 6000u);
}

TEST_F(EventRecordTest, ALineAKilledWriterLeftIsEndedAndNumberingGoesOn) {
    Append(1);
    // A line longer than the tail the writer looks at first.
    core::MachineEvent longOne;
    longOne.event = "teamChanged";
    longOne.message = std::string(40000, 'v');
    core::AppendEvents(dir_, {longOne});
    core::EventTail tail(dir_);
    tail.SkipToEnd();
    {
        std::ofstream out(dir_ + "/events.jsonl", std::ios::app);
        out << R"({"seq":3,"event":"teamCh)";
    }
    Append(1);
    std::vector<core::MachineEvent> read = tail.Read();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].seq, 3u);
    EXPECT_FALSE(read[0].who.empty());
    EXPECT_EQ(read[0].pid, getpid());
}

}  // namespace
