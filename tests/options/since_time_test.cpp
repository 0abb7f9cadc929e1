/*
 * Checks zvopt::ParseSinceTime, which turns a text and a given current time into a time_t, or into
 * no value when the text is no time. The fixture fixes the process's time zone for each test and
 * restores it afterwards, and the current time is a constant, so the expected seconds are exact on
 * any computer.
 */
#include "options/since_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Local time is UTC+1 in these cases, so that a date read as UTC and one read as local differ.
class SinceTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        // POSIX counts offsets westward, so "CET-1" is one hour ahead of UTC. It names no summer
        // time.
        setenv("TZ", "CET-1", 1);
        tzset();
    }
    void TearDown() override {
        if (saved_.empty()) {
            unsetenv("TZ");
        } else {
            setenv("TZ", saved_.c_str(), 1);
        }
        tzset();
    }
    std::string saved_;
};

// 17:00 local is five hours after now: 1798196400 + 18000 = 1798214400. With UTC or Z it is 3600
// later. A span without a sign counts backwards, and one sign covers the whole span: "-1h 30min"
// is 3600 + 1800 = 5400 seconds back.
TEST_F(SinceTimeTest, TakesWhatJournalctlTakes) {
    const std::time_t now = 1798196400;       // 2026-12-25 11:00:00 UTC, 12:00 local
    const std::time_t midnight = 1798153200;  // 2026-12-25 00:00 local
    struct Row {
        const char* text;
        std::time_t when;
    } rows[] = {
        {"2026-12-25 17:00:00", 1798214400},
        {"2026-12-25 17:00", 1798214400},
        {"2026-12-25T17:00:00", 1798214400},
        {"2026-12-25 17:00:00.250", 1798214400},
        {"2026-12-25", midnight},
        {"Fri 2026-12-25 17:00:00", 1798214400},
        {"2026-12-25 17:00:00 UTC", 1798218000},
        {"2026-12-25T17:00:00Z", 1798218000},
        {"17:00", 1798214400},
        {"now", now},
        {"today", midnight},
        {"yesterday", midnight - 86400},
        {"Tomorrow", midnight + 86400},
        {"-1h", now - 3600},
        {"+30min", now + 1800},
        {"-1h 30min", now - 5400},
        {"2h 30min ago", now - 9000},
        {"5 minutes ago", now - 300},
        {"1d", now - 86400},
        {"10m", now - 600},
        {"@1798196400", now},
        {"  yesterday ", midnight - 86400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::optional<std::time_t> when = zvopt::ParseSinceTime(row.text, now);
        // Must stop here on an empty result, because the next line dereferences it.
        ASSERT_TRUE(when.has_value());
        EXPECT_EQ(*when, row.when);
    }
}

TEST_F(SinceTimeTest, RefusesWhatIsNoTime) {
    for (const char* text : {"", "soon", "-", "-1", "1x", "2026-13-45", "2026-12-25 17", "@", "@12a", "1h ago ago",
                             "9999999999d", "yesterday 10:00"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(zvopt::ParseSinceTime(text, 1798196400), std::nullopt);
    }
}

}  // namespace
