/*
 * Checks UTF-8 and UTF-16 conversion, caseless comparison, GUID text and creation, and wide
 * formatting against fixed results. The tests share no state, so their order does not matter. Only
 * the fork test needs a second process, whose id comes back to the parent through a pipe.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/guid.h"
#include "platform/text.h"

namespace {

TEST(Text, Utf8RoundTripKeepsEveryPlane) {
    // Covers encodings of one to four bytes. The last character, F0 9F 98 80, is U+1F600 and needs
    // the surrogate pair D83D DE00 in UTF-16.
    std::string utf8 = "Team \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    std::u16string utf16 = win::Utf8ToUtf16(utf8);
    EXPECT_EQ(utf16, u"Team été € \U0001F600");
    EXPECT_EQ(win::Utf16ToUtf8(utf16), utf8);
}

TEST(Text, CaseInsensitiveCompareFoldsToUpperCase) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        std::size_t count;
        int sign;
    } cases[] = {
        {u"PCI\\VEN_8086", u"pci\\ven_8086", 12, 0},
        {u"abc", u"abd", 3, -1},
        {u"a", u"B", 1, -1},             // compared as A and B
        {u"a", u"_", 1, -1},             // A (0x41) comes before _ (0x5F)
        {u"\u00e4x", u"\u00c4X", 2, 0},  // letters beyond ASCII fold too
        {u"ab", u"AB", 5, 0},            // stops at the terminator
        {u"x", u"y", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::Utf16ToUtf8(c.a) + " / " + win::Utf16ToUtf8(c.b));
        int r = win::WideCompareNoCase(c.a, c.b, c.count);
        // Reduced to -1, 0 or 1, because only the sign of the result matters, not its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
        r = win::WideCompareNoCase(c.b, c.a, c.count);
        EXPECT_EQ((r > 0) - (r < 0), -c.sign);
    }
}

TEST(Guid, BracedUpperCaseTextRoundTrips) {
    win::GUID id{0x7e5a0001, 0xf00d, 0x4c0d, {0x8e, 0x00, 0, 0, 0, 0, 0, 0x01}};
    EXPECT_EQ(win::GuidToUtf8(id), "{7E5A0001-F00D-4C0D-8E00-000000000001}");
    EXPECT_EQ(win::GuidToString(id).size(), win::kGuidTextLength);
    EXPECT_EQ(win::GuidFromUtf8("{7e5a0001-f00d-4c0d-8e00-000000000001}"), id);
    // In turn: no braces, a digit that is not hex, a wrong separator, one digit too many, and
    // empty text.
    for (const char* bad : {"7E5A0001-F00D-4C0D-8E00-000000000001", "{7E5A0001-F00D-4C0D-8E00-00000000000G}",
                            "{7E5A0001-F00D-4C0D-8E00_000000000001}", "{7E5A0001-F00D-4C0D-8E00-0000000000011}", ""}) {
        EXPECT_FALSE(win::GuidFromUtf8(bad).has_value()) << bad;
    }
}

// Ids come from the system each time: a forked child must not repeat its parent's next ones.
TEST(Guid, NewIdsDifferAcrossAFork) {
    // Taken before the fork, so that any generator state held in the process would be copied into
    // the child.
    win::GUID before = win::NewGuid();
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    pid_t child = ::fork();
    if (child == 0) {
        win::GUID id = win::NewGuid();
        ::_exit(::write(pipe[1], &id, sizeof id) == sizeof id ? 0 : 1);
    }
    win::GUID mine = win::NewGuid(), theirs{};
    // Blocks until the child has written its id, so no earlier wait is needed.
    ASSERT_EQ(::read(pipe[0], &theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
    ::waitpid(child, nullptr, 0);
    ::close(pipe[0]);
    ::close(pipe[1]);
    EXPECT_FALSE(mine == theirs);
    EXPECT_FALSE(before == mine);
    EXPECT_EQ(mine.Data3 >> 12, 4);  // a random (version 4) id
}

TEST(Text, WideFormatterCutsAndReports) {
    char16_t buffer[8];
    EXPECT_EQ(win::FormatWide(u"%s=0x%08x %d%%", u"hr", 0x80004005u, -7), u"hr=0x80004005 -7%");
    // A zero flag without a width pads nothing, so 0xc350 keeps its four digits.
    EXPECT_EQ(win::FormatWide(u"0x%0x|%5s|%-3s|", 0xc350u, u"ab", u"c"), u"0xc350|   ab|c  |");
    auto format = [&](const char16_t* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        // The limit is 4 units although the buffer holds 8, which puts lengths 3, 4 and 5 below,
        // at and over it.
        int n = win::FormatWideV(buffer, 4, fmt, args);
        va_end(args);
        return n;
    };
    EXPECT_EQ(format(u"%s", u"abc"), 3);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(format(u"%s", u"abcd"), 4);  // exactly full: no terminator
    // The length is explicit because a full result has no terminator to stop at.
    EXPECT_EQ(std::u16string(buffer, 4), u"abcd");
    EXPECT_EQ(format(u"%s", u"abcde"), -1);  // cut
    EXPECT_EQ(std::u16string(buffer, 4), u"abcd");
}

}  // namespace
