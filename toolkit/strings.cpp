/*
 * Keeps one shared map of texts by id, which registrations merge into and lookups read without
 * adding entries.
 */
#include "toolkit/strings.h"

namespace toolkit {

namespace {
std::map<int, std::u16string>& Table() {
    static std::map<int, std::u16string> table;
    return table;
}
}  // namespace

void RegisterStringTable(const std::map<int, std::u16string>& table) {
    // A repeated id takes the later text.
    for (auto& [id, text] : table) Table()[id] = text;
}

std::u16string LoadString(int id) {
    auto it = Table().find(id);
    return it == Table().end() ? std::u16string() : it->second;
}

}  // namespace toolkit
