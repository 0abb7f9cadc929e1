/*
 * Prepares and clears the state dialog tests share: a simulated machine, the netshell handle and
 * global lists in g_TheApp, and the scripted interaction that stands in for the user. SetUp and
 * BootWith both load netshell and call ReadLists once the machine exists, because handle and lists
 * belong to it. CreateTeam refills the same lists, so fetch a record from Team again afterwards.
 * TearDown releases the handle before the machine goes.
 */
#include "tests/dialogs/dialog_fixture.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "forms/team_properties.h"
#include "page/zv_config_app.h"
#include "platform/module.h"
#include "platform/text.h"
#include "resources/strings.h"
#include "sim/machine.h"
#include "toolkit/strings.h"
#include "tvvtapi/record_lookup.h"
#include "tvvtapi/tvvtapi.h"

namespace zvtest {

void DialogTest::SetUp() {
    MachineTest::SetUp();
    // What the module registers when it loads: the application's name among them.
    toolkit::RegisterStringTable(res::StringTable());
    // g_TheApp outlives a single test, so InitInstance runs only while the lists pointer is null;
    // ReadLists refills lists that already exist.
    if (g_TheApp.pGlobalTeamsList == nullptr) {
        ASSERT_TRUE(g_TheApp.InitInstance());
    }
    // The connection manager lives in the machine: load it again for each machine.
    if (g_TheApp.hNetshell != nullptr) win::FreeLibrary(g_TheApp.hNetshell);
    g_TheApp.hNetshell = win::LoadLibraryW(u"netshell.dll");
    ReadLists();
    scope_ = std::make_unique<toolkit::ScopedInteraction>(script_);
}

void DialogTest::TearDown() {
    // Ending the scope leaves script_ itself alive, so its waitDepth can still be checked below.
    scope_.reset();
    forms::ReleaseTeamProperties(g_TheApp.pTeamProperties);
    EXPECT_EQ(script_.waitDepth, 0) << "a wait cursor was left";
    EXPECT_FALSE(progress_.running) << "the progress indicator was left running";
    if (g_TheApp.hNetshell != nullptr) win::FreeLibrary(g_TheApp.hNetshell);
    g_TheApp.hNetshell = nullptr;
    MachineTest::TearDown();
}

void DialogTest::BootWith(const std::function<void(core::Profile&)>& change) {
    // Every call starts from the default profile, so changes from an earlier BootWith do not add
    // up.
    core::Profile p = sim::DefaultProfile();
    change(p);
    Boot(p);
    if (g_TheApp.hNetshell != nullptr) win::FreeLibrary(g_TheApp.hNetshell);
    g_TheApp.hNetshell = win::LoadLibraryW(u"netshell.dll");
    ReadLists();
}

void DialogTest::ReadLists() {
    // A failed ASSERT returns from this function only; the caller carries on with its next
    // statement.
    ASSERT_EQ(tvvt::tvvt_get_teams_and_adapters(g_TheApp.pGlobalTeamsList, g_TheApp.pGlobalAdaptersList),
              tvvt::TVVT_SUCCESS);
}

const tvvt::TeamRecord* DialogTest::Team(std::u16string_view name) const {
    const tvvt::TeamsList& teams = *g_TheApp.pGlobalTeamsList;
    // The first match wins, and the result points into the global list; null means no such team.
    for (std::uint32_t i = 0; i < tvvt::TeamCount(teams); ++i)
        if (tvvt::FieldText(teams.teams[i].name) == name) return &teams.teams[i];
    return nullptr;
}

void DialogTest::CreateTeam(const std::u16string& name, std::uint32_t type, std::vector<win::GUID> members,
                            const win::GUID* primary) {
    auto params = std::make_unique<tvvt::TeamCreateParams>();
    win::WideCopyToField(params->name, tvvt::kTeamNameUnits, name);
    params->type = type;
    params->distributionType = tvvt::kDistributionAutoSelect;
    if (primary) {
        params->preferredPrimary = *primary;
        // With a primary given, only a failsafe team gets automatic failback; other types get 0.
        params->failbackType = type == tvvt::kTeamFailsafe ? tvvt::kFailbackAutoSelect : 0;
    }
    // The count doubles as the next index: two GUIDs fill slots 0 and 1 and leave it at 2.
    for (const win::GUID& m : members) params->members[params->memberCount++] = m;
    ASSERT_EQ(tvvt::tvvt_create_team(params.get()), tvvt::TVVT_SUCCESS);
    ReadLists();
}

int DialogTest::Run(toolkit::CDialog& dialog, std::function<void(toolkit::CDialog&)> steps) {
    // Queued before DoModal, which blocks until the dialog ends. The cast is unchecked, so the
    // entry must be played on a toolkit::CDialog.
    script_.modalRuns.push_back([steps](wxDialog& d) {
        steps(static_cast<toolkit::CDialog&>(d));
        return 0;
    });
    return dialog.DoModal();
}

std::vector<std::u16string> DialogTest::TakeMessages() {
    std::vector<std::u16string> texts;
    for (const toolkit::MessageRequest& m : script_.messages) texts.push_back(m.text);
    script_.messages.clear();
    return texts;
}

void DialogTest::Screenshot(toolkit::CDialog& dialog, const std::string& name) {
    const char* folder = std::getenv("ZV_DIALOG_SHOTS");
    if (folder == nullptr) return;
    dialog.Show();
    dialog.Raise();
    // Twenty rounds of 10 ms give the window about 200 ms to appear and paint before its pixels
    // are copied.
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    dialog.Update();
    wxClientDC screen(&dialog);
    wxSize size = dialog.GetClientSize();
    wxBitmap bitmap(size);
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    // The bitmap must be out of the memory DC before it is converted.
    memory.SelectObject(wxNullBitmap);
    wxInitAllImageHandlers();
    bitmap.ConvertToImage().SaveFile(std::string(folder) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
    dialog.Hide();
}

}  // namespace zvtest
