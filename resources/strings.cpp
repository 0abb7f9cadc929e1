#include "resources/strings.h"

#include "toolkit/strings.h"

namespace res {

const std::map<int, std::u16string>& StringTable() {
    static const std::map<int, std::u16string> table{{toolkit::AFX_IDS_APP_TITLE, u"Mivora"}};
    return table;
}

}  // namespace res
