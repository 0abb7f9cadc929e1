// Configure Vlan through the scripted interaction on a fresh machine: the opening state, the id
// checks and what stays open, the name check, the library's refusals, modify's change test.
#include <gtest/gtest.h>

#include <wx/radiobut.h>

#include "dialogs/config_vlan_dialog.h"
#include "resources/resource_ids.h"
#include "tests/dialogs/ui_fixture.h"

namespace {

using namespace zvtest;
using Dialog = CDialog_ConfigVlan;

// Each test starts with the team Office, which already has an untagged VLAN named Vlan0. That VLAN
// decides whether the dialog offers the untagged type.
class ConfigVlanTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        team_ = MakeTeam(u"Office", kGigabit1);
    }
    // The dialog as the commands open it: on the team (add), on an adapter (add), on a VLAN (modify).
    std::unique_ptr<Dialog> Open(std::uint32_t kind, const win::GUID& target, const win::GUID* vlan = nullptr) {
        // The last value tells whether a VLAN was given: 1 opens the dialog for modify, 0 for add,
        // with the VLAN id left all zero.
        VlanTarget on{kind, target, vlan ? *vlan : win::GUID{}, vlan ? 1u : 0u};
        // The dialog works from the global teams list as it stands, so a test that changes the
        // team through the library calls ReadLists before opening.
        return std::make_unique<Dialog>(frame_, g_TheApp.pGlobalTeamsList, on, &progress_);
    }
    // The team without its untagged VLAN (a tagged one keeps the team alive).
    void DropUntagged() {
        ASSERT_EQ(tvvt::tvvt_add_vlan(&team_, 0, 100, u"Tagged100", 0), tvvt::TVVT_SUCCESS);
        ReadLists();
        const tvvt::VirtualRecord* untagged = VlanNamed(u"Office", u"Vlan0");
        ASSERT_NE(untagged, nullptr);
        // Copied out of the record because the list it belongs to is read again below.
        win::GUID id = untagged->id;
        ASSERT_EQ(tvvt::tvvt_remove_virtual(&team_, &id), tvvt::TVVT_SUCCESS);
        ReadLists();
    }
    win::GUID team_{};
};

bool Checked(Dialog& d, int id) {
    return d.Item<wxRadioButton>(id)->GetValue();
}
bool Enabled(Dialog& d, int id) {
    return d.GetDlgItem(id)->IsEnabled();
}

TEST_F(ConfigVlanTest, OpensWithTheTypeTheTeamAllows) {
    // A snapshot taken while the dialog is up, so that the checks can run after it has closed.
    struct Seen {
        bool untagged, untaggedEnabled, tagged;
        std::u16string name, id;
    };
    auto open = [&](std::unique_ptr<Dialog> dialog) {
        Seen seen{};
        OnNextDialog<Dialog>([&](Dialog& d) {
            seen = {Checked(d, res::IDC_VLAN_UNTAGGED), Enabled(d, res::IDC_VLAN_UNTAGGED),
                    Checked(d, res::IDC_VLAN_TAGGED), Text(d, res::IDC_VLAN_NAME), Text(d, res::IDC_VLAN_ID)};
        });
        // The script presses no button. A dialog left open by its script is closed by the test
        // support with Cancel, and other tests here rely on the same result.
        EXPECT_EQ(dialog->DoModal(), toolkit::IDCANCEL);
        return seen;
    };
    win::GUID vlan0 = VlanNamed(u"Office", u"Vlan0")->id;
    // Vlan0 exists, so a second untagged VLAN is impossible: the choice is disabled and tagged is
    // selected.
    Seen add = open(Open(0, team_));
    EXPECT_FALSE(add.untagged);
    EXPECT_FALSE(add.untaggedEnabled);
    EXPECT_TRUE(add.tagged);
    EXPECT_EQ(add.name, u"");
    // The VLAN being modified is itself the untagged one, so the type must stay available.
    Seen modify = open(Open(0, team_, &vlan0));
    EXPECT_TRUE(modify.untagged);
    EXPECT_TRUE(modify.untaggedEnabled);
    EXPECT_EQ(modify.name, u"Vlan0");
    EXPECT_EQ(modify.id, u"0");
    Seen adapter = open(Open(1, AdapterId(k10G)));
    EXPECT_FALSE(adapter.untaggedEnabled);
    EXPECT_TRUE(adapter.tagged);
    DropUntagged();
    // With no untagged VLAN left, add selects the untagged type by itself.
    Seen free = open(Open(0, team_));
    EXPECT_TRUE(free.untagged);
    EXPECT_FALSE(free.tagged);
    EXPECT_TRUE(ui_.messages.empty());
}

