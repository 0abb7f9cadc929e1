#include <gtest/gtest.h>

#include "toolkit/rtf_text.h"

namespace {

using toolkit::ParseRtf;
using toolkit::RtfPiece;

std::string Describe(const std::vector<RtfPiece>& pieces) {
    std::string out;
    for (const RtfPiece& p : pieces) {
        if (p.kind == RtfPiece::Paragraph)
            out += "[par]";
        else if (p.kind == RtfPiece::LineBreak)
            out += "[line]";
        else
            out += (p.bold ? "<b>" : "") + std::string(p.text.begin(), p.text.end()) + (p.bold ? "</b>" : "");
    }
    return out;
}

TEST(Rtf, TheSubsetOfTheHelpTexts) {
    struct Row {
        const char16_t* rtf;
        const char* pieces;
    } rows[] = {
        {u"{\\rtf1\\ansi {\\b Head \\b0 \\par Body. \\line \\par x}", "<b>Head </b>[par]Body. [line][par]x"},
        // A group restores the weight it started with.
        {u"{\\b bold {\\b0 plain} still}", "<b>bold </b>plain<b> still</b>"},
        {u"a\\\\b\\{c\\}d\\'41", "a\\b{c}dA"},
        // Unknown words and symbols are skipped with their one delimiting blank.
        {u"\\fs20 x\\~y\\b1 z", "xy<b>z</b>"},
        // Broken input ends quietly.
        {u"}}x\\'4", "x"},
        {u"x\\", "x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Describe(ParseRtf(row.rtf)));
        EXPECT_EQ(Describe(ParseRtf(row.rtf)), row.pieces);
    }
}

}  // namespace
