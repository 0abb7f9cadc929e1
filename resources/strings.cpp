/*
 * Holds the module's strings in one map keyed by resource id, built at the first call and shared
 * by later ones.
 */
#include "resources/strings.h"

#include "resources/resource_ids.h"
#include "toolkit/strings.h"

namespace res {

const std::map<int, std::u16string>& StringTable() {
    static const std::map<int, std::u16string> table{
        {toolkit::AFX_IDS_APP_TITLE, u"Mivora"},
        {IDS_STATUS_BAR, u"Status Bar"},
        {IDS_STATUS_BAR_TEXT, u"Status Bar Text"},
        {IDS_EMPTY, u"Empty "},
    };
    return table;
}

}  // namespace res