struct IdRow {
    const char* name;
    const char16_t* id;
    bool untagged;            // click UnTagged (the team has no untagged VLAN)
    const char16_t* message;  // null: accepted and added
};

class VlanIdRows : public ConfigVlanTest, public testing::WithParamInterface<IdRow> {};

TEST_P(VlanIdRows, CheckedInOrderAndTheDialogStaysOpenOnAnError) {
    const IdRow& row = GetParam();
    // The untagged rows need a team in which that type can be chosen. The tagged rows use the same
    // team, so only the input differs.
    DropUntagged();
    auto dialog = Open(0, team_);
    std::optional<int> endedAt;
    std::u16string keptId;
    OnNextDialog<Dialog>([&](Dialog& d) {
        Click(d, row.untagged ? res::IDC_VLAN_UNTAGGED : res::IDC_VLAN_TAGGED);
        Set(d, res::IDC_VLAN_NAME, u"Lab");
        Set(d, res::IDC_VLAN_ID, row.id);
        Click(d, toolkit::IDOK);
        // Read right after the click, while the script is still running. No value means that the
        // dialog did not end, which the return code alone could not show.
        endedAt = Ended(d);
        keptId = Text(d, res::IDC_VLAN_ID);
    });
    int code = dialog->DoModal();
    ReadLists();
    if (row.message) {
        ASSERT_EQ(ui_.messages.size(), 1u);
        EXPECT_EQ(ui_.messages[0].text, row.message);
        EXPECT_EQ(ui_.messages[0].icon, toolkit::MessageIcon::Error);
        EXPECT_EQ(endedAt, std::nullopt) << "the dialog closed";
        EXPECT_EQ(keptId, row.id);
        // Cancel comes from the script ending with the dialog still open, not from the click on
        // OK.
        EXPECT_EQ(code, toolkit::IDCANCEL);
        EXPECT_EQ(VlanNamed(u"Office", u"Lab"), nullptr);
    } else {
        // The message text is evaluated only if the expectation fails, so reading element 0 of an
        // empty list does not happen on success.
        EXPECT_TRUE(ui_.messages.empty()) << win::Utf16ToUtf8(ui_.messages[0].text);
        EXPECT_EQ(code, toolkit::IDOK);
        const tvvt::VirtualRecord* lab = VlanNamed(u"Office", u"Lab");
        ASSERT_NE(lab, nullptr);
        EXPECT_EQ(lab->tagged, row.untagged ? 0u : 1u);
    }
}

// The tagged range is tried at both ends: 1 and 4094 pass, 0 and 4095 fail with different texts.
// Letters with the untagged type are the subtle row, because a conversion that turns "abc" into 0
// would accept them as a valid untagged id. The trailing space in the last message is part of the
// compared text.
INSTANTIATE_TEST_SUITE_P(
    Table, VlanIdRows,
    testing::Values(IdRow{"Empty", u"", false, u"Please enter a valid vlan id."},
                    IdRow{"TaggedZero", u"0", false, u"VLAN Id 0 is not allowed for a tagged VLAN type"},
                    IdRow{"One", u"1", false, nullptr}, IdRow{"Top", u"4094", false, nullptr},
                    IdRow{"PastTop", u"4095", false,
                          u"Invalid VLAN Id. Tagged VLAN Id must be in the range 1 to 4094 (both inclusive)"},
                    IdRow{"LettersTagged", u"abc", false, u"Please enter a valid vlan id."},
                    IdRow{"LettersAreNotUntaggedZero", u"abc", true, u"Please enter a valid vlan id."},
                    IdRow{"UntaggedZero", u"0", true, nullptr},
                    IdRow{"UntaggedNonZero", u"5", true,
                          u"A non-zero VLAN Id is not allowed for an untagged VLAN type "}),
    [](const testing::TestParamInfo<IdRow>& info) { return std::string(info.param.name); });

