// zvteam's --json answers name the machine that gave them; the tests run on the simulated one.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zvtest {

// The answer without its "machine", after checking that it is the simulated machine's.
inline nlohmann::json WithoutMachine(nlohmann::json answer) {
    if (!answer.is_object()) return answer;
    EXPECT_EQ(answer.value("machine", ""), "sim") << answer.dump();
    answer.erase("machine");
    return answer;
}

}  // namespace zvtest
