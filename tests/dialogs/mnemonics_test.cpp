// Underlined letters: none shared within a window, in every state the window's labels take, and
// every button, check box and radio button with one, every box, list and tree reached by one; the same for the tree's
// menu.
#include <set>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>

#include "forms/team_choices.h"
#include "resources/dialog_templates.h"
#include "resources/menus.h"
#include "resources/mnemonics.h"
#include "resources/resource_ids.h"
#include "resources/team_dialog_ids.h"
#include "toolkit/dialog.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/keyboard.h"
#include "toolkit/menu_template.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/records.h"

namespace {

// Gives one line per clashing letter, such as 'd': "&Data" "&Delete". Comparing the result with an
// empty string makes a failing test print the labels involved.
std::string Describe(const std::vector<toolkit::MnemonicClash>& clashes) {
    std::string text;
    for (const auto& clash : clashes) {
        text += std::string("'") + static_cast<char>(clash.letter) + "':";
        for (const wxString& label : clash.labels) text += " \"" + label.utf8_string() + "\"";
        text += "\n";
    }
    return text;
}

// Buttons, check boxes and radio buttons that a user could not reach by a letter.
std::string WithoutLetter(wxWindow& parent) {
    std::string text;
    for (wxWindow* w : parent.GetChildren()) {
        // The casts also match classes derived from these three; other windows add nothing
        // themselves but are still searched for children.
        bool labelled = dynamic_cast<wxButton*>(w) || dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w);
        // MnemonicOf returns 0 when no letter is underlined, which is also the result for a label
        // holding only a doubled ampersand.
        if (labelled && toolkit::MnemonicOf(w->GetLabel()) == 0) text += " \"" + w->GetLabel().utf8_string() + "\"";
        // Goes down into nested windows, so a button inside a panel is found as well as a direct
        // child.
        text += WithoutLetter(*w);
    }
    return text;
}

// A choiceGroup of 0 marks a dialog whose labels stay fixed. Otherwise firstChoice is the first of
// three consecutive control ids, reached as firstChoice + 0 to + 2.
struct TeamDialog {
    int id;
    int choiceGroup;
    int firstChoice;
};

TEST(MnemonicsTest, EveryDialogHasOneLetterPerLabelInEachOfItsStates) {
    const TeamDialog kDialogs[] = {
        {res::IDD_CREATE_TEAM, res::IDC_CT_CHOICE_GROUP, res::IDC_CT_CHOICE_1},
        {res::IDD_MODIFY_TEAM, res::IDC_MT_CHOICE_GROUP, res::IDC_MT_CHOICE_1},
        {res::IDD_TEAM_PROPERTIES, 0, 0},
        {res::IDD_EDIT_PROPERTY, 0, 0},
        {res::IDD_CONFIG_VLAN, 0, 0},
        {res::IDD_CUSTOM_SETTINGS, 0, 0},
    };
    for (const TeamDialog& d : kDialogs) {
        SCOPED_TRACE("dialog " + std::to_string(d.id));
        // Created on the heap because wxWidgets deletes a top-level window itself after Destroy; a
        // stack object would be deleted wrongly.
        auto* dialog = new toolkit::CDialog(nullptr, *res::FindDialogTemplate(d.id));
        // This pass sees the labels as the template sets them, before any relabelling by team
        // type.
        EXPECT_EQ(Describe(toolkit::MnemonicClashes(*dialog)), "");
        EXPECT_EQ(WithoutLetter(*dialog), "");
        EXPECT_EQ(toolkit::InputsWithoutLetter(*dialog), std::vector<std::string>());
        // The failback and distribution buttons are relabelled by the team type.
        if (d.choiceGroup != 0) {
            // The types are applied in turn to the same dialog. Each round sets the group caption
            // and all three buttons, so no choice label from the previous type remains to affect
            // the checks.
            for (std::uint32_t type : {tvvt::kTeamFailsafe, tvvt::kTeam8023adStatic, tvvt::kTeam8023adDynamic,
                                       tvvt::kTeamSwitchIndependent}) {
                SCOPED_TRACE("team type " + std::to_string(type));
                // As the team dialogs relabel them.
                forms::ChoiceTexts texts = forms::ChoiceTextsFor(type);
                dialog->FindWindow(toolkit::ToWxId(d.choiceGroup))
                    ->SetLabel(toolkit::ToWx(res::WithMnemonic(texts.group)));
                for (int i = 0; i < 3; ++i)
                    dialog->FindWindow(toolkit::ToWxId(d.firstChoice + i))
                        ->SetLabel(toolkit::ToWx(res::WithMnemonic(texts.buttons[i])));
                // The clash check covers the whole dialog, so a new choice label is also compared
                // with the labels that never change.
                EXPECT_EQ(Describe(toolkit::MnemonicClashes(*dialog)), "");
                EXPECT_EQ(WithoutLetter(*dialog), "");
            }
        }
        dialog->Destroy();
    }
}

