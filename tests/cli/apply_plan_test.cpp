// The plan of `zvteam apply` from two configurations alone: each row names its case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/apply_plan.h"

namespace {

using namespace zvcli::desired;

// The number goes into the first field and the last byte, so different numbers give different
// GUIDs: Id(2) starts with 0x7E5A0002 and ends in byte 2. Adapters take 1 to 6 and present teams
// start at 0x40, which keeps the two ranges apart.
win::GUID Id(std::uint8_t n) {
    return {0x7E5A0000u + n, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, n}};
}

// The list is built once, on first use, and shared by reference. Its GUIDs are Id(1) to Id(6) and
// its names P1 to P6, so member 2 in a row is the "P2" of the expected text.
const std::vector<AdapterInfo>& Adapters() {
    static const std::vector<AdapterInfo> adapters = [] {
        std::vector<AdapterInfo> list;
        for (std::uint8_t n = 1; n <= 6; ++n)
            list.push_back({Id(n), "P" + std::to_string(n), "PCI\\VEN_F00D&DEV_C0DE", "slot " + std::to_string(n), true,
                            true, false});
        return list;
    }();
    return adapters;
}

// A team in the form both sides have; `id` only for present teams.
Team T(const std::string& name, std::uint32_t type, std::vector<std::uint8_t> members,
       std::vector<Vlan> vlans = {{"Vlan0", 0, false}}) {
    Team t;
    t.name = name;
    t.type = type;
    for (std::uint8_t m : members) t.members.push_back(Id(m));
    t.vlans = std::move(vlans);
    // A Failsafe or Vlan team keeps the default distribution, which the step text calls none. That
    // is where "distribution none -> auto" comes from in the type-change row, which sets no
    // distribution itself.
    if (type != tvvt::kTeamFailsafe && type != tvvt::kTeamVlan) t.distribution = tvvt::kDistributionAutoSelect;
    Normalize(t);
    return t;
}

// Ids follow the position in the list: the first team gets Id(0x40), the second Id(0x41). Desired
// configurations are built without this call, so ComputePlan has to pair the two sides by other
// fields, such as name and members.
Config Present(std::vector<Team> teams) {
    for (std::size_t i = 0; i < teams.size(); ++i) teams[i].id = Id(static_cast<std::uint8_t>(0x40 + i));
    return {std::move(teams)};
}

// Reducing a plan to its texts lets one comparison check the wording, the number and the order of
// the steps.
std::vector<std::string> Texts(const Plan& plan) {
    std::vector<std::string> texts;
    for (const Step& s : plan.steps) texts.push_back(s.text);
    return texts;
}

constexpr std::uint32_t kFs = tvvt::kTeamFailsafe, kDyn = tvvt::kTeam8023adDynamic, kVlan = tvvt::kTeamVlan;

// One call of ComputePlan and its expected step texts in order. An empty list means that the two
// configurations already agree as far as the plan goes.
struct Row {
    const char* quirk;
    Config present, desired;
    bool prune;
    std::vector<std::string> steps;
};

// Sets failback along with the primary. A row that uses it against a plain team therefore expects
// a failback change as well, as in "failback none -> auto".
Team WithPrimary(Team t, std::uint8_t primary, std::uint32_t failback = tvvt::kFailbackAutoSelect) {
    t.primary = Id(primary);
    t.failback = failback;
    return t;
}
// Replaces the whole map and merges nothing. A key left out of the desired map asks for the
// default, as the property reset row shows with *JumboPacket.
Team WithProperties(Team t, std::map<std::string, std::uint32_t> properties) {
    t.properties = std::move(properties);
    return t;
}
// Without this call a team keeps the default LACP mode, which the step text prints as active.
Team Dynamic(Team t, std::uint32_t lacp) {
    t.lacp = lacp;
    return t;
}

