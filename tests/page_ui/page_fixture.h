// The Team Management page in a frame standing for the sheet, on a machine of the test's own,
// with the scripted interaction installed.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/treectrl.h>

#include "page/property_page4.h"
#include "tests/support/machine_fixture.h"
#include "toolkit/scripted_interaction.h"
#include "toolkit/window_handle.h"

namespace zvtest {

// A profile of tests/e2e/profiles.
core::Profile TestProfile(const std::string& name);

class PageTest : public MachineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the page's window (as the sheet does on first show) and activates it; waits until
    // the page is idle.
    CPropertyPage4& OpenPage();
    // Another page in the same frame (a second sheet's tab).
    CPropertyPage4& OpenSecondPage();
    win::INT_PTR Notify(CPropertyPage4& page, wxWindow* container, win::UINT code);
    // Handles events until the page is idle; false after 10 s.
    bool WaitIdle(CPropertyPage4& page);
    // Posts a refresh and waits for it.
    void Refresh(CPropertyPage4& page);
    void ClosePages();
    void LoadNetshell();

    CTreeCtrl_TeamsAndAdapters& Tree();
    wxTreeItemId Find(const std::string& path);
    std::string SelectedPath();
    std::string Path(const wxTreeItemId& item);
    const win::GUID& TeamId(const char16_t* name);

    toolkit::ScriptedInteraction script_;
    std::unique_ptr<toolkit::ScopedInteraction> installed_;
    wxFrame* frame_ = nullptr;
    wxPanel* container_ = nullptr;
    wxPanel* secondContainer_ = nullptr;
    CPropertyPage4* page_ = nullptr;
    CPropertyPage4* second_ = nullptr;
    ComScope com_;
};

}  // namespace zvtest
