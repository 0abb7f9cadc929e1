#include "toolkit/wx_text.h"

#include <algorithm>
#include <string>

#include <wx/textctrl.h>
#include <wx/utils.h>

#include "platform/text.h"

namespace toolkit {

wxString ToWx(std::u16string_view text) {
    // Most texts are whole characters of the first plane, each one unit: widened as they are, the
    // same string as the conversion through UTF-8 gives, without its two passes.
    bool plain = std::all_of(text.begin(), text.end(), [](char16_t c) { return c != 0 && (c < 0xD800 || c > 0xDFFF); });
    if (plain && sizeof(wchar_t) == 4) return wxString(std::wstring(text.begin(), text.end()));
    return wxString::FromUTF8(win::Utf16ToUtf8(text));
}

std::u16string FromWx(const wxString& text) {
    return win::Utf8ToUtf16(text.utf8_string());
}

void LimitText(wxTextCtrl& box, std::size_t units) {
    box.Bind(wxEVT_TEXT, [&box, units](wxCommandEvent& event) {
        event.Skip();
        std::u16string text = FromWx(box.GetValue());
        if (text.size() <= units) return;
        std::size_t keep = units;
        // A surrogate pair stays whole or goes whole.
        if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
        text.resize(keep);
        long at = box.GetInsertionPoint();
        box.ChangeValue(ToWx(text));
        box.SetInsertionPoint(std::min<long>(at, box.GetLastPosition()));
        wxBell();
    });
}

}  // namespace toolkit