// The progress indicator runs from OK to the end of every attempt and is held while a message is up.
TEST_F(ConfigVlanTest, ProgressAndWaitCursorEndOnEveryPath) {
    auto dialog = Open(0, team_);
    OnNextDialog<Dialog>([&](Dialog& d) {
        Set(d, res::IDC_VLAN_ID, u"4095");
        Click(d, toolkit::IDOK);
        // Checked between the two attempts: the failed one must have released both the wait cursor
        // and the progress before the user types again.
        EXPECT_EQ(ui_.waitDepth, 0);
        EXPECT_FALSE(progress_.running);
        Set(d, res::IDC_VLAN_ID, u"7");
        Click(d, toolkit::IDOK);
    });
    EXPECT_EQ(dialog->DoModal(), toolkit::IDOK);
    // The first attempt stops at validation, pauses for the message and ends. The second starts
    // from the beginning and goes on to add the VLAN, with no pause because no message appears.
    std::vector<std::string> expected{"begin",
                                      "text Initializing",
                                      "text Validating VLAN Id",
                                      "pause",
                                      "end",
                                      "begin",
                                      "text Initializing",
                                      "text Validating VLAN Id",
                                      "text Adding VLAN",
                                      "text Refreshing...",
                                      "end"};
    EXPECT_EQ(progress_.log, expected);
    EXPECT_EQ(ui_.waitCursorsBegun, 2);
    ReadLists();
    EXPECT_NE(VlanNamed(u"Office", u"Vlan7"), nullptr) << "an empty name is the library's to choose";
}

// A bad name and the refusals a user can mend keep the dialog open with the input; others close it.
TEST_F(ConfigVlanTest, NameErrorsAndRefusalsKeepTheInput) {
    ASSERT_EQ(tvvt::tvvt_add_vlan(&team_, 0, 10, u"Sales", 0), tvvt::TVVT_SUCCESS);
    ReadLists();
    auto dialog = Open(0, team_);
    std::vector<std::optional<int>> ends;
    OnNextDialog<Dialog>([&](Dialog& d) {
        // The dot is not an allowed character, so this is refused although id 11 is free.
        Set(d, res::IDC_VLAN_NAME, u"Sales.2");
        Set(d, res::IDC_VLAN_ID, u"11");
        Click(d, toolkit::IDOK);
        ends.push_back(Ended(d));
        Set(d, res::IDC_VLAN_NAME, u"Lab");
        // Id 10 belongs to Sales, while the name is new; the third attempt turns this round, with
        // a free id and a name already in use.
        Set(d, res::IDC_VLAN_ID, u"10");
        Click(d, toolkit::IDOK);
        ends.push_back(Ended(d));
        Set(d, res::IDC_VLAN_NAME, u"Sales");
        Set(d, res::IDC_VLAN_ID, u"11");
        Click(d, toolkit::IDOK);
        ends.push_back(Ended(d));
        EXPECT_EQ(Text(d, res::IDC_VLAN_NAME), u"Sales");
        EXPECT_TRUE(d.GetDlgItem(toolkit::IDOK)->IsEnabled());
        // Only the name is corrected. Id 11 must still be in its box from the attempt before,
        // which the last check confirms on the new VLAN.
        Set(d, res::IDC_VLAN_NAME, u"Sales 2");
        Click(d, toolkit::IDOK);
        ends.push_back(Ended(d));
    });
    EXPECT_EQ(dialog->DoModal(), toolkit::IDOK);
    // All four attempts happen in one run of the dialog, so only the last may have ended it.
    EXPECT_EQ(ends, (std::vector<std::optional<int>>{std::nullopt, std::nullopt, std::nullopt, toolkit::IDOK}));
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::u16string>{
                  u"Not a valid name. Team or Virtual name must have atleast one alpha numeric character. Only alpha "
                  u"numeric, space '-' and '_' are valid characters.",
                  u"Error: 50024 - VLAN id provided is already present",
                  u"Error: 50025 - VLAN name provided is already present"}));
    ReadLists();
    EXPECT_EQ(VlanNamed(u"Office", u"Sales 2")->vlanId, 11u);
}

