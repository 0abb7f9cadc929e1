/*
 * Compares result texts letter for letter, at both ends of the code range and at single entries
 * inside it, through a helper that turns the returned text into a string.
 */
#include <gtest/gtest.h>

#include "tvvtapi/tvvtapi.h"

namespace {

std::u16string Text(tvvt::ResultCode code) {
    return tvvt::tvvt_get_result_text(code);
}

TEST(ResultText, EdgesOfTheTable) {
    // 49999 and 50116 lie one step outside the table, which runs from 50000 to 50115.
    EXPECT_EQ(Text(49999), u"Unknown Error");
    EXPECT_EQ(Text(50116), u"Unknown Error");
    EXPECT_EQ(Text(0), u"Unknown Error");
    EXPECT_EQ(Text(50000), u"Success");
    EXPECT_EQ(Text(50064), u"Adapter is operational");
    EXPECT_EQ(Text(50115), u"Adapter failed to join team. Failed to apply offload encapsulation on adapter");
    EXPECT_EQ(Text(50058), u"Invalid configuration prameters provided");
    EXPECT_EQ(Text(50080), u"Adapter failed to join team. IPv4 transmit checksum encapsultaion is disabled on adapter");
    EXPECT_EQ(Text(50063), u"802.3ad team already exists. Global setting cannot be changed");
}

}  // namespace
