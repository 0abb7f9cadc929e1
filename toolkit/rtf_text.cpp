#include "toolkit/rtf_text.h"

#include "toolkit/accessible_items.h"

#include <wx/richtext/richtextctrl.h>

#include "toolkit/wx_text.h"

namespace toolkit {

namespace {

bool IsLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

int HexValue(char16_t c) {
    if (IsDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

class Parser {
public:
    std::vector<RtfPiece> Run(std::u16string_view rtf) {
        std::vector<bool> boldStack;
        bool bold = false;
        for (std::size_t i = 0; i < rtf.size();) {
            char16_t c = rtf[i];
            if (c == u'{') {
                boldStack.push_back(bold);
                ++i;
            } else if (c == u'}') {
                // An unbalanced close brace ends nothing.
                if (!boldStack.empty()) {
                    bold = boldStack.back();
                    boldStack.pop_back();
                }
                ++i;
            } else if (c == u'\\') {
                i = ControlWord(rtf, i + 1, bold);
            } else if (c == u'\r' || c == u'\n') {
                ++i;  // line ends in RTF source are not text
            } else {
                Append(std::u16string(1, c), bold);
                ++i;
            }
        }
        return std::move(pieces_);
    }

private:
    // Reads the control word or symbol after a backslash at `i`; returns the index after it.
    std::size_t ControlWord(std::u16string_view rtf, std::size_t i, bool& bold) {
        if (i >= rtf.size()) return i;
        char16_t c = rtf[i];
        if (c == u'\\' || c == u'{' || c == u'}') {
            Append(std::u16string(1, c), bold);
            return i + 1;
        }
        if (c == u'\'') {
            int high = i + 1 < rtf.size() ? HexValue(rtf[i + 1]) : -1;
            int low = i + 2 < rtf.size() ? HexValue(rtf[i + 2]) : -1;
            // An incomplete escape drops what there is of it.
            if (high < 0) return i + 1;
            if (low < 0) return i + 2;
            Append(std::u16string(1, static_cast<char16_t>(high * 16 + low)), bold);
            return i + 3;
        }
        if (!IsLetter(c)) return i + 1;  // another control symbol: nothing to show
        std::size_t start = i;
        while (i < rtf.size() && IsLetter(rtf[i])) ++i;
        std::u16string_view word = rtf.substr(start, i - start);
        bool hasParam = false;
        bool negative = false;
        long param = 0;
        if (i < rtf.size() && rtf[i] == u'-') {
            negative = true;
            ++i;
        }
        while (i < rtf.size() && IsDigit(rtf[i])) {
            hasParam = true;
            if (param < 1000000) param = param * 10 + (rtf[i] - u'0');
            ++i;
        }
        if (negative) param = -param;
        // One blank ends a control word and belongs to it.
        if (i < rtf.size() && rtf[i] == u' ') ++i;
        if (word == u"b") {
            bold = !hasParam || param != 0;
        } else if (word == u"par") {
            pieces_.push_back({RtfPiece::Paragraph, {}, false});
        } else if (word == u"line") {
            pieces_.push_back({RtfPiece::LineBreak, {}, false});
        }
        return i;
    }

    void Append(const std::u16string& text, bool bold) {
        if (!pieces_.empty() && pieces_.back().kind == RtfPiece::Text && pieces_.back().bold == bold) {
            pieces_.back().text += text;
            return;
        }
        pieces_.push_back({RtfPiece::Text, text, bold});
    }

    std::vector<RtfPiece> pieces_;
};

}  // namespace

std::vector<RtfPiece> ParseRtf(std::u16string_view rtf) {
    return Parser().Run(rtf);
}

void ShowRtf(wxRichTextCtrl& control, const std::vector<RtfPiece>& pieces) {
    // Frozen, the control lays the text out once (and never repaints a box not laid out yet).
    control.Freeze();
    control.BeginSuppressUndo();
    control.Clear();
    control.SetInsertionPoint(0);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const RtfPiece& piece = pieces[i];
        switch (piece.kind) {
            case RtfPiece::Text: {
                // Each run says its weight: after Clear the control keeps the style that stood at the
                // cursor (a bold title, when a text is shown again).
                wxRichTextAttr weight;
                weight.SetFontWeight(piece.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
                // In the control's own colour: the theme's would not show on a box painted light.
                weight.SetTextColour(control.GetForegroundColour());
                control.SetDefaultStyle(weight);
                control.WriteText(ToWx(piece.text));
                break;
            }
            case RtfPiece::Paragraph:
                control.Newline();
                break;
            case RtfPiece::LineBreak: {
                // A break that ends its paragraph ("\\line \\par") is a blank line: the control
                // draws nothing for a break at a paragraph's end, so it is a paragraph of its own.
                std::size_t next = i + 1;
                while (next < pieces.size() && pieces[next].kind == RtfPiece::Text &&
                       pieces[next].text.find_first_not_of(u' ') == std::u16string::npos)
                    ++next;
                if (next < pieces.size() && pieces[next].kind == RtfPiece::Paragraph) {
                    control.Newline();
                } else {
                    control.LineBreak();
                }
                break;
            }
        }
    }
    control.EndSuppressUndo();
    control.Thaw();
    control.SetInsertionPoint(0);
    control.ShowPosition(0);
    // A reader reads what the box shows, its line breaks as line feeds.
    ExposeText(control, [&control] {
        wxString text = control.GetValue();
        text.Replace(wxString(wxUniChar(0x1D)), "\n");
        return text;
    });
}

}  // namespace toolkit