// The name box holds what a VLAN stores (259 units, whatever their UTF-8 length): the VLAN gets the
// name the box shows, never the default name.
TEST_F(ConfigVlanTest, ALongNameIsWhatTheBoxShowsNeverTheDefault) {
    struct Row {
        const char* quirk;
        char16_t unit;
    } rows[] = {{"ASCII", u'a'}, {"two UTF-8 bytes each", u'\u00E9'}, {"three UTF-8 bytes each", u'\u6F22'}};
    std::uint32_t vlanId = 20;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        // 300 units are typed and 259 remain. A limit counted in UTF-8 bytes would cut the
        // three-byte row to 86 characters, and that is why the same lengths are tried with wider
        // characters.
        const std::u16string typed(300, row.unit), kept(259, row.unit);
        std::u16string shown;
        auto dialog = Open(0, team_);
        OnNextDialog<Dialog>([&](Dialog& d) {
            Set(d, res::IDC_VLAN_NAME, typed);
            Set(d, res::IDC_VLAN_ID, win::Utf8ToUtf16(std::to_string(vlanId)));
            // Read before OK, so the stored name is compared with what the user saw and not with
            // what was typed.
            shown = Text(d, res::IDC_VLAN_NAME);
            Click(d, toolkit::IDOK);
        });
        EXPECT_EQ(dialog->DoModal(), toolkit::IDOK);
        EXPECT_EQ(shown, kept);
        EXPECT_TRUE(ui_.messages.empty());
        ReadLists();
        const tvvt::VirtualRecord* made = VlanNamed(u"Office", kept);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->vlanId, vlanId);
        // In the first row this looks for Vlan20, the name the library picks when it is given
        // none.
        EXPECT_EQ(VlanNamed(u"Office", u"Vlan" + win::Utf8ToUtf16(std::to_string(vlanId))), nullptr);

        // Renamed to an over-long name, it takes the box's text too.
        const std::u16string other(300, u'b');
        // The id is kept by value because the record belongs to a list that is read again after
        // the rename. It also proves later that the same VLAN was renamed.
        win::GUID id = made->id;
        auto modify = Open(0, team_, &id);
        OnNextDialog<Dialog>([&](Dialog& d) {
            Set(d, res::IDC_VLAN_NAME, other);
            Click(d, toolkit::IDOK);
        });
        EXPECT_EQ(modify->DoModal(), toolkit::IDOK);
        ReadLists();
        const tvvt::VirtualRecord* renamed = VlanNamed(u"Office", std::u16string(259, u'b'));
        ASSERT_NE(renamed, nullptr);
        EXPECT_EQ(renamed->id, id);
        // Out of the way of the next row.
        ASSERT_EQ(tvvt::tvvt_remove_virtual(&team_, &id), tvvt::TVVT_SUCCESS);
        ReadLists();
        // Gives each row its own id: 20, 21 and 22.
        ++vlanId;
    }
}

