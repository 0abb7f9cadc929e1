// The toolkit boundary: UTF-16 text in, wxString out, and back.
#pragma once

#include <string>
#include <string_view>

#include <wx/string.h>

class wxTextCtrl;

namespace toolkit {

wxString ToWx(std::u16string_view text);
std::u16string FromWx(const wxString& text);

// Limits an edit box to `units` UTF-16 units, what the field behind it stores. Text that would be
// longer, typed, pasted or set, is cut to fit (never inside a character) with a beep, as a limited
// edit box does: the box shows what will be stored. (The toolkit's own limit drops such a paste
// whole, leaving the box as it was, and so the name the user pasted became the default one.)
void LimitText(wxTextCtrl& box, std::size_t units);

}  // namespace toolkit
