// Add Vlan and Modify Vlan: the busy rule, the node checks, the dialog's target and mode, and the
// refresh after every run.
#include <gtest/gtest.h>

#include "commands/vlan_commands.h"
#include "dialogs/config_vlan_dialog.h"
#include "resources/resource_ids.h"
#include "tests/dialogs/ui_fixture.h"
#include "views/teams_tree.h"

namespace {

using namespace zvtest;
using Dialog = CDialog_ConfigVlan;

// Builds the tree selection that a command receives. Parts that are not given stay null, so a test
// names only what a node of that role has.
NodeEntry Node(std::uint32_t role, const tvvt::TeamRecord* team, const tvvt::AdapterRecord* adapter = nullptr,
               const tvvt::VirtualRecord* virtualAdapter = nullptr) {
    NodeEntry node;
    node.role = role;
    node.team = team;
    node.adapter = adapter;
    node.virtualAdapter = virtualAdapter;
    return node;
}

class VlanCommandsTest : public UiTest {
protected:
    // A new page for each command, which ends the life of the previous one. The lists are read
    // again inside the refresh, so records looked up before a command should be looked up again
    // after it.
    commands::PageServices& Context() {
        page_.emplace(frame_, progress_, [this] {
            ++refreshes_;
            EXPECT_NE(g_TheApp.dwIsBusy, 0u) << "the refresh runs under the busy flag";
            ReadLists();
        });
        return *page_;
    }
    std::optional<TestPage> page_;
    int refreshes_ = 0;
};

TEST_F(VlanCommandsTest, BusyAndTheWrongNodeAreRefusedWithoutADialog) {
    win::GUID team = MakeTeam(u"Office", kGigabit1);
    const tvvt::TeamRecord* office = TeamNamed(u"Office");
    g_TheApp.dwIsBusy = 1;
    commands::OnAddVlan({Context(), Node(kRoleTeam, office)});
    // The first virtual adapter is the one that came with the new team, so this node would be
    // valid if the busy flag were clear.
    commands::OnModifyVlan({Context(), Node(kRoleVirtual, office, nullptr, &office->virtuals[0])});
    EXPECT_NE(g_TheApp.dwIsBusy, 0u) << "someone else's flag is left alone";
    g_TheApp.dwIsBusy = 0;
    // Now the flag is clear and the role is what gets refused: a member adapter cannot take a
    // VLAN, and a team is not something Modify Vlan can change.
    commands::OnAddVlan({Context(), Node(kRoleMember, office, &office->members[0])});
    commands::OnModifyVlan({Context(), Node(kRoleTeam, office)});
    EXPECT_EQ(MessageTexts(), (std::vector<std::u16string>{
                                  u"Teaming is busy on other operations.", u"Teaming is busy on other operations.",
                                  u"Invalid selection. Try again", u"Modify not allowed on this device"}));
    for (const auto& m : ui_.messages) EXPECT_EQ(m.icon, toolkit::MessageIcon::Error);
    EXPECT_EQ(ui_.modalsRun, 0);
    EXPECT_EQ(refreshes_, 0);
    EXPECT_EQ(g_TheApp.dwIsBusy, 0u);
    (void)team;
}

// The library puts the VLAN of an adapter in no team into a hidden Vlan team named after it.
TEST_F(VlanCommandsTest, AddVlanOnAnAdapterInNoTeamMakesItsVlanTeam) {
    const tvvt::AdapterRecord* adapter = nullptr;
    for (std::uint32_t i = 0; i < adapters_->count; ++i)
        if (tvvt::FieldText(adapters_->adapters[i].name) == k10G) adapter = &adapters_->adapters[i];
    ASSERT_NE(adapter, nullptr);
    OnNextDialog<Dialog>([&](Dialog& d) {
        // Kind 1 means that the target is an adapter, and mode 0 means add. Untagged is disabled
        // for such a target.
        EXPECT_EQ(d.m_targetKind, 1u);
        EXPECT_EQ(d.m_mode, 0u);
        EXPECT_FALSE(d.GetDlgItem(res::IDC_VLAN_UNTAGGED)->IsEnabled());
        Set(d, res::IDC_VLAN_ID, u"20");
        Click(d, toolkit::IDOK);
    });
    commands::OnAddVlan({Context(), Node(kRoleFreeAdapter, nullptr, adapter)});
    EXPECT_EQ(refreshes_, 1);
    EXPECT_TRUE(ui_.messages.empty());
    const tvvt::TeamRecord* vlanTeam = TeamNamed(k10G);
    ASSERT_NE(vlanTeam, nullptr);
    // Type 4 marks the hidden Vlan team.
    EXPECT_EQ(vlanTeam->type, 4u);
    ASSERT_EQ(vlanTeam->virtualCount, 1u);
    // The dialog's name was left empty, so the name is built from the id: 20 gives Vlan20.
    EXPECT_EQ(tvvt::FieldText(vlanTeam->virtuals[0].name), u"Vlan20");
    EXPECT_EQ(g_TheApp.dwIsBusy, 0u);

    // A VLAN of that Vlan team is changed with the team's id as the target.
    const tvvt::VirtualRecord* vlan20 = &vlanTeam->virtuals[0];
    OnNextDialog<Dialog>([&](Dialog& d) {
        // The script runs while the dialog is open, before the refresh reads the lists again, so
        // `vlanTeam` still points at a current record here. After the command the VLAN is looked
        // up anew.
        EXPECT_EQ(d.m_targetId, vlanTeam->id);
        EXPECT_EQ(Text(d, res::IDC_VLAN_NAME), u"Vlan20");
        Set(d, res::IDC_VLAN_NAME, u"Storage");
        Click(d, toolkit::IDOK);
    });
    commands::OnModifyVlan({Context(), Node(kRoleVirtual, vlanTeam, nullptr, vlan20)});
    EXPECT_EQ(refreshes_, 2);
    EXPECT_NE(VlanNamed(k10G, u"Storage"), nullptr);
}

TEST_F(VlanCommandsTest, CancelStillRefreshes) {
    MakeTeam(u"Office", kGigabit1);
    OnNextDialog<Dialog>([&](Dialog& d) { Click(d, toolkit::IDCANCEL); });
    commands::OnAddVlan({Context(), Node(kRoleTeam, TeamNamed(u"Office"))});
    EXPECT_EQ(ui_.modalsRun, 1);
    EXPECT_EQ(refreshes_, 1);
    // The one virtual adapter is the untagged VLAN that the team was created with; nothing was
    // added.
    EXPECT_EQ(TeamNamed(u"Office")->virtualCount, 1u);
}

}  // namespace
