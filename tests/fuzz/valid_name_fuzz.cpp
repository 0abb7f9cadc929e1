// tvvt_is_valid_name on any UTF-16 text (the input's byte pairs, up to the first zero unit).
#include <string>

#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"
#include "tvvtapi/tvvtapi.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    win::UseUtf8CharacterClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string name;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0) break;
        name.push_back(c);
    }
    bool valid = tvvt::tvvt_is_valid_name(name.c_str());
    if (valid && name.empty()) zvfuzz::Fail("the empty name was accepted");
    // Separators alone never make a name; around an accepted one they keep it accepted.
    if (valid && !tvvt::tvvt_is_valid_name((u"- " + name + u"_").c_str())) zvfuzz::Fail("separators broke a name");
    if (!name.empty() && name.find_first_not_of(u" -_") == std::u16string::npos && valid)
        zvfuzz::Fail("a name of separators only was accepted");
    return 0;
}
