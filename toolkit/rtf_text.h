// The RTF subset of the page's help texts: groups, \b and \b0, \par, \line, escaped characters
// (\\ \{ \} \'hh); other control words are skipped. The tokenizer needs no window; ShowRtf writes
// the pieces into a rich text control.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class wxRichTextCtrl;

namespace toolkit {

struct RtfPiece {
    enum Kind { Text, Paragraph, LineBreak } kind = Text;
    std::u16string text;  // Text only
    bool bold = false;    // Text only
};

// Adjacent text of the same weight is one piece.
std::vector<RtfPiece> ParseRtf(std::u16string_view rtf);

// Replaces the control's content with the pieces.
void ShowRtf(wxRichTextCtrl& control, const std::vector<RtfPiece>& pieces);

}  // namespace toolkit
