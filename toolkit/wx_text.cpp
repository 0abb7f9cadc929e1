#include "toolkit/wx_text.h"

#include "platform/text.h"

namespace toolkit {

wxString ToWx(std::u16string_view text) {
    return wxString::FromUTF8(win::Utf16ToUtf8(text));
}

std::u16string FromWx(const wxString& text) {
    return win::Utf8ToUtf16(text.utf8_string());
}

}  // namespace toolkit
