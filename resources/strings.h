// The module's string resources.
#pragma once

#include <map>
#include <string>

namespace res {

const std::map<int, std::u16string>& StringTable();

}  // namespace res
