// A fresh machine, the global lists read from it, a scripted interaction and a recording progress
// indicator: what a dialog or a command of the tab runs on in a test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <optional>

#include <wx/frame.h>
#include <wx/textctrl.h>

#include "commands/command_context.h"
#include "page/busy.h"
#include "page/zv_config_app.h"
#include "sim/machine.h"
#include "tests/support/dialog_checks.h"
#include "tests/tvvtapi/library_fixture.h"
#include "toolkit/dialog.h"
#include "toolkit/dialog_driver.h"
#include "toolkit/progress_indicator.h"
#include "toolkit/scripted_interaction.h"
#include "toolkit/wx_text.h"
#include "tvvtapi/record_lookup.h"

namespace zvtest {

// Records every call in order; running and held as the real bar would have them.
class ProgressLog final : public ProgressIndicator {
public:
    void SetText(const std::u16string& text) override { log.push_back("text " + win::Utf16ToUtf8(text)); }
    void Begin() override {
        log.push_back("begin");
        running = true;
        held = false;
    }
    void Pause() override {
        log.push_back("pause");
        held = true;
    }
    void Resume() override {
        log.push_back("resume");
        held = false;
    }
    void End() override {
        log.push_back("end");
        running = false;
    }
    std::vector<std::string> log;
    bool running = false;
    bool held = false;
};

// The page as a command sees it: the test's window, its progress log and a refresh of its own.
class TestPage final : public commands::PageServices {
public:
    TestPage(wxWindow* window, ProgressIndicator& progress, std::function<void()> refresh)
        : window_(window), progress_(progress), refresh_(std::move(refresh)) {}
    toolkit::BusyFlag& Busy() override { return PageBusyFlag(); }
    ProgressIndicator& Progress() override { return progress_; }
    void Refresh() override { refresh_(); }
    wxWindow* MessageOwner() override { return window_; }
    wxWindow* DialogParent() override { return window_; }
    dlg::TabData DialogData() override { return g_TheApp.DialogData(); }

private:
    wxWindow* window_;
    ProgressIndicator& progress_;
    std::function<void()> refresh_;
};

class UiTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        frame_ = new wxFrame(nullptr, wxID_ANY, "page");
        keptTeams_ = g_TheApp.pGlobalTeamsList;
        keptAdapters_ = g_TheApp.pGlobalAdaptersList;
        ReadLists();
    }
    void TearDown() override {
        frame_->Destroy();
        // The application's own lists, if another test made them, are its to free.
        g_TheApp.pGlobalTeamsList = keptTeams_;
        g_TheApp.pGlobalAdaptersList = keptAdapters_;
        g_TheApp.dwIsBusy = 0;
        EXPECT_EQ(ui_.waitDepth, 0) << "the wait cursor was left on";
        EXPECT_FALSE(progress_.running) << "the progress indicator was left running";
        LibraryTest::TearDown();
    }
    // The global lists as a refresh leaves them.
    void ReadLists() {
        ASSERT_EQ(tvvt::tvvt_get_teams_and_adapters(teams_.get(), adapters_.get()), tvvt::TVVT_SUCCESS);
        g_TheApp.pGlobalTeamsList = teams_.get();
        g_TheApp.pGlobalAdaptersList = adapters_.get();
    }
    void Reboot() {
        Boot(sim::DefaultProfile());
        objects_ = win::ComLiveObjectCount();
        ReadLists();
    }
    const tvvt::TeamRecord* TeamNamed(std::u16string_view name) const {
        for (std::uint32_t i = 0; i < teams_->count; ++i)
            if (tvvt::FieldText(teams_->teams[i].name) == name) return &teams_->teams[i];
        return nullptr;
    }
    const tvvt::VirtualRecord* VlanNamed(std::u16string_view team, std::u16string_view name) const {
        const tvvt::TeamRecord* t = TeamNamed(team);
        for (std::uint32_t v = 0; t && v < t->virtualCount; ++v)
            if (tvvt::FieldText(t->virtuals[v].name) == name) return &t->virtuals[v];
        return nullptr;
    }
    // A Failsafe team of one adapter; the service gives it the untagged Vlan0.
    win::GUID MakeTeam(std::u16string_view name, const std::u16string& member,
                       std::uint32_t type = tvvt::kTeamFailsafe) {
        EXPECT_EQ(Create(name, type, {member}), tvvt::TVVT_SUCCESS);
        ReadLists();
        const tvvt::TeamRecord* team = TeamNamed(name);
        return team ? team->id : win::GUID{};
    }
    // The run of the next modal dialog: `act` works its controls as a user would.
    template <class Dialog>
    void OnNextDialog(std::function<void(Dialog&)> act) {
        ui_.modalRuns.push_back([act](wxDialog& dialog) {
            act(static_cast<Dialog&>(dialog));
            return wxID_CANCEL;
        });
    }
    // A user's action on a control; a refused one (missing, disabled, hidden) fails the test.
    static void Set(wxDialog& dialog, int id, const std::u16string& text) {
        toolkit::DriveResult r = toolkit::SetControlText(dialog, id, text);
        EXPECT_TRUE(r.ok) << r.reason;
    }
    static void Click(wxDialog& dialog, int id) {
        toolkit::DriveResult r = toolkit::ClickControl(dialog, id);
        EXPECT_TRUE(r.ok) << r.reason;
    }
    static std::u16string Text(wxDialog& dialog, int id) {
        return toolkit::FromWx(wxStaticCast(dialog.FindWindow(toolkit::ToWxId(id)), wxTextCtrl)->GetValue());
    }
    // The code the dialog ended with, nothing while it stays open.
    static std::optional<int> Ended(const toolkit::CDialog& dialog) {
        return dialog.HasEnded() ? std::optional<int>(dialog.EndCode()) : std::nullopt;
    }
    std::vector<std::u16string> MessageTexts() const {
        std::vector<std::u16string> texts;
        for (const auto& m : ui_.messages) texts.push_back(m.text);
        return texts;
    }

    std::unique_ptr<tvvt::TeamsList> teams_ = std::make_unique<tvvt::TeamsList>();
    std::unique_ptr<tvvt::AdaptersList> adapters_ = std::make_unique<tvvt::AdaptersList>();
    toolkit::ScriptedInteraction ui_;
    toolkit::ScopedInteraction scope_{ui_};
    ProgressLog progress_;
    wxFrame* frame_ = nullptr;

private:
    tvvt::TeamsList* keptTeams_ = nullptr;
    tvvt::AdaptersList* keptAdapters_ = nullptr;
};

}  // namespace zvtest
