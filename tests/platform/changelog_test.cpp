#include "platform/changelog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class ChangeLogTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zvchangelog-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        win::SetChangeLogFile("");
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

// What one program records, another reads back: every field, in order, and only from a time on.
TEST_F(ChangeLogTest, EntriesRoundTripThroughTheFile) {
    win::SetChangeLogFile((dir_ / "log.jsonl").string());
    win::ChangeEntry failover;
    failover.event = "activeChanged";
    failover.team = "Office";
    failover.teamId = "{7E5A7001-F00D-4C0D-8E00-000000000001}";
    failover.adapter = "Trevik Gigabit Server Adapter #2";
    failover.from = "#1";
    failover.to = "#2";
    failover.message = "Office now uses #2";
    win::RecordChange(failover);
    win::ChangeEntry change;
    change.event = "delete-team";
    change.team = "Ünïcode \"quoted\"";
    change.result = 50036;
    win::RecordChange(change);
    // A line that is not an entry is passed over.
    std::ofstream(dir_ / "log.jsonl", std::ios::app) << "not json\n";

    std::string error;
    std::vector<win::ChangeEntry> read = win::ReadChanges(std::nullopt, error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].event, "activeChanged");
    EXPECT_EQ(read[0].to, "#2");
    EXPECT_EQ(read[0].teamId, failover.teamId);
    EXPECT_FALSE(read[0].result.has_value());
    EXPECT_EQ(read[0].pid, getpid());
    EXPECT_FALSE(read[0].who.empty());
    EXPECT_FALSE(read[0].user.empty());
    EXPECT_EQ(read[1].team, change.team);
    EXPECT_EQ(read[1].result, 50036u);
    ASSERT_TRUE(win::ChangeEntryTime(read[0]).has_value());
    EXPECT_LE(*win::ChangeEntryTime(read[0]), std::time(nullptr));
    EXPECT_TRUE(win::ReadChanges(std::time(nullptr) + 3600, error).empty());
    EXPECT_EQ(win::ReadChanges(std::time(nullptr) - 3600, error).size(), 2u);
}

// A log path that names a FIFO or a folder takes nothing and never blocks the change; a missing
// file reads as an error that says which file.
TEST_F(ChangeLogTest, OnlyARegularFileIsWritten) {
    fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    win::SetChangeLogFile(fifo.string());
    win::ChangeEntry entry;
    entry.event = "create-team";
    win::RecordChange(entry);  // returns: no reader is waited for
    win::SetChangeLogFile(dir_.string());
    win::RecordChange(entry);
    EXPECT_TRUE(fs::is_directory(dir_));

    win::SetChangeLogFile((dir_ / "missing.jsonl").string());
    std::string error;
    EXPECT_TRUE(win::ReadChanges(std::nullopt, error).empty());
    EXPECT_NE(error.find("missing.jsonl"), std::string::npos) << error;
}

}  // namespace
