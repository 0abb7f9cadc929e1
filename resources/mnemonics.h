// The labels that controls take while a dialog or the page runs, with their underlined letters
// (those of the templates are in the templates).
#pragma once

#include <string>
#include <string_view>

namespace res {

// `text` with the '&' before its letter when it is one of those labels; any other text with its
// '&' doubled, so that it shows as it is.
std::u16string WithMnemonic(std::u16string_view text);

}  // namespace res
