// Eligibility, removal, the dialogs' choices and the change count of a modification.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "forms/eligibility.h"
#include "forms/modify_changes.h"
#include "forms/removal.h"
#include "forms/team_choices.h"
#include "platform/text.h"
#include "tvvtapi/records.h"

namespace {

using forms::MemberRemoval;

// Builds a zeroed record with just what the checks need. The id differs only in its last byte, so
// adapters made with different idByte values count as different ones.
tvvt::AdapterRecord Adapter(std::uint8_t idByte, bool maker, const char16_t* hardwareId = u"PCI\\VEN_0BE0&DEV_0001") {
    tvvt::AdapterRecord a{};
    a.id.Data4[7] = idByte;
    a.makerFlag = maker;
    win::WideCopyToField(a.hardwareId, tvvt::kHardwareIdUnits, hardwareId);
    return a;
}

TEST(Eligibility, TypeByKindBySetting) {
    constexpr const char16_t* kPrefixed = u"PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0001";
    tvvt::AdapterRecord plain = Adapter(1, true, kPrefixed);
    // The two special adapters are copies of the plain one with a single flag set, so a different
    // result in the table can only come from that flag.
    tvvt::AdapterRecord cna = plain;
    cna.cnaEnabled = 1;
    tvvt::AdapterRecord partition = plain;
    partition.nicPartition = 1;
    tvvt::AdapterRecord other = Adapter(2, false);
    // The facts are, in order, whether the driver is recent enough and whether converged adapters
    // may join 802.3ad teams. A null refusal means the adapter is accepted.
    struct Row {
        const char* quirk;
        const tvvt::AdapterRecord* adapter;
        std::uint32_t type;
        forms::EligibilityFacts facts;
        const char16_t* refusal;
    } rows[] = {
        {"plain on Failsafe", &plain, tvvt::kTeamFailsafe, {true, false}, nullptr},
        {"plain on 802.3ad Dynamic", &plain, tvvt::kTeam8023adDynamic, {true, false}, nullptr},
        {"old driver, any type", &plain, tvvt::kTeamFailsafe, {false, false}, forms::kAdapterNotSupportedText},
        {"old driver on 802.3ad", &plain, tvvt::kTeam8023adStatic, {false, true}, forms::kAdapterNotSupportedText},
        {"other vendor with old driver", &other, tvvt::kTeamFailsafe, {false, false}, nullptr},
        {"CNA on Failsafe", &cna, tvvt::kTeamFailsafe, {true, false}, nullptr},
        {"CNA on SLB", &cna, tvvt::kTeamSwitchIndependent, {true, false}, nullptr},
        {"CNA on 802.3ad Static", &cna, tvvt::kTeam8023adStatic, {true, false}, forms::kLacpNoCnaText},
        {"CNA on 802.3ad Dynamic", &cna, tvvt::kTeam8023adDynamic, {true, false}, forms::kLacpNoCnaText},
        {"CNA on 802.3ad allowed", &cna, tvvt::kTeam8023adDynamic, {true, true}, nullptr},
        {"partition on Failsafe", &partition, tvvt::kTeamFailsafe, {true, false}, nullptr},
        {"partition on 802.3ad", &partition, tvvt::kTeam8023adStatic, {true, false}, forms::kLacpNoPartitionText},
        {"partition on 802.3ad, CNA allowed",
         &partition,
         tvvt::kTeam8023adDynamic,
         {true, true},
         forms::kLacpNoPartitionText},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        // The member count is 0 here, so a full team cannot be the reason for a refusal.
        const char16_t* refusal = forms::CheckEligibility(*row.adapter, row.type, 0, row.facts);
        // Texts are compared, not pointers. Null is turned into an empty string first, because a
        // string must not be built from a null pointer.
        EXPECT_EQ(refusal ? std::u16string(refusal) : u"", row.refusal ? std::u16string(row.refusal) : u"");
        // This helper takes no team type, so it is checked on every row. The setting lets a
        // converged adapter in but does nothing for a partition.
        EXPECT_EQ(forms::KeptOutOfLinkAggregation(*row.adapter, row.facts.allowCnaIn8023ad),
                  (row.adapter->cnaEnabled && !row.facts.allowCnaIn8023ad) || row.adapter->nicPartition);
    }
}

TEST(Eligibility, SeventeenthMemberIsRefused) {
    tvvt::AdapterRecord a = Adapter(1, true);
    // The argument is the number of members already there: with 15 the adapter becomes the
    // sixteenth and is accepted, with 16 it would be one too many.
    EXPECT_EQ(forms::CheckEligibility(a, tvvt::kTeamFailsafe, 15, {}), nullptr);
    EXPECT_EQ(std::u16string(forms::CheckEligibility(a, tvvt::kTeamFailsafe, 16, {})), forms::kTeamFullText);
}

TEST(Removal, LastMemberThenLastMakerThenPrimary) {
    auto team = std::make_unique<tvvt::TeamRecord>();
    tvvt::AdapterRecord maker1 = Adapter(1, true), maker2 = Adapter(2, true), other = Adapter(3, false);
    // Refills the one shared team and returns a pointer to it, so a result is valid only until the
    // next call. Clearing it first keeps the primary of one row out of the next.
    auto with = [&](std::initializer_list<tvvt::AdapterRecord> members, const tvvt::AdapterRecord* primary) {
        *team = {};
        for (const auto& m : members) team->members[team->memberCount++] = m;
        if (primary) {
            team->hasPreferredPrimary = 1;
            team->preferredPrimary = *primary;
        }
        return team.get();
    };
    // Each row builds its team before the check runs.
    auto check = [&](const char* quirk, const tvvt::TeamRecord* t, const tvvt::AdapterRecord& m, MemberRemoval e) {
        SCOPED_TRACE(quirk);
        EXPECT_EQ(forms::CheckMemberRemoval(*t, m), e);
    };
    // The first of the three precedences: when the only member goes, the team goes with it, and
    // being the primary makes no difference.
    check("last member, even the primary", with({maker1}, &maker1), maker1, MemberRemoval::DeletesTeam);
    check("only maker adapter", with({maker1, other}, nullptr), maker1, MemberRemoval::LastMakerAdapter);
    // The rule protects the last maker adapter, not the number of members, so the other vendor's
    // adapter may leave the same team.
    check("other vendor beside the only maker", with({maker1, other}, nullptr), other, MemberRemoval::Remove);
    check("primary", with({maker1, maker2}, &maker2), maker2, MemberRemoval::PreferredPrimary);
    check("maker beside another maker", with({maker1, maker2}, &maker2), maker1, MemberRemoval::Remove);
    // Both reasons apply to this member, and the missing maker adapter is the one reported.
    check("only maker that is also primary", with({maker1, other}, &maker1), maker1, MemberRemoval::LastMakerAdapter);
    EXPECT_EQ(std::u16string(forms::MemberRemovalText(MemberRemoval::PreferredPrimary)), forms::kPrimaryRemovalText);
    EXPECT_EQ(forms::MemberRemovalText(MemberRemoval::Remove), nullptr);
    // The team left by the last row is used again; only its number of virtual adapters is changed
    // between the two answers.
    team->virtualCount = 1;
    EXPECT_TRUE(forms::VirtualRemovalDeletesTeam(*team));
    team->virtualCount = 2;
    EXPECT_FALSE(forms::VirtualRemovalDeletesTeam(*team));
}

TEST(Choices, CreateAndModifyDefaults) {
    using forms::TeamChoices;
    // Compares both fields. In the expected pairs below the failback type comes first and the
    // distribution type second.
    auto eq = [](TeamChoices a, TeamChoices b) {
        return a.failbackType == b.failbackType && a.distributionType == b.distributionType;
    };
    // On a Failsafe team the second argument decides the failback: 2 with it and 0 without.
    // Another type starts at 0 even with it, and the distribution starts at 1 in all three cases.
    EXPECT_TRUE(eq(forms::CreateChoices(tvvt::kTeamFailsafe, true), {2, 1}));
    EXPECT_TRUE(eq(forms::CreateChoices(tvvt::kTeamFailsafe, false), {0, 1}));
    EXPECT_TRUE(eq(forms::CreateChoices(tvvt::kTeamSwitchIndependent, true), {0, 1}));

    auto team = std::make_unique<tvvt::TeamRecord>();
    team->type = tvvt::kTeamFailsafe;
    team->failbackType = tvvt::kFailbackPreferredPrimary;
    team->distributionType = 0;
    // The stored failback of 1 is kept because the type stays the same, while the stored
    // distribution of 0 is shown as 1. With the flag off, the next line, failback falls to 0.
    EXPECT_TRUE(eq(forms::ModifyChoices(*team, tvvt::kTeamFailsafe, true), {1, 1}));
    EXPECT_TRUE(eq(forms::ModifyChoices(*team, tvvt::kTeamFailsafe, false), {0, 1}));
    // Moving to another type drops the stored failback and starts from that type's defaults.
    EXPECT_TRUE(eq(forms::ModifyChoices(*team, tvvt::kTeamSwitchIndependent, true), {0, 1}));
    // 7 is no known failback type, so it is shown as 2 instead of leaving the dialog without a
    // choice.
    team->failbackType = 7;
    EXPECT_TRUE(eq(forms::ModifyChoices(*team, tvvt::kTeamFailsafe, true), {2, 1}));
    team->type = tvvt::kTeam8023adStatic;
    team->distributionType = tvvt::kDistributionMacBased;
    EXPECT_TRUE(eq(forms::ModifyChoices(*team, tvvt::kTeam8023adStatic, false), {0, 2}));
    // Static to Dynamic counts as a change of type too, although both are 802.3ad: the stored
    // MAC-based distribution is not carried over.
    EXPECT_TRUE(eq(forms::ModifyChoices(*team, tvvt::kTeam8023adDynamic, false), {0, 1}));
}

TEST(Choices, RadioButtonsPerType) {
    // A round trip for each button: the choice it stands for must lead back to the same button. If
    // two buttons shared one choice, the dialog could not show again what was picked.
    for (int b = 0; b < 3; ++b) {
        for (std::uint32_t type : {tvvt::kTeamFailsafe, tvvt::kTeam8023adStatic, tvvt::kTeamSwitchIndependent})
            EXPECT_EQ(forms::ChoiceButton(type, forms::ChoiceOfButton(type, b)), b);
    }
    EXPECT_EQ(forms::ChoiceOfButton(tvvt::kTeam8023adStatic, 2).distributionType, tvvt::kDistributionNone);
    // The button's position is not the stored value: button 1 is the MAC-based distribution, which
    // is stored as 2.
    EXPECT_EQ(forms::ChoiceOfButton(tvvt::kTeam8023adStatic, 1).distributionType, tvvt::kDistributionMacBased);
    EXPECT_EQ(std::u16string(forms::ChoiceTextsFor(tvvt::kTeamFailsafe).group), u"Failback Type");
    EXPECT_EQ(std::u16string(forms::ChoiceTextsFor(tvvt::kTeamSwitchIndependent).buttons[2]), u"None");
    // The button has its text for this type as well, but it cannot be chosen.
    EXPECT_FALSE(forms::NoneButtonEnabled(tvvt::kTeamSwitchIndependent));
    EXPECT_TRUE(forms::NoneButtonEnabled(tvvt::kTeam8023adDynamic));
}

class ModifyCount : public testing::Test {
protected:
    // Sets up a stored team and the form that shows it unchanged. The two must agree field by
    // field, the address bytes with the text included; a difference here would shift every
    // expected count.
    void SetUp() override {
        team->type = tvvt::kTeamFailsafe;
        win::WideCopyToField(team->name, tvvt::kTeamNameUnits, u"Office");
        team->failbackType = tvvt::kFailbackAutoSelect;
        team->distributionType = tvvt::kDistributionAutoSelect;
        team->failbackDelay = 30;
        team->hasPreferredPrimary = 1;
        team->preferredPrimary.id.Data4[7] = 1;
        team->hasStaticMac = 1;
        const std::uint8_t mac[6] = {0x02, 0, 0, 0, 0, 0x07};
        std::memcpy(team->staticMac, mac, 6);
        // What the dialog shows when it opens on this team.
        untouched.name = u"Office";
        untouched.type = team->type;
        untouched.useDefaultMac = false;
        untouched.macText = u"02-00-00-00-00-07";
        untouched.primary = forms::ModifyForm::Primary::Member;
        untouched.primaryId = team->preferredPrimary.id;
        untouched.failbackType = team->failbackType;
        untouched.distributionType = team->distributionType;
        untouched.delay = 30;
    }
    std::unique_ptr<tvvt::TeamRecord> team = std::make_unique<tvvt::TeamRecord>();
    forms::ModifyForm untouched;
};

TEST_F(ModifyCount, EachChangeCountsOnce) {
    // The baseline: an untouched form counts 0, so each number in the table is due to the row's
    // own change alone.
    forms::ModifyInitial initial = forms::InitialOf(*team);
    EXPECT_EQ(forms::CountModifyChanges(initial, untouched), 0);
    struct Row {
        const char* quirk;
        // A plain function pointer is enough, since the lambdas capture nothing and work only on
        // the form they are given.
        void (*change)(forms::ModifyForm&);
        int count;
    } rows[] = {
        {"name case", [](forms::ModifyForm& f) { f.name = u"office"; }, 1},
        {"type", [](forms::ModifyForm& f) { f.type = tvvt::kTeamSwitchIndependent; }, 1},
        {"lacp", [](forms::ModifyForm& f) { f.lacpMode = 1; }, 1},
        {"other MAC", [](forms::ModifyForm& f) { f.macText = u"02:00:00:00:00:08"; }, 1},
        {"same MAC other spelling", [](forms::ModifyForm& f) { f.macText = u"020000000007"; }, 0},
        {"MAC of 11 digits", [](forms::ModifyForm& f) { f.macText = u"02-00-00-00-00-0"; }, 1},
        {"MAC box emptied", [](forms::ModifyForm& f) { f.macText.clear(); }, 0},
        {"default MAC again", [](forms::ModifyForm& f) { f.useDefaultMac = true; }, 1},
        {"primary None", [](forms::ModifyForm& f) { f.primary = forms::ModifyForm::Primary::None; }, 1},
        {"primary typed", [](forms::ModifyForm& f) { f.primary = forms::ModifyForm::Primary::Typed; }, 1},
        {"other primary", [](forms::ModifyForm& f) { f.primaryId.Data4[7] = 2; }, 1},
        {"failback", [](forms::ModifyForm& f) { f.failbackType = 1; }, 1},
        {"distribution", [](forms::ModifyForm& f) { f.distributionType = 2; }, 1},
        {"delay", [](forms::ModifyForm& f) { f.delay = 31; }, 1},
        {"delay box empty or not a number", [](forms::ModifyForm& f) { f.delay.reset(); }, 1},
        {"delay ignored for other types",
         [](forms::ModifyForm& f) {
             // The change of type is the 1. The emptied delay adds nothing, because a delay
             // applies only to Failsafe teams.
             f.type = tvvt::kTeam8023adStatic;
             f.delay.reset();
         },
         1},
        {"three at once",
         [](forms::ModifyForm& f) {
             // Changes add up, one for each field: the name, the LACP mode and the delay from 30
             // to 0 make 3.
             f.name = u"Uplink";
             f.lacpMode = 1;
             f.delay = 0;
         },
         3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        // Each row works on a fresh copy, so changes do not pile up from row to row.
        forms::ModifyForm form = untouched;
        row.change(form);
        EXPECT_EQ(forms::CountModifyChanges(initial, form), row.count);
    }
}

TEST_F(ModifyCount, FieldsTheTypeDoesNotUseAreNoChange) {
    // The library stores distribution 0 for every Failsafe team; the dialog shows Auto Select.
    team->distributionType = 0;
    EXPECT_EQ(forms::CountModifyChanges(forms::InitialOf(*team), untouched), 0);
    // A stored failback type above 2 shows as Auto Select.
    team->failbackType = 7;
    EXPECT_EQ(forms::CountModifyChanges(forms::InitialOf(*team), untouched), 0);
    // An 802.3ad team's stored failback type is not its.
    team->type = tvvt::kTeam8023adStatic;
    // The record says 2 and the form 0, which would count as a change on a Failsafe team. The
    // distribution, which this type does use, is the same on both sides.
    team->failbackType = 2;
    team->distributionType = 1;
    forms::ModifyForm form = untouched;
    form.type = tvvt::kTeam8023adStatic;
    form.failbackType = 0;
    form.distributionType = 1;
    EXPECT_EQ(forms::CountModifyChanges(forms::InitialOf(*team), form), 0);
}

TEST_F(ModifyCount, StaticAddressOnATeamWithoutOne) {
    // Only the flag is cleared; the address bytes from SetUp stay in the record, so the flag
    // decides whether the team has a static address.
    team->hasStaticMac = 0;
    forms::ModifyInitial initial = forms::InitialOf(*team);
    forms::ModifyForm form = untouched;
    form.useDefaultMac = true;
    EXPECT_EQ(forms::CountModifyChanges(initial, form), 0);
    form.useDefaultMac = false;
    // An empty box counts here because the team goes from the default address to a static one. In
    // the table above, emptying the box of a team that already has a static address counts 0.
    form.macText.clear();
    EXPECT_EQ(forms::CountModifyChanges(initial, form), 1);
}

}  // namespace
