// Texts into wx: the quick widening of plain texts gives what the conversion through UTF-8 gives.
#include <gtest/gtest.h>

#include <string>

#include <wx/string.h>

#include "platform/text.h"
#include "toolkit/wx_text.h"

namespace {

TEST(WxText, EveryTextBecomesWhatItsUtf8Gives) {
    const std::u16string rows[] = {
        u"",
        u"Trevik Gigabit Server Adapter #1",
        u"Réseau — Ñandú",
        u"网络适配器",
        u"\uFFFD\uE000\uD7FF",
        u"Team \U0001F310 Office",                           // a surrogate pair
        u"lone " + std::u16string(1, u'\xD800') + u" high",  // a lone surrogate
        u"lone " + std::u16string(1, u'\xDC00') + u" low",
        std::u16string(u"nul\0inside", 10),
    };
    for (const std::u16string& text : rows) {
        SCOPED_TRACE(win::Utf16ToUtf8(text));
        wxString expected = wxString::FromUTF8(win::Utf16ToUtf8(text));
        wxString got = toolkit::ToWx(text);
        EXPECT_EQ(got.length(), expected.length());
        EXPECT_TRUE(got == expected);
        if (text.find(u'\0') == std::u16string::npos && expected.length() > 0) {
            EXPECT_EQ(toolkit::FromWx(got), win::Utf8ToUtf16(win::Utf16ToUtf8(text)));
        }
    }
}

}  // namespace