TEST(MnemonicsTest, ThePageKeepsItsLettersApartFromTheSheetsButtons) {
    // The page's controls are built straight into the frame that also gets the sheet's buttons, so
    // one call to MnemonicClashes compares both sets.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "sheet");
    toolkit::BuildControls(frame, *res::FindDialogTemplate(res::IDD_TEAM_MANAGEMENT));
    // The sheet around the page has OK, Cancel and Help.
    new wxButton(frame, wxID_OK, "&OK");
    // Together the three buttons take o, c and h, so a page label using one of these letters shows
    // up as a clash.
    new wxButton(frame, wxID_CANCEL, "&Cancel");
    new wxButton(frame, wxID_HELP, "&Help");
    // The cast yields null both when the control is missing and when it is not a static box, and
    // the assertion stops the test in either case.
    auto* caption = dynamic_cast<wxStaticBox*>(frame->FindWindow(toolkit::ToWxId(res::IDC_TEAM_DATA_GROUP)));
    ASSERT_NE(caption, nullptr);
    for (const char16_t* text : {u"Team Data", u"Adapter Data", u"Virtual Data"}) {
        caption->SetLabel(toolkit::ToWx(res::WithMnemonic(text)));
        // All three captions must keep the same letter, the one in "Data", so the key does not
        // move when the caption changes. MnemonicOf reports it in lower case.
        EXPECT_EQ(toolkit::MnemonicOf(caption->GetLabel()), 'd');
        EXPECT_EQ(Describe(toolkit::MnemonicClashes(*frame)), "");
    }
    EXPECT_EQ(toolkit::InputsWithoutLetter(*frame), std::vector<std::string>());
    frame->Destroy();
}

// Checks one menu level only: an item that opens a submenu is tested by its own label, and the
// submenu's items are not visited.
void ExpectDistinctLetters(const wxMenu& menu, const std::string& where) {
    std::set<wxChar> letters;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) continue;
        wxChar letter = toolkit::MnemonicOf(item->GetItemLabel());
        EXPECT_NE(letter, 0) << where << ": " << item->GetItemLabel().utf8_string();
        // insert reports false for a letter already in the set, so of two items sharing a letter
        // the later one is named in the failure.
        EXPECT_TRUE(letters.insert(letter).second) << where << ": " << item->GetItemLabel().utf8_string();
    }
}

TEST(MnemonicsTest, TheTreesMenuHasOneLetterPerItem) {
    // The menu pointer owns the whole tree, including the submenu fetched below, which must
    // therefore not be deleted separately.
    std::unique_ptr<wxMenu> menu = toolkit::BuildMenu(res::FindMenu(res::IDR_TEAM_MENU)->popups.front());
    ExpectDistinctLetters(*menu, "menu");
    // The submenu holds the teams' names (their '&' doubled) below "Select Team".
    wxMenu* teams = menu->FindItemByPosition(7)->GetSubMenu();
    // Position 7 counts from zero and includes separators, so inserting or moving entries above it
    // in the menu resource means changing that index. An entry that opens no submenu gives null
    // here.
    ASSERT_NE(teams, nullptr);
    EXPECT_EQ(toolkit::MnemonicOf(teams->FindItemByPosition(0)->GetItemLabel()), 's');
}

TEST(MnemonicsTest, RuntimeTextsOtherThanLabelsShowTheirAmpersand) {
    // The letter need not be the first: here "e" is underlined, leaving "n" free for another
    // label.
    EXPECT_EQ(res::WithMnemonic(u"None"), u"Non&e");
    // A single ampersand would underline the D and vanish from the display; doubled, it is shown
    // as a character.
    EXPECT_EQ(res::WithMnemonic(u"R&D"), u"R&&D");
    EXPECT_EQ(toolkit::MnemonicOf("R&&D"), 0);
    EXPECT_EQ(toolkit::MnemonicOf("Add &Vlan"), 'v');
}

}  // namespace
