#include <string>

#include <gtest/gtest.h>

#include "platform/debugout.h"
#include "tvvtapi/tvvtapi.h"

namespace {

// Varied content, so a shifted or doubled cut shows.
std::u16string Pattern(std::size_t length) {
    std::u16string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(u'A' + i % 26));
    return text;
}

// Leaves non-zero units on the stack below the caller, where the next call's buffer lives, so that
// a missing terminator is read as garbage instead of a lucky zero.
[[gnu::noinline]] void DirtyStack() {
    volatile char16_t junk[4096];
    for (auto& c : junk) c = u'#';
}

TEST(DebugPrint, LongTextIsCutNotLost) {
    struct Row {
        const char* quirk;
        std::size_t length;
        std::size_t reaches;
    };
    const Row rows[] = {
        {"fits with room to spare", 2046, 2046},
        {"exactly fills the counted part", 2047, 2047},
        {"one over", 2048, 2047},
        {"far over", 3000, 2047},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.quirk);
        std::u16string text = Pattern(row.length);
        win::DebugOutputCapture capture;
        DirtyStack();
        tvvt::tvvt_debug_print(u"%s", text.c_str());
        ASSERT_EQ(capture.Texts().size(), 1u);
        EXPECT_EQ(capture.Texts()[0], text.substr(0, row.reaches));
    }
}

TEST(DebugPrint, LongFormatWithoutArgumentsIsCut) {
    std::u16string text = Pattern(3000);
    win::DebugOutputCapture capture;
    DirtyStack();
    tvvt::tvvt_debug_print(text.c_str());
    ASSERT_EQ(capture.Texts().size(), 1u);
    EXPECT_EQ(capture.Texts()[0], text.substr(0, 2047));
}

TEST(DebugPrint, FormatsArguments) {
    win::DebugOutputCapture capture;
    tvvt::tvvt_debug_print(u"%s: %d, hr = 0x%08x\n", u"Initialize", -7, 0x1F0u);
    tvvt::tvvt_debug_print(u"tvvt_is_teaming_installed: 0x%0x\n", 50043u);
    EXPECT_EQ(capture.Joined(), "Initialize: -7, hr = 0x000001f0\ntvvt_is_teaming_installed: 0xc37b\n");
}

}  // namespace
