// The toolkit boundary: UTF-16 text in, wxString out, and back.
#pragma once

#include <string>
#include <string_view>

#include <wx/string.h>

namespace toolkit {

wxString ToWx(std::u16string_view text);
std::u16string FromWx(const wxString& text);

}  // namespace toolkit