TEST_F(ConfigVlanTest, OtherLibraryFailuresAreShownAndClose) {
    // Fails the next add once, with a general error that no change of the input could mend.
    machine().InjectFault("NotifyObject::ZvUiAddVirtual", 0x80004005u, 1);
    auto dialog = Open(0, team_);
    OnNextDialog<Dialog>([&](Dialog& d) {
        Set(d, res::IDC_VLAN_ID, u"20");
        Click(d, toolkit::IDOK);
    });
    // The dialog closes with OK although the add failed, so the caller learns of the failure from
    // the message alone.
    EXPECT_EQ(dialog->DoModal(), toolkit::IDOK);
    EXPECT_EQ(MessageTexts(), std::vector<std::u16string>{u"Error: 50021 - Add or remove virtual operation failed"});
}

TEST_F(ConfigVlanTest, ModifyCallsOnlyWhenSomethingChanged) {
    ASSERT_EQ(tvvt::tvvt_add_vlan(&team_, 0, 10, u"Sales", 0), tvvt::TVVT_SUCCESS);
    ReadLists();
    win::GUID sales = VlanNamed(u"Office", u"Sales")->id;
    // Recording starts after the VLAN has been added, so the list holds only calls caused by the
    // dialogs.
    machine().StartRecording();
    auto unchanged = Open(0, team_, &sales);
    OnNextDialog<Dialog>([&](Dialog& d) { Click(d, toolkit::IDOK); });
    EXPECT_EQ(unchanged->DoModal(), toolkit::IDOK);
    auto calls = machine().RecordedCalls();
    // OK with nothing changed still closes the dialog as a success, but the library's modify call
    // is never reached.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "NotifyObject::ZvUiModifyVirtual"), 0);

    // Only the letter case differs: a change.
    auto renamed = Open(0, team_, &sales);
    OnNextDialog<Dialog>([&](Dialog& d) {
        // A comparison that ignored case would take this name as unchanged. The id changes along
        // with it, from 10 to 12.
        Set(d, res::IDC_VLAN_NAME, u"SALES");
        Set(d, res::IDC_VLAN_ID, u"12");
        Click(d, toolkit::IDOK);
    });
    EXPECT_EQ(renamed->DoModal(), toolkit::IDOK);
    EXPECT_TRUE(ui_.messages.empty());
    ReadLists();
    const tvvt::VirtualRecord* vlan = VlanNamed(u"Office", u"SALES");
    ASSERT_NE(vlan, nullptr);
    EXPECT_EQ(vlan->vlanId, 12u);

    // Modify refuses an empty name, and keeps the dialog open.
    auto emptied = Open(0, team_, &sales);
    OnNextDialog<Dialog>([&](Dialog& d) {
        // Add treats an empty name as a request for the default; modify has no such meaning for
        // it.
        Set(d, res::IDC_VLAN_NAME, u"");
        Click(d, toolkit::IDOK);
        EXPECT_EQ(Ended(d), std::nullopt);
    });
    EXPECT_EQ(emptied->DoModal(), toolkit::IDCANCEL);
    EXPECT_EQ(ui_.messages.size(), 1u);
}

TEST_F(ConfigVlanTest, CancelCallsNothing) {
    machine().StartRecording();
    auto dialog = Open(0, team_);
    OnNextDialog<Dialog>([&](Dialog& d) {
        Set(d, res::IDC_VLAN_ID, u"30");
        Click(d, toolkit::IDCANCEL);
    });
    EXPECT_EQ(dialog->DoModal(), toolkit::IDCANCEL);
    auto calls = machine().RecordedCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "NotifyObject::ZvUiAddVirtual"), 0);
    // Progress begins with OK, so a cancelled dialog leaves no entry at all, not even a begin and
    // end pair.
    EXPECT_TRUE(progress_.log.empty());
}

TEST_F(ConfigVlanTest, Layout) {
    // An empty target is enough, because the dialog is not run here; only the placement of its
    // controls is examined.
    Dialog dialog(frame_, g_TheApp.pGlobalTeamsList, {});
    ExpectCleanLayout(dialog);
}

}  // namespace
