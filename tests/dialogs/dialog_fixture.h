// A fresh machine per test with the page's shared state filled from it, COM on the test thread,
// a scripted interaction and a progress indicator that records.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/machine_fixture.h"
#include "toolkit/dialog.h"
#include "toolkit/progress_indicator.h"
#include "toolkit/scripted_interaction.h"
#include "tvvtapi/records.h"

namespace zvtest {

class RecordingProgress final : public ProgressIndicator {
public:
    void Begin() override {
        ++begins;
        running = true;
    }
    void SetText(const std::u16string& text) override { texts.push_back(text); }
    void Pause() override { ++pauses; }
    void Resume() override { ++resumes; }
    void End() override {
        ++ends;
        running = false;
    }
    int begins = 0, ends = 0, pauses = 0, resumes = 0;
    bool running = false;
    std::vector<std::u16string> texts;
};

class DialogTest : public MachineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Boots a machine from the default profile with a change, and reads the lists again.
    void BootWith(const std::function<void(core::Profile&)>& change);
    // The global lists from the machine, as a refresh of the tree leaves them.
    void ReadLists();
    const tvvt::TeamRecord* Team(std::u16string_view name) const;
    // Creates a team through the library (for dialogs that need one).
    void CreateTeam(const std::u16string& name, std::uint32_t type, std::vector<win::GUID> members,
                    const win::GUID* primary = nullptr);

    // Runs a dialog modally: `steps` act on it as the user would while it is open.
    int Run(toolkit::CDialog& dialog, std::function<void(toolkit::CDialog&)> steps);

    // The texts of the messages shown so far, and forgets them.
    std::vector<std::u16string> TakeMessages();
    // Saves the dialog as shown on the display when ZV_DIALOG_SHOTS names a folder.
    void Screenshot(toolkit::CDialog& dialog, const std::string& name);

    toolkit::ScriptedInteraction script_;
    RecordingProgress progress_;

private:
    ComScope com_;
    std::unique_ptr<toolkit::ScopedInteraction> scope_;
};

}  // namespace zvtest
