// Property defaults, assignments, the TCP Connection Offload rule and pairing by id.
#include <gtest/gtest.h>

#include <memory>

#include "forms/team_properties.h"
#include "tvvtapi/record_lookup.h"

namespace {

class Properties : public testing::Test {
protected:
    // Table positions and property ids differ: positions 0, 1, 2 and 3 hold ids 0, 5, 6 and 9. The
    // tests index values by position and call D by id, so a new entry belongs at the end.
    void SetUp() override {
        Add(0, u"*RSS", u"Receive Side Scaling", 1, 0, 1);
        Add(5, u"*JumboPacket", u"Jumbo Packet", 1514, 1514, 9014);
        Add(6, u"*IPChecksumOffloadIPv4", u"IPv4 Checksum Offload", 3, 0, 3);
        Add(9, u"*TCPConnectionOffloadIPv4", u"TCP Connection Offload (IPv4)", 0, 0, 1);
    }
    // Appends one descriptor, so the order of the calls is the table's order. The trailing numbers
    // are the default, the minimum and the maximum.
    void Add(std::uint32_t id, const char16_t* keyword, const char16_t* name, std::uint32_t def, std::uint32_t min,
             std::uint32_t max) {
        tvvt::PropertyDescriptor& d = table->descriptors[table->count++];
        d = {};
        d.id = id;
        d.keyword = keyword;
        d.displayName = name;
        d.defaultValue = def;
        d.minimum = min;
        d.maximum = max;
    }
    // The result is dereferenced without a check, so the id must have been added before.
    const tvvt::PropertyDescriptor& D(std::uint32_t id) { return *forms::FindDescriptor(*table, id); }
    std::unique_ptr<tvvt::PropertyTable> table = std::make_unique<tvvt::PropertyTable>();
    std::unique_ptr<tvvt::PropertyValues> values = std::make_unique<tvvt::PropertyValues>();
};

TEST_F(Properties, DefaultsInTableOrder) {
    forms::FillDefaults(*table, *values);
    ASSERT_EQ(values->count, 4u);
    EXPECT_EQ(values->values[1].id, 5u);
    EXPECT_EQ(values->values[1].value, 1514u);
    EXPECT_EQ(tvvt::FieldText(values->values[3].keyword), u"*TCPConnectionOffloadIPv4");
}

TEST_F(Properties, CurrentValuesPairById) {
    // A team's values in another order than the table, one missing.
    values->count = 2;
    // The keywords are left empty and the order is reversed, so only the id can match a value to
    // its descriptor. Id 0 has no entry and falls back to its default of 1.
    values->values[0] = {6, {}, 1, 0};
    values->values[1] = {5, {}, 9014, 0};
    EXPECT_EQ(forms::CurrentValue(D(5), *values), 9014u);
    EXPECT_EQ(forms::CurrentValue(D(6), *values), 1u);
    EXPECT_EQ(forms::CurrentValue(D(0), *values), 1u);  // the default
}

TEST_F(Properties, SetValueReplacesOrAppends) {
    forms::FillDefaults(*table, *values);
    EXPECT_TRUE(forms::SetValue(*values, D(5), 9014));
    EXPECT_EQ(values->count, 4u);
    EXPECT_EQ(values->values[1].value, 9014u);
    // Lowering the count leaves only id 0 in the list, so property 9 is appended at index 1
    // instead of replacing an entry.
    values->count = 1;
    EXPECT_TRUE(forms::SetValue(*values, D(9), 1));
    EXPECT_EQ(values->count, 2u);
    EXPECT_EQ(values->values[1].id, 9u);
    // A full list in which no id is 9: there is nothing to replace and no room to append, so the
    // call reports failure.
    values->count = tvvt::kMaxProperties;
    for (std::uint32_t i = 0; i < tvvt::kMaxProperties; ++i) values->values[i].id = 100 + i;
    EXPECT_FALSE(forms::SetValue(*values, D(9), 1));
}

TEST_F(Properties, CollectMarksOutOfRangeRows) {
    // The rows follow table positions, so 10000 belongs to Jumbo Packet, whose maximum is 9014.
    // Its row index 1 is reported, but the value is still stored, so the caller has to look at the
    // returned list.
    std::vector<std::uint32_t> rows = {1, 10000, 3, 0};
    std::vector<std::size_t> bad = forms::CollectValues(*table, rows, *values);
    EXPECT_EQ(bad, std::vector<std::size_t>{1});
    EXPECT_EQ(values->count, 4u);
    EXPECT_EQ(values->values[1].value, 10000u);
}

TEST_F(Properties, TcpOffloadOnlyOnFailsafe) {
    // A refusal needs all three: property 9, a value other than 0 and a type other than Failsafe.
    // The rows below take away one at a time.
    EXPECT_TRUE(forms::TcpOffloadRefused(9, tvvt::kTeam8023adDynamic, 1));
    EXPECT_TRUE(forms::TcpOffloadRefused(9, tvvt::kTeamSwitchIndependent, 1));
    EXPECT_FALSE(forms::TcpOffloadRefused(9, tvvt::kTeamFailsafe, 1));
    EXPECT_FALSE(forms::TcpOffloadRefused(9, tvvt::kTeam8023adDynamic, 0));
    EXPECT_FALSE(forms::TcpOffloadRefused(5, tvvt::kTeam8023adDynamic, 1));
    // Where TcpOffloadRefused only answers the question, AllowedValue gives the value to use
    // instead, 0 for a refused one.
    EXPECT_EQ(forms::AllowedValue(D(9), tvvt::kTeam8023adStatic, 1), 0u);
    EXPECT_EQ(forms::AllowedValue(D(9), tvvt::kTeamFailsafe, 1), 1u);

    forms::FillDefaults(*table, *values);
    values->values[3].value = 1;
    // The result tells whether something was cleared, so a Failsafe team gives false and keeps its
    // 1.
    EXPECT_FALSE(forms::ClearTcpOffloadForType(*values, tvvt::kTeamFailsafe));
    EXPECT_EQ(values->values[3].value, 1u);
    EXPECT_TRUE(forms::ClearTcpOffloadForType(*values, tvvt::kTeam8023adDynamic));
    EXPECT_EQ(values->values[3].value, 0u);
}

TEST_F(Properties, EditorChoices) {
    // A range as wide as 1514 to 9014 is typed in and offers no list, while 0 to 3 becomes four
    // choices.
    EXPECT_TRUE(forms::ValueIsTyped(D(5)));
    EXPECT_TRUE(forms::ValueChoices(D(5)).empty());
    std::vector<forms::ValueChoice> offload = forms::ValueChoices(D(6));
    ASSERT_EQ(offload.size(), 4u);
    EXPECT_EQ(offload[3].text, u"RX and TX Enabled");
    // A property without value texts shows its numbers.
    std::vector<forms::ValueChoice> tcp = forms::ValueChoices(D(9));
    ASSERT_EQ(tcp.size(), 2u);
    EXPECT_EQ(tcp[1].text, u"1");
    // A range that starts above 0 maps each entry to its own value.
    Add(40, u"*Ranged", u"Ranged", 3, 2, 4);
    // 2 to 4 gives three entries, and entry 0 stands for the value 2, so the index in the list
    // must not be used as the value.
    std::vector<forms::ValueChoice> ranged = forms::ValueChoices(D(40));
    ASSERT_EQ(ranged.size(), 3u);
    EXPECT_EQ(ranged[0].value, 2u);
    // This range has 4294967296 values, a count that wraps to 0 in 32 bits. It must still be seen
    // as too wide for a list.
    Add(41, u"*Huge", u"Huge", 0, 0, 0xFFFFFFFFu);
    EXPECT_TRUE(forms::ValueIsTyped(D(41)));
}

TEST_F(Properties, LookupsByKeywordAndName) {
    // Keywords are matched without regard to case, display names exactly, and an unknown id gives
    // null.
    EXPECT_EQ(forms::FindDescriptorByKeyword(*table, u"*jumbopacket")->id, 5u);
    EXPECT_EQ(forms::FindDescriptorByName(*table, u"Jumbo Packet")->id, 5u);
    EXPECT_EQ(forms::FindDescriptorByName(*table, u"jumbo packet"), nullptr);
    EXPECT_EQ(forms::FindDescriptor(*table, 77), nullptr);
}

}  // namespace