// Together the rows fix the order of steps: deletions lead, removals of members come before
// additions, and a VLAN that gives up its id or its untagged place goes before the one that takes
// it. A field that depends on a later step is split off: a primary still to join gets a second
// modification after the addition.
TEST(ApplyPlanTest, StepsFromPresentAndDesired) {
    // Pairing is by name first, provided the two teams share a member. A present team whose name
    // the document does not use can be paired by its members and is then renamed. A shared name
    // without a shared member leads to a deletion and a new team, even without prune.
    const Row rows[] = {
        {"the same teams: nothing to do", Present({T("Uplink", kFs, {1, 2})}), {{T("Uplink", kFs, {1, 2})}}, false, {}},
        {"a rename: the team the document does not name, with exactly the members",
         Present({T("Old", kFs, {1, 2})}),
         {{T("New", kFs, {1, 2})}},
         false,
         {"modify team \"Old\": name Old -> New"}},
        {"a member swap: the leaving member goes before the new one comes",
         Present({T("Uplink", kFs, {1, 2})}),
         {{T("Uplink", kFs, {1, 3})}},
         false,
         {"remove \"P2\" from team \"Uplink\"", "add \"P3\" to team \"Uplink\""}},
        {"members swapped between two teams: every removal before any addition",
         Present({T("A", kFs, {1, 2}), T("B", kFs, {3, 4})}),
         {{T("A", kFs, {1, 4}), T("B", kFs, {3, 2})}},
         false,
         {"remove \"P2\" from team \"A\"", "remove \"P4\" from team \"B\"", "add \"P4\" to team \"A\"",
          "add \"P2\" to team \"B\""}},
        {"a type change: the fields of the new type, in one modification",
         Present({WithPrimary(T("Uplink", kFs, {1, 2}), 1)}),
         {{Dynamic(T("Uplink", kDyn, {1, 2}), tvvt::kLacpPassive)}},
         false,
         {"modify team \"Uplink\": type failsafe -> dynamic, preferredPrimary P1 -> none, failback auto -> none, "
          "distribution none -> auto, lacpMode active -> passive"}},
        {"a VLAN retag keeps the VLAN and changes its id",
         Present({T("Uplink", kFs, {1}, {{"Vlan0", 0, false}, {"Sales", 10, true}})}),
         {{T("Uplink", kFs, {1}, {{"Vlan0", 0, false}, {"Sales", 11, true}})}},
         false,
         {"modify VLAN \"Sales\" of team \"Uplink\": id 10 -> 11"}},
        {"a VLAN made untagged waits for the untagged one to go",
         Present({T("Uplink", kFs, {1}, {{"Vlan0", 0, false}, {"Native", 5, true}})}),
         {{T("Uplink", kFs, {1}, {{"Native", 0, false}})}},
         false,
         {"remove VLAN \"Vlan0\" from team \"Uplink\"",
          "modify VLAN \"Native\" of team \"Uplink\": id 5 -> 0, tagged true -> false"}},
        {"a VLAN renamed: the same id and tagging",
         Present({T("Uplink", kFs, {1}, {{"Vlan0", 0, false}})}),
         {{T("Uplink", kFs, {1}, {{"Native", 0, false}})}},
         false,
         {"modify VLAN \"Vlan0\" of team \"Uplink\": name Vlan0 -> Native"}},
        {"a property reset: back to the default",
         Present({WithProperties(T("Uplink", kFs, {1}), {{"*JumboPacket", 9014}, {"*RSS", 0}})}),
         {{WithProperties(T("Uplink", kFs, {1}), {{"*RSS", 0}})}},
         false,
         {"set properties of team \"Uplink\": *JumboPacket 9014 -> default"}},
        {"a new team takes its properties when it is made, and loses the VLAN it comes with",
         Present({}),
         {{WithProperties(T("Trunk", kDyn, {1, 2}, {{"Sales", 10, true}}), {{"*JumboPacket", 9014}})}},
         false,
         {"create team \"Trunk\" (802.3ad Dynamic) of \"P1\", \"P2\"", "remove VLAN \"Vlan0\" from team \"Trunk\"",
          "add VLAN \"Sales\" (tagged 10) to team \"Trunk\""}},
        {"a Vlan team is made by its first VLAN and found again by its adapter",
         Present({T("P5", kVlan, {5}, {{"Vlan20", 20, true}})}),
         {{T("P5", kVlan, {5}, {{"Vlan20", 20, true}, {"Vlan21", 21, true}}),
           T("P6", kVlan, {6}, {{"Vlan30", 30, true}})}},
         false,
         {"add VLAN \"Vlan30\" (tagged 30) to \"P6\", which makes its Vlan team",
          "add VLAN \"Vlan21\" (tagged 21) to team \"P5\""}},
        {"a preferred primary that is still to join is set after it has joined",
         Present({T("Uplink", kFs, {1})}),
         {{WithPrimary(T("Uplink", kFs, {1, 2}), 2)}},
         false,
         {"modify team \"Uplink\": failback none -> auto", "add \"P2\" to team \"Uplink\"",
          "modify team \"Uplink\": preferredPrimary none -> P2"}},
        {"a team of the document's name with none of its members is made anew",
         Present({T("Uplink", kFs, {1, 2})}),
         {{T("Uplink", kFs, {3, 4})}},
         false,
         {"delete team \"Uplink\" (the document's team of this name has none of its members)",
          "create team \"Uplink\" (Failsafe) of \"P3\", \"P4\""}},
        {"two teams exchanging names: each gives way and is made anew",
         Present({T("A", kFs, {1}), T("B", kFs, {2})}),
         {{T("B", kFs, {1}), T("A", kFs, {2})}},
         false,
         {"delete team \"A\" (the document's team of this name has none of its members)",
          "delete team \"B\" (the document's team of this name has none of its members)",
          "create team \"B\" (Failsafe) of \"P1\"", "create team \"A\" (Failsafe) of \"P2\""}},
        {"a team the document does not name stays",
         Present({T("Uplink", kFs, {1}), T("Backup", kFs, {2})}),
         {{T("Uplink", kFs, {1})}},
         false,
         {}},
        {"--prune deletes it, first",
         Present({T("Uplink", kFs, {1}), T("Backup", kFs, {2})}),
         {{T("Uplink", kFs, {1, 2})}},
         true,
         {"delete team \"Backup\" (not in the document)", "add \"P2\" to team \"Uplink\""}},
        {"a rename onto the name of a team that gives way",
         Present({T("A", kFs, {1}), T("B", kFs, {2})}),
         {{T("B", kFs, {1})}},
         false,
         {"delete team \"B\" (the document's team of this name has none of its members)",
          "modify team \"A\": name A -> B"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        Plan plan = ComputePlan(row.present, row.desired, Adapters(), row.prune);
        // A refused row would also have the wrong steps, so the first problem goes into the
        // failure message to give the reason.
        EXPECT_TRUE(plan.problems.empty()) << (plan.problems.empty() ? "" : plan.problems[0].Line());
        EXPECT_EQ(Texts(plan), row.steps);
    }
}

TEST(ApplyPlanTest, StepsCarryWhatTheLibraryNeeds) {
    // Two differences in one team, its name and the id of Sales, give two steps. The members are
    // the same on both sides, so the team is modified and not made again.
    Config present = Present({T("Old", kFs, {1, 2}, {{"Vlan0", 0, false}, {"Sales", 10, true}})});
    Config desired{{T("New", kFs, {1, 2}, {{"Vlan0", 0, false}, {"Sales", 11, true}})}};
    Plan plan = ComputePlan(present, desired, Adapters(), false);
    // The checks below index both steps, so a different count has to stop the test here.
    ASSERT_EQ(plan.steps.size(), 2u);
    EXPECT_EQ(plan.steps[0].action, Action::ModifyTeam);
    EXPECT_EQ(plan.steps[0].present, 0u);
    // The target describes the team as it should end up, so it already has the new name, while the
    // present team is found through the field checked above.
    EXPECT_EQ(plan.steps[0].target.name, "New");
    // Steps after the rename name the team by its new name.
    EXPECT_EQ(plan.steps[1].team, "New");
    // This name picks out the VLAN to change and the next check covers the whole VLAN wanted. Only
    // the id changes here, so both say Sales.
    EXPECT_EQ(plan.steps[1].vlanName, "Sales");
    EXPECT_EQ(plan.steps[1].vlan, (Vlan{"Sales", 11, true}));
    // A changed field is an object with its old and new value. Indexing a key that is not there
    // gives null, which fails the comparison and does not throw.
    EXPECT_EQ(plan.steps[1].json["changes"]["id"], (nlohmann::ordered_json{{"from", 10}, {"to", 11}}));
    EXPECT_EQ(plan.steps[1].json["action"], "modify-vlan");

    // Reusing the present team's VLANs leaves the members as the one difference: adapter 2 leaves
    // and adapter 3 joins, which gives exactly two steps.
    Plan swap = ComputePlan(present, {{T("Old", kFs, {1, 3}, present.teams[0].vlans)}}, Adapters(), false);
    ASSERT_EQ(swap.steps.size(), 2u);
    EXPECT_EQ(swap.steps[0].action, Action::RemoveMember);
    EXPECT_EQ(swap.steps[0].adapter, Id(2));
    EXPECT_EQ(swap.steps[1].action, Action::AddMember);
    EXPECT_EQ(swap.steps[1].adapter, Id(3));
}

// A plan is all or nothing. If the end state cannot be reached it has problems and no steps, so a
// caller has nothing to carry out halfway.
TEST(ApplyPlanTest, EndStatesThatCannotBeReachedAreRefused) {
    // The code is compared exactly, the text by a fragment, so the rest of the message may change
    // freely.
    struct Refusal {
        const char* quirk;
        Config present, desired;
        tvvt::ResultCode code;
        const char* says;
    } rows[] = {
        {"a member held by a team the document does not name",
         Present({T("Backup", kFs, {2})}),
         {{T("Uplink", kFs, {1, 2})}},
         tvvt::TVVT_E_ADAPTER_IN_TEAM,
         "\"P2\" is a member of team \"Backup\", which the document does not name"},
        {"two VLANs exchanging ids",
         Present({T("U", kFs, {1}, {{"X", 10, true}, {"Y", 11, true}})}),
         {{T("U", kFs, {1}, {{"X", 11, true}, {"Y", 10, true}})}},
         tvvt::TVVT_E_VLAN_ID_EXISTS,
         "exchange their ids"},
        {"a team of the name a Vlan team takes from its adapter",
         Present({}),
         {{T("P5", kVlan, {5}, {{"Vlan20", 20, true}}), T("P5", kFs, {1})}},
         tvvt::TVVT_E_TEAM_NAME_EXISTS,
         "takes the adapter's name"},
        {"more than 16 teams with those that stay", Present({T("Stay", kFs, {6})}),
         [] {
             Config c;
             // The 16 teams T0 to T15 would fit by themselves. The present team Stay makes 17, one
             // over the limit. They have different names and no members, so they do not clash with
             // one another there.
             for (int i = 0; i < 16; ++i) c.teams.push_back(T("T" + std::to_string(i), kFs, {}));
             return c;
         }(),
         tvvt::TVVT_E_CREATE_TEAM, "holds at most 16"},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.quirk);
        // Prune is off for these rows, and two of them depend on it: Backup keeps hold of P2, and
        // Stay keeps its place in the count, because a team outside the document is left alone.
        Plan plan = ComputePlan(row.present, row.desired, Adapters(), false);
        // The checks below read the first problem, so an empty list must end the test. Further
        // problems in the same plan are not looked at.
        ASSERT_FALSE(plan.problems.empty());
        EXPECT_TRUE(plan.steps.empty());
        EXPECT_EQ(plan.problems[0].code, row.code);
        EXPECT_NE(plan.problems[0].text.find(row.says), std::string::npos) << plan.problems[0].text;
    }
}

}  // namespace
