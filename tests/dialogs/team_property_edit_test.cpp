// Editing a team's property from its Team Data line.
#include <gtest/gtest.h>

#include "dialogs/team_property_edit.h"
#include "forms/team_properties.h"
#include "resources/team_dialog_ids.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/default_machine_ids.h"
#include "toolkit/dialog_driver.h"
#include "tvvtapi/tvvtapi.h"

namespace {

using namespace res;

// The tree's side: the team's values as the lines show them, the edited line by id.
class FakeLines final : public TeamPropertyLines {
public:
    // The values are copied out of the team's record once, here, so values_ is a snapshot from
    // before the edit and Rewrite is what changes it afterwards.
    FakeLines(const tvvt::TeamRecord& team, std::uint32_t id) : id_(id) {
        tvvt::tvvt_get_team_properties(&team, &values_, nullptr);
    }
    // Stores the new value under the edited id as well as the text, so a later Collect hands out
    // the edited set and not the one read at the start. An id that isn't among the team's values
    // changes the text alone.
    void Rewrite(const std::u16string& text, std::uint32_t value) override {
        lineText = text;
        for (std::uint32_t i = 0; i < values_.count; ++i)
            if (values_.values[i].id == id_) values_.values[i].value = value;
    }
    void SetImage(int value) override { image = value; }
    void Collect(tvvt::PropertyValues& out) override { out = values_; }
    std::u16string lineText;
    // Stays -1 until SetImage is called, which tells a line given an image from one left alone.
    int image = -1;

private:
    std::uint32_t id_;
    tvvt::PropertyValues values_{};
};

class PropertyEditTest : public zvtest::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The team is an LACP one with a single member; the TCP offload test depends on that type.
        CreateTeam(u"Trunk", tvvt::kTeam8023adDynamic, {zvtest::ids::kServer1});
    }
    // Queues the editor as the run of the next modal dialog, then edits against a new FakeLines.
    // The lists are read again before returning, so TeamValue sees what the machine holds after
    // the edit. The pointer given through used belongs to lines_ and is good until the next Edit
    // replaces it.
    PropertyEditOutcome Edit(const std::u16string& line, std::uint32_t value, std::uint32_t id,
                             std::function<void(wxDialog&)> editor, FakeLines** used = nullptr) {
        script_.modalRuns.push_back([editor](wxDialog& d) {
            editor(d);
            return 0;
        });
        lines_ = std::make_unique<FakeLines>(*Team(u"Trunk"), id);
        if (used) *used = lines_.get();
        PropertyEditOutcome outcome = EditTeamProperty(nullptr, *Team(u"Trunk"), line, value, *lines_, progress_);
        ReadLists();
        return outcome;
    }
    std::unique_ptr<FakeLines> lines_;
    // The id must be one the team has, because the result of FindValue is dereferenced at once.
    std::uint32_t TeamValue(std::uint32_t id) {
        tvvt::PropertyValues values{};
        tvvt::tvvt_get_team_properties(Team(u"Trunk"), &values, nullptr);
        return forms::FindValue(values, id)->value;
    }
};

TEST_F(PropertyEditTest, AppliesAChangedValue) {
    FakeLines* lines = nullptr;
    EXPECT_EQ(Edit(
                  u"Jumbo Packet : 1514", 1514, forms::kJumboPacketId,
                  [](wxDialog& d) {
                      toolkit::SetControlText(d, IDC_EP_VALUE, u"9014");
                      toolkit::ClickControl(d, IDC_EP_OK);
                  },
                  &lines),
              PropertyEditOutcome::Applied);
    // The label before the colon is kept and the number after it replaced: 1514 becomes 9014.
    EXPECT_EQ(lines->lineText, u"Jumbo Packet : 9014");
    EXPECT_EQ(lines->image, kPropertyLineImage);
    EXPECT_EQ(TeamValue(forms::kJumboPacketId), 9014u);
    EXPECT_EQ(progress_.texts.back(), u"Modifying Team Property ...");
}

TEST_F(PropertyEditTest, SameValueOrCancelChangesNothing) {
    // Recording starts before both edits, so the count of 0 below covers OK with the value
    // untouched as well as Cancel.
    machine().StartRecording();
    EXPECT_EQ(Edit(u"Jumbo Packet : 1514", 1514, forms::kJumboPacketId,
                   [](wxDialog& d) { toolkit::ClickControl(d, IDC_EP_OK); }),
              PropertyEditOutcome::Unchanged);
    EXPECT_EQ(Edit(u"Jumbo Packet : 1514", 1514, forms::kJumboPacketId,
                   [](wxDialog& d) { toolkit::ClickControl(d, IDC_EP_CANCEL); }),
              PropertyEditOutcome::Unchanged);
    auto calls = machine().RecordedCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "NotifyObject::ZvUiSetTeamProperties"), 0);
    EXPECT_EQ(Edit(u"Team : Trunk", 0, 0, [](wxDialog&) {}), PropertyEditOutcome::NotAProperty);
}

TEST_F(PropertyEditTest, TcpOffloadOnAnLacpTeamTakesTheDefault) {
    EXPECT_EQ(Edit(u"TCP Connection Offload (IPv4) : 0", 0, forms::kTcpConnectionOffloadId,
                   [](wxDialog& d) {
                       toolkit::ChooseEntry(d, IDC_EP_VALUE, u"1");
                       toolkit::ClickControl(d, IDC_EP_OK);
                   }),
              PropertyEditOutcome::Applied);
    // The user picks 1, yet the team keeps 0 and a message says why. The outcome is still Applied,
    // so a caller can't tell from it that the chosen value was replaced.
    EXPECT_EQ(TakeMessages(), std::vector<std::u16string>{forms::kTcpOffloadRefusedText});
    EXPECT_EQ(TeamValue(forms::kTcpConnectionOffloadId), 0u);
}

TEST_F(PropertyEditTest, AFailedApplyPutsTheOldValueBack) {
    // The fault makes the call that stores the properties fail, so the edit gets past the dialog
    // and breaks only at the apply.
    machine().InjectFault("NotifyObject::ZvUiSetTeamProperties", 0x80004005, 1);
    FakeLines* lines = nullptr;
    EXPECT_EQ(Edit(
                  u"Jumbo Packet : 1514", 1514, forms::kJumboPacketId,
                  [](wxDialog& d) {
                      toolkit::SetControlText(d, IDC_EP_VALUE, u"4088");
                      toolkit::ClickControl(d, IDC_EP_OK);
                  },
                  &lines),
              PropertyEditOutcome::Failed);
    // lineText starts empty, so finding the old text here shows that Rewrite was called and that
    // its last call carried 1514, not the 4088 typed.
    EXPECT_EQ(lines->lineText, u"Jumbo Packet : 1514");
    EXPECT_EQ(TakeMessages(), std::vector<std::u16string>{u"Error 50012 Query team properties failed \n"});
    EXPECT_EQ(TeamValue(forms::kJumboPacketId), 1514u);
}

}  // namespace
