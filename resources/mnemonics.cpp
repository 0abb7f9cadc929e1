#include "resources/mnemonics.h"

namespace res {

std::u16string WithMnemonic(std::u16string_view text) {
    // The failback and distribution buttons keep one letter each whatever the team type, and
    // none of them is used by another label of the team dialogs; the Team Data frame keeps 'D'.
    static constexpr std::u16string_view kLabels[][2] = {
        {u"None", u"Non&e"},
        {u"Preferred Primary", u"Preferred Primar&y"},
        {u"Auto Select", u"A&uto Select"},
        {u"MAC Address Based", u"MAC Address &Based"},
        {u"Team Data", u"Team &Data"},
        {u"Adapter Data", u"Adapter &Data"},
        {u"Virtual Data", u"Virtual &Data"},
    };
    for (const auto& label : kLabels)
        if (label[0] == text) return std::u16string(label[1]);
    std::u16string plain;
    for (char16_t c : text) {
        plain += c;
        if (c == u'&') plain += u'&';
    }
    return plain;
}

}  // namespace res
