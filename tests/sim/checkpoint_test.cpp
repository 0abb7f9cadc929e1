// A change's checkpoint: teams compared by what they say, and its undo on teams another program
// may have changed meanwhile.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/checkpoint.h"
#include "core/profile.h"
#include "sim/machine.h"

namespace {

core::TeamProfile Team(std::uint32_t id, const char16_t* name, std::vector<win::GUID> members) {
    core::TeamProfile t;
    t.id = win::GUID{id, 0, 0, {}};
    t.name = name;
    t.members = std::move(members);
    t.properties = core::DefaultPropertySettings();
    t.virtuals = {{win::GUID{id, 1, 0, {}}, u"Vlan0", 0, 0}, {win::GUID{id, 2, 0, {}}, u"Sales", 1, 10}};
    return t;
}

const win::GUID kA{0xa, 0, 0, {}}, kB{0xb, 0, 0, {}}, kC{0xc, 0, 0, {}};

TEST(CheckpointTest, TeamsAreTheSameWhenTheySayTheSame) {
    const core::TeamProfile base = Team(1, u"Keep", {kA, kB});
    struct Row {
        const char* quirk;
        std::function<void(core::TeamProfile&)> change;
        bool same;
    } rows[] = {
        {"VLANs in another order, with new ids",
         [](auto& t) {
             std::swap(t.virtuals[0], t.virtuals[1]);
             t.virtuals[0].id = win::GUID{0x99, 0, 0, {}};
         },
         true},
        {"members in another order", [](auto& t) { std::swap(t.members[0], t.members[1]); }, true},
        {"a VLAN's tagging", [](auto& t) { t.virtuals[1].tagged = 0; }, false},
        {"a VLAN's id", [](auto& t) { t.virtuals[1].vlanId = 11; }, false},
        {"a member fewer", [](auto& t) { t.members.pop_back(); }, false},
        {"a property", [](auto& t) { t.properties[5] = 9014; }, false},
        {"the name", [](auto& t) { t.name = u"Kept"; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        core::TeamProfile other = base;
        row.change(other);
        EXPECT_EQ(core::SameContent(base, other), row.same);
    }
}

// The change deletes Gone and makes New. Undone, Gone is back with its id and place and New goes;
// when another program took Gone's adapter into a team of its own, Gone is named and New still goes.
TEST(CheckpointTest, AnUndoPutsBackWhatIsItsOwnAndNamesTheRest) {
    core::Checkpoint checkpoint;
    checkpoint.start = {Team(1, u"First", {kA}), Team(2, u"Gone", {kB})};
    std::vector<core::TeamProfile> after = {checkpoint.start[0], Team(3, u"New", {kC})};
    checkpoint.Record(after);
    ASSERT_EQ(checkpoint.entries.size(), 2u);
    // A record read back is the same checkpoint.
    core::Checkpoint read = core::CheckpointFromJson(core::CheckpointToJson(checkpoint));
    EXPECT_EQ(core::CheckpointToJson(read), core::CheckpointToJson(checkpoint));

    core::UndoOutcome outcome;
    std::vector<core::TeamProfile> undone = core::ApplyCheckpoint(read, after, {}, outcome);
    ASSERT_EQ(undone.size(), 2u);
    EXPECT_EQ(undone[1].name, u"Gone") << "back in its place";
    EXPECT_EQ(undone[1].id, checkpoint.start[1].id) << "with its id";
    EXPECT_EQ(outcome.removed, std::vector<std::u16string>{u"New"});

    std::vector<core::TeamProfile> taken = after;
    taken.push_back(Team(4, u"Grab", {kB}));
    std::vector<core::TeamProfile> left = core::ApplyCheckpoint(read, taken, {}, outcome);
    ASSERT_EQ(outcome.notPutBack.size(), 1u);
    EXPECT_EQ(outcome.notPutBack[0].team, u"Gone");
    EXPECT_NE(outcome.notPutBack[0].cause.find("is now in the team \"Grab\""), std::string::npos);
    EXPECT_EQ(left.size(), 2u) << "Grab stays, New goes";
}

// The kernel machine starts from the teaming service as installed: the default machine without
// its simulated hardware.
TEST(CheckpointTest, TheServiceProfileIsTheDefaultMachinesWithoutItsHardware) {
    core::Profile expected = sim::DefaultProfile();
    expected.adapters.clear();
    EXPECT_EQ(core::ProfileToJson(core::ServiceProfile()), core::ProfileToJson(expected));
}

}  // namespace
