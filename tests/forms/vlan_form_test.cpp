/*
 * Feeds plain values to the decision and text functions behind the VLAN, restore and settings
 * forms and compares what they return; no window is created here. Most of the tests are tables: a
 * row struct holds the inputs and the expected result, a TEST_P body makes one call for the row,
 * and the instantiation below it lists the rows and turns each row's name into the test's suffix.
 * Rows are filled by position, so reordering the fields of a row struct silently changes what its
 * table means. The tests share no mutable state and can run in any order. Exact wording is
 * compared in the plain TESTs, so a changed message has to be changed here too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "forms/custom_settings_form.h"
#include "forms/messages.h"
#include "forms/restore_form.h"
#include "forms/vlan_form.h"
#include "platform/text.h"
#include "tvvtapi/tvvtapi.h"

namespace {

using forms::VlanIdError;
using forms::VlanMode;
using forms::VlanOkAction;

// Makes a GUID that is zero but for its first byte, so different values of n give different ids.
// Id(0) is the all-zero GUID and matches none of the VLANs of TeamWithVlans, which carry Id(1) to
// Id(3).
win::GUID Id(std::uint8_t n) {
    win::GUID id{};
    reinterpret_cast<std::uint8_t*>(&id)[0] = n;
    return id;
}

// A team with VLANs 1, 2, 3; `untagged` (1 to 3) makes that one untagged, 0 none.
std::unique_ptr<tvvt::TeamRecord> TeamWithVlans(int untagged) {
    auto team = std::make_unique<tvvt::TeamRecord>();
    // Has to agree with the number of entries the loop below fills.
    team->virtualCount = 3;
    for (int v = 0; v < 3; ++v) {
        team->virtuals[v].id = Id(static_cast<std::uint8_t>(v + 1));
        // VLANs are numbered from 1 in the rows but from 0 in the array, hence v + 1. With
        // untagged = 2 the entries come out as tagged/id 1/10, 0/0 and 1/12; with untagged = 0 no
        // entry matches and all three are tagged, with ids 10, 11 and 12.
        team->virtuals[v].tagged = v + 1 == untagged ? 0 : 1;
        team->virtuals[v].vlanId = v + 1 == untagged ? 0 : 10 + v;
    }
    return team;
}

struct OpeningRow {
    const char* name;
    VlanMode mode;
    bool team;     // false: an adapter in no team (no team found)
    int untagged;  // which VLAN of the team is untagged, 0 none
    // Has the same numbering as the VLANs of the team, from 1. The Add rows leave it 0, which
    // becomes an id that no VLAN has.
    int changed;   // which VLAN is being modified
    // In each row exactly one of the two buttons is checked, and taggedFlag is 0 just where the
    // untagged one is. Enabled is a separate matter: a tagged VLAN in a team with no untagged one
    // opens with tagged checked and untagged still selectable.
    forms::VlanTypeChoice expected;
    // Stays last and keeps its default, because most rows leave it out; a field added after it
    // would need a default as well.
    std::uint32_t type = tvvt::kTeamFailsafe;
};

// Carries no state of its own; it ties the row type to the test body and to the table, which both
// refer to it by this name.
class OpeningVlanType : public testing::TestWithParam<OpeningRow> {};

TEST_P(OpeningVlanType, RadioButtonsAndFlag) {
    const OpeningRow& row = GetParam();
    auto team = TeamWithVlans(row.untagged);
    team->type = row.type;
    // The forms:: prefix is required: inside this test the bare name means the fixture class. A
    // row without a team passes a null pointer, even though the record has been built.
    forms::VlanTypeChoice got =
        forms::OpeningVlanType(row.mode, row.team ? team.get() : nullptr, Id(static_cast<std::uint8_t>(row.changed)));
    EXPECT_EQ(got.untaggedChecked, row.expected.untaggedChecked);
    EXPECT_EQ(got.untaggedEnabled, row.expected.untaggedEnabled);
    EXPECT_EQ(got.taggedChecked, row.expected.taggedChecked);
    EXPECT_EQ(got.taggedFlag, row.expected.taggedFlag);
}

// {untagged checked, untagged enabled, tagged checked, tagged flag}
INSTANTIATE_TEST_SUITE_P(
    Table, OpeningVlanType,
    testing::Values(
        OpeningRow{"AddOnTeamWithoutUntagged", VlanMode::Add, true, 0, 0, {true, true, false, 0}},
        OpeningRow{"AddOnTeamWithUntagged", VlanMode::Add, true, 2, 0, {false, false, true, 1}},
        OpeningRow{"AddOnAdapter", VlanMode::Add, false, 0, 0, {false, false, true, 1}},
        OpeningRow{"ModifyTheUntaggedOne", VlanMode::Modify, true, 2, 2, {true, true, false, 0}},
        OpeningRow{"ModifyWhileAnotherIsUntagged", VlanMode::Modify, true, 2, 3, {false, false, true, 1}},
        OpeningRow{"ModifyWithoutUntagged", VlanMode::Modify, true, 0, 1, {false, true, true, 1}},
        OpeningRow{"ModifyOnTeamNotFound", VlanMode::Modify, false, 0, 1, {false, false, true, 1}},
        // The VLANs of an adapter in no team hang under a team of their own: still the adapter's.
        OpeningRow{"AddOnAnAdaptersVlanTeam", VlanMode::Add, true, 0, 0, {false, false, true, 1}, tvvt::kTeamVlan},
        OpeningRow{
            "ModifyOnAnAdaptersVlanTeam", VlanMode::Modify, true, 0, 1, {false, false, true, 1}, tvvt::kTeamVlan}),
    [](const testing::TestParamInfo<OpeningRow>& info) { return std::string(info.param.name); });

struct IdRow {
    const char* name;
    const char16_t* text;
    bool tagged;
    VlanIdError error;
    // Compared only when error is None; in the rows that expect an error the 0 is a filler.
    std::uint32_t id;
};

class VlanIdChecks : public testing::TestWithParam<IdRow> {};

TEST_P(VlanIdChecks, ErrorAndId) {
    const IdRow& row = GetParam();
    forms::VlanIdCheck got = forms::CheckVlanIdText(row.text, row.tagged);
    EXPECT_EQ(got.error, row.error);
    // What the id holds after a refused text is left open, so callers must look at the error
    // first.
    if (row.error == VlanIdError::None) {
        EXPECT_EQ(got.id, row.id);
    }
}

// The edges are 1 and 4094 for a tagged VLAN, with 0 and 4095 refused under different errors.
// 4294967301 is 2^32 + 5 and would pass as 5 if it were cut to 32 bits before the range check. A
// well-formed -5 is a range error, while a minus alone is not a number. Spaces around the digits
// are dropped, spaces between them are not, and leading zeros do not mean octal: 0010 is 10.
INSTANTIATE_TEST_SUITE_P(
    Table, VlanIdChecks,
    testing::Values(IdRow{"EmptyTagged", u"", true, VlanIdError::Empty, 0},
                    IdRow{"EmptyUntagged", u"", false, VlanIdError::Empty, 0},
                    IdRow{"ZeroTagged", u"0", true, VlanIdError::TaggedZero, 0},
                    IdRow{"ZeroUntagged", u"0", false, VlanIdError::None, 0},
                    IdRow{"OneTagged", u"1", true, VlanIdError::None, 1},
                    IdRow{"TopTagged", u"4094", true, VlanIdError::None, 4094},
                    IdRow{"PastTopTagged", u"4095", true, VlanIdError::TaggedRange, 0},
                    IdRow{"HugeTagged", u"99999999999999999999", true, VlanIdError::TaggedRange, 0},
                    IdRow{"WrapsTo5InUnsigned32", u"4294967301", true, VlanIdError::TaggedRange, 0},
                    IdRow{"NegativeTagged", u"-5", true, VlanIdError::TaggedRange, 0},
                    IdRow{"NonZeroUntagged", u"5", false, VlanIdError::UntaggedNonZero, 0},
                    IdRow{"LettersAreNotZero", u"abc", false, VlanIdError::NotANumber, 0},
                    IdRow{"LettersTagged", u"abc", true, VlanIdError::NotANumber, 0},
                    IdRow{"TrailingLetters", u"12a", true, VlanIdError::NotANumber, 0},
                    IdRow{"InnerSpace", u"1 2", true, VlanIdError::NotANumber, 0},
                    IdRow{"OnlySpaces", u"   ", true, VlanIdError::NotANumber, 0},
                    IdRow{"MinusAlone", u"-", true, VlanIdError::NotANumber, 0},
                    IdRow{"SurroundingSpaces", u" 42 ", true, VlanIdError::None, 42},
                    IdRow{"LeadingZeros", u"0010", true, VlanIdError::None, 10}),
    [](const testing::TestParamInfo<IdRow>& info) { return std::string(info.param.name); });

// Two different errors, Empty and NotANumber, share one message, so the text alone does not tell
// which of them occurred.
TEST(VlanIdTexts, AreTheDialogsOwn) {
    EXPECT_EQ(forms::VlanIdErrorText(VlanIdError::Empty), u"Please enter a valid vlan id.");
    EXPECT_EQ(forms::VlanIdErrorText(VlanIdError::NotANumber), u"Please enter a valid vlan id.");
    EXPECT_EQ(forms::VlanIdErrorText(VlanIdError::TaggedRange),
              u"Invalid VLAN Id. Tagged VLAN Id must be in the range 1 to 4094 (both inclusive)");
    EXPECT_EQ(forms::VlanIdErrorText(VlanIdError::TaggedZero), u"VLAN Id 0 is not allowed for a tagged VLAN type");
    // The space at the end of the expected string is part of the message.
    EXPECT_EQ(forms::VlanIdErrorText(VlanIdError::UntaggedNonZero),
              u"A non-zero VLAN Id is not allowed for an untagged VLAN type ");
    EXPECT_EQ(forms::VlanIdErrorText(VlanIdError::None), u"");
}

struct OkRow {
    const char* name;
    VlanMode mode;
    // The VLAN's name, unlike the text in IdRow, which is the id as typed.
    const char16_t* text;
    std::uint32_t vlanId;
    std::uint32_t tagged;
    VlanOkAction action;
};

class VlanOk : public testing::TestWithParam<OkRow> {};

TEST_P(VlanOk, Action) {
    const OkRow& row = GetParam();
    // The state a Modify row is measured against: name Sales, id 10, tagged. Repeating all three
    // gives NoChange, and a difference in any one of them, such as id 11, is enough for Modify.
    forms::VlanInitial initial{u"Sales", 10, 1};
    EXPECT_EQ(forms::DecideVlanOk(row.mode, row.text, row.vlanId, row.tagged, initial), row.action);
}

// The name check comes into play for both modes: a full stop, a # or a name made only of
// separators is refused, while a space between letters and a digit passes. Names are compared with
// regard to case, so sales in place of Sales counts as a change.
INSTANTIATE_TEST_SUITE_P(
    Table, VlanOk,
    testing::Values(OkRow{"AddEmptyNameLetsTheLibraryName", VlanMode::Add, u"", 0, 0, VlanOkAction::Add},
                    OkRow{"AddValidName", VlanMode::Add, u"Sales 2", 7, 1, VlanOkAction::Add},
                    OkRow{"AddFullStopRejected", VlanMode::Add, u"Sales.2", 7, 1, VlanOkAction::NameRejected},
                    OkRow{"AddOnlySeparatorsRejected", VlanMode::Add, u"-_-", 7, 1, VlanOkAction::NameRejected},
                    OkRow{"ModifyNothingChanged", VlanMode::Modify, u"Sales", 10, 1, VlanOkAction::NoChange},
                    OkRow{"ModifyLetterCaseIsAChange", VlanMode::Modify, u"sales", 10, 1, VlanOkAction::Modify},
                    OkRow{"ModifyIdOnly", VlanMode::Modify, u"Sales", 11, 1, VlanOkAction::Modify},
                    OkRow{"ModifyTypeOnly", VlanMode::Modify, u"Sales", 10, 0, VlanOkAction::Modify},
                    OkRow{"ModifyEmptyNameRejected", VlanMode::Modify, u"", 10, 1, VlanOkAction::NameRejected},
                    OkRow{"ModifyBadNameRejected", VlanMode::Modify, u"Sales#", 10, 1, VlanOkAction::NameRejected}),
    [](const testing::TestParamInfo<OkRow>& info) { return std::string(info.param.name); });

TEST(LibraryErrorText, CodeAndMessage) {
    // Pins both the number behind the constant and the layout of code, dash and message. The
    // restore and save texts below contain lines of the same layout.
    EXPECT_EQ(forms::LibraryErrorText(tvvt::TVVT_E_VLAN_ID_EXISTS),
              u"Error: 50024 - VLAN id provided is already present");
}

// The second 50063 of one restore is a failure: the setting was turned on and the file still refused.
TEST(RestoreSteps, ResultsAndTheBoundOn50063) {
    using forms::RestoreStep;
    // The second argument tells whether the setting was already turned on during this restore. A
    // success that needs a reboot still counts as restored, even when that has happened.
    EXPECT_EQ(forms::NextRestoreStep(tvvt::TVVT_SUCCESS, false), RestoreStep::Restored);
    EXPECT_EQ(forms::NextRestoreStep(tvvt::TVVT_REBOOT_REQUIRED, true), RestoreStep::RestoredReboot);
    // The same code with a different flag: false leads to the question, true ends in failure, so
    // the question cannot come round again and again.
    EXPECT_EQ(forms::NextRestoreStep(tvvt::TVVT_E_8023AD_TEAM_EXISTS, false), RestoreStep::AskAllowCna);
    EXPECT_EQ(forms::NextRestoreStep(tvvt::TVVT_E_8023AD_TEAM_EXISTS, true), RestoreStep::Failed);
    EXPECT_EQ(forms::NextRestoreStep(tvvt::TVVT_E_FILE_CORRUPTED, false), RestoreStep::Failed);
    // An ordinary library error goes straight to Failed, without a question first.
    EXPECT_EQ(forms::NextRestoreStep(tvvt::TVVT_E_ADAPTER_NOT_IN_TEAM, false), RestoreStep::Failed);
}

TEST(RestoreTexts, SayWhatBecameOfTheConfiguration) {
    // The three failures below differ in what is left on the machine: a corrupted file changed
    // nothing, a failed virtual operation was rolled back, and a failed team restore could not be
    // undone. The user relies on that last sentence, so a code must not move from one group to
    // another unless the restore itself behaves that way.
    EXPECT_EQ(forms::RestoreFailureText(tvvt::TVVT_E_FILE_CORRUPTED),
              u"File integrity failed. Restoration from this file is not possible\n"
              u"The current configuration was not changed.");
    EXPECT_EQ(forms::RestoreFailureText(tvvt::TVVT_E_ADD_REMOVE_VIRTUAL),
              u"Restore operation failed. File may not be valid.\n"
              u"Error: 50021 - Add or remove virtual operation failed\n"
              u"The previous configuration was put back.");
    std::u16string noRollback = forms::RestoreFailureText(tvvt::TVVT_E_RESTORE_CONFIG);
    // Only the two fragments that matter are searched for, so the wording around them may change
    // without breaking the test.
    EXPECT_NE(noRollback.find(u"Error: 50033 - Error while restoring team configuration"), std::u16string::npos);
    EXPECT_NE(noRollback.find(u"could not be put back"), std::u16string::npos);
    EXPECT_EQ(forms::RestoreClosingText(tvvt::TVVT_SUCCESS), u"Team restoration is complete");
    // Compared with the shared constant, so the warning can be reworded in one place.
    EXPECT_EQ(forms::RestoreClosingText(tvvt::TVVT_REBOOT_REQUIRED), forms::kRebootWarningText);
    EXPECT_EQ(forms::SaveResultText(tvvt::TVVT_E_FILE_OPERATION),
              u"Save operation failed. Please select a different file\n"
              u"Error: 50034 - Error while performing file operation");
}

struct RetryRow {
    const char* name;
    const char16_t* text;
    forms::RetryCountError error;
    std::uint32_t count;
};

class LockRetryCount : public testing::TestWithParam<RetryRow> {};

TEST_P(LockRetryCount, Parse) {
    const RetryRow& row = GetParam();
    forms::RetryCountCheck got = forms::CheckLockRetryCountText(row.text);
    EXPECT_EQ(got.error, row.error);
    // As with the VLAN ids, the number is meaningful only when there is no error.
    if (row.error == forms::RetryCountError::None) {
        EXPECT_EQ(got.count, row.count);
    }
}

// 3600 is the largest count accepted and 0 is valid too. That makes 4294967296, which is 2^32,
// worth a row: cut to 32 bits it would become 0 and be accepted. Unlike a tagged VLAN id, a
// negative count is reported as not a number rather than as out of range.
INSTANTIATE_TEST_SUITE_P(Table, LockRetryCount,
                         testing::Values(RetryRow{"Empty", u"", forms::RetryCountError::NotANumber, 0},
                                         RetryRow{"ZeroTriesOnce", u"0", forms::RetryCountError::None, 0},
                                         RetryRow{"Default", u"60", forms::RetryCountError::None, 60},
                                         RetryRow{"Bound", u"3600", forms::RetryCountError::None, 3600},
                                         RetryRow{"PastBound", u"3601", forms::RetryCountError::TooLarge, 0},
                                         RetryRow{"WouldWrapTo0", u"4294967296", forms::RetryCountError::TooLarge, 0},
                                         RetryRow{"Negative", u"-1", forms::RetryCountError::NotANumber, 0},
                                         RetryRow{"Letters", u"ten", forms::RetryCountError::NotANumber, 0},
                                         RetryRow{"Spaces", u" 12 ", forms::RetryCountError::None, 12}),
                         [](const testing::TestParamInfo<RetryRow>& info) { return std::string(info.param.name); });

TEST(LockRetryCountText, NamesTheBound) {
    EXPECT_EQ(forms::RetryCountErrorText(forms::RetryCountError::NotANumber), u"Please enter a positive integer.");
    // The message is taken from the constant, so this checks which text is chosen and not how it
    // is worded.
    EXPECT_EQ(forms::RetryCountErrorText(forms::RetryCountError::TooLarge), forms::kLockRetryCountTooLarge);
}

}  // namespace
