// Team property lines read back by property id, against the machine's own table.
#include "forms/property_pairing.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/machine_fixture.h"
#include "tvvtapi/tvvtapi.h"

namespace {

class PairingTest : public zvtest::MachineTest {
protected:
    zvtest::ComScope com_;
};

std::uint32_t ValueOf(const tvvt::PropertyValues& values, std::uint32_t id) {
    for (std::uint32_t i = 0; i < values.count; ++i)
        if (values.values[i].id == id) return values.values[i].value;
    ADD_FAILURE() << "no value for " << id;
    return 0;
}

TEST_F(PairingTest, ValuesArePairedByIdAndPropertyNineKeepsItsValue) {
    auto table = std::make_unique<tvvt::PropertyTable>();
    ASSERT_EQ(tvvt::tvvt_get_property_table(table.get()), tvvt::TVVT_SUCCESS);
    ASSERT_EQ(table->count, 12u);
    // The team's current values, as the service keeps them: TCP Connection Offload (9) is off.
    auto current = std::make_unique<tvvt::PropertyValues>();
    current->count = table->count;
    for (std::uint32_t i = 0; i < table->count; ++i)
        current->values[i] = {table->descriptors[i].id, {}, table->descriptors[i].defaultValue, 0};
    // The lines as the view shows them: every property but 9, Jumbo Packet edited, and one value
    // out of its range. Pairing by position would put every value after 9 one keyword early.
    std::vector<forms::PropertyLineValue> lines;
    for (std::uint32_t i = 0; i < table->count; ++i) {
        std::uint32_t id = table->descriptors[i].id;
        if (id == 9) continue;
        std::uint32_t value = table->descriptors[i].defaultValue;
        if (id == 5) value = 9014;
        if (id == 34) value = 7;
        lines.push_back({id, value});
    }
    auto out = std::make_unique<tvvt::PropertyValues>();
    std::vector<forms::OutOfRange> wrong = forms::PairPropertyValues(*table, *current, lines, *out);
    ASSERT_EQ(out->count, table->count);
    for (std::uint32_t i = 0; i < table->count; ++i) {
        EXPECT_EQ(out->values[i].id, table->descriptors[i].id);
        EXPECT_EQ(std::u16string(out->values[i].keyword), table->descriptors[i].keyword);
    }
    EXPECT_EQ(ValueOf(*out, 5), 9014u);
    EXPECT_EQ(ValueOf(*out, 9), 0u);   // not shown: unchanged, never switched on
    EXPECT_EQ(ValueOf(*out, 10), 1u);  // the line after 9 keeps its own value
    EXPECT_EQ(ValueOf(*out, 34), 7u);
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0].displayName, u"Wake on Magic Packet");
    EXPECT_EQ(wrong[0].value, 7u);
}

TEST_F(PairingTest, TheOutputStopsAtItsCapacity) {
    auto table = std::make_unique<tvvt::PropertyTable>();
    ASSERT_EQ(tvvt::tvvt_get_property_table(table.get()), tvvt::TVVT_SUCCESS);
    auto out = std::make_unique<tvvt::PropertyValues>();
    out->count = tvvt::kMaxProperties - 2;
    forms::PairPropertyValues(*table, tvvt::PropertyValues{}, {}, *out);
    EXPECT_EQ(out->count, tvvt::kMaxProperties);
}

}  // namespace
