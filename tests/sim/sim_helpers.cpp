/*
 * Gives the simulator's tests their common steps: opening and closing a configuration session,
 * building machines, running the control tool and fetching lists. A session records in `locked`
 * and `initialized` how far Open came, and Close undoes just that much, so it can follow a failed
 * Open or an earlier Close. The list helpers call through an opened session and hand their heap
 * records to the caller. RunZvsim sends the tool's output through files in a TempDir and reads
 * them back before that folder goes.
 */
#include "tests/sim/sim_helpers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/text.h"

namespace simtest {

// The write lock has to be taken before Initialize, as INetCfg requires of a session that will
// write. A failing step returns at once and leaves the earlier ones in place for Close to undo.
win::HRESULT ServiceSession::Open(bool writeLock, const char16_t* client) {
    win::HRESULT hr = win::CoCreateInstance(tvvt::CLSID_CZvNotify, nullptr, win::CLSCTX_INPROC_SERVER,
                                            tvvt::IID_IZvNotify, notify.PutVoid());
    if (hr != win::S_OK) return hr;
    hr = win::CoCreateInstance(win::CLSID_CNetCfg, nullptr, win::CLSCTX_SERVER, win::IID_INetCfg, netCfg.PutVoid());
    if (hr != win::S_OK) return hr;
    if (writeLock) {
        hr = netCfg->QueryInterface(win::IID_INetCfgLock, lock.PutVoid());
        if (hr != win::S_OK) return hr;
        char16_t* current = nullptr;
        hr = lock->AcquireWriteLock(5, client, &current);
        // The current holder's name comes back in task memory that the caller must free. It is
        // copied before the result is checked, because a lock held by another client is one of the
        // early returns.
        if (current) {
            holder = current;
            win::CoTaskMemFree(current);
        }
        if (hr != win::S_OK) return hr;
        locked = true;
    }
    hr = netCfg->Initialize(nullptr);
    if (hr != win::S_OK) return hr;
    initialized = true;
    hr = netCfg->FindComponent(u"zv_team_p", component.Put());
    if (hr != win::S_OK) return hr;
    return notify->ZvUiInitialize(netCfg.Get(), component.Get());
}

// The service is shut down before Apply, and the lock is released before Uninitialize. A failing
// Apply does not stop the teardown; its answer is kept and returned at the end.
win::HRESULT ServiceSession::Close(bool apply) {
    win::HRESULT result = win::S_OK;
    if (notify && initialized) notify->ZvUiUninitialize();
    if (apply && netCfg) result = netCfg->Apply();
    component.Reset();
    if (locked) lock->ReleaseWriteLock();
    locked = false;
    lock.Reset();
    if (initialized) netCfg->Uninitialize();
    initialized = false;
    netCfg.Reset();
    notify.Reset();
    return result;
}

TempDir::TempDir() {
    const char* env = std::getenv("TMPDIR");
    std::string base = env && env[0] == '/' ? env : "/tmp";
    path_ = base + "/zvsim-test-XXXXXX";
    // mkdtemp replaces the six X characters inside `path_` itself, so the member then holds the
    // real folder name.
    if (::mkdtemp(path_.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    // Read-only files inside are no obstacle to their owner's folder removal.
    std::filesystem::remove_all(path_, ignored);
}

// Names count from 1 and buses from 10: a count of 2 gives "Adapter 1" on bus 10 and "Adapter 2"
// on bus 11.
core::Profile ProfileWithAdapters(int count) {
    core::Profile p;
    for (int i = 0; i < count; ++i) {
        core::AdapterProfile a;
        a.id = win::NewGuid();
        a.name = u"Adapter " + win::Utf8ToUtf16(std::to_string(i + 1));
        a.hardwareId = u"PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0001F00D&REV_02";
        a.location = u"PCI bus " + win::Utf8ToUtf16(std::to_string(i + 10)) + u", device 0, function 0";
        a.maker = true;
        p.adapters.push_back(std::move(a));
    }
    p.files.push_back({u"drivers\\tvge.sys", std::array<std::uint16_t, 4>{1, 0, 1, 0}});
    return p;
}

namespace {
std::string Quote(const std::string& s) {
    std::string out = "'";
    // A single quote cannot appear inside single quotes, so the string is closed, an escaped quote
    // added and the string reopened: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

ToolRun RunZvsim(const std::vector<std::string>& args) {
    std::string tool = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zvsim";
    TempDir out;
    std::string command = Quote(tool);
    for (auto& a : args) command += " " + Quote(a);
    command += " >" + Quote(out / "out") + " 2>" + Quote(out / "err") + " </dev/null";
    ToolRun run;
    int status = std::system(command.c_str());
    // -1 stands for a command that did not exit normally. A tool the shell cannot find gives the
    // shell's own 127.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(out / "out");
    run.err = ReadAll(out / "err");
    return run;
}

std::unique_ptr<tvvt::TeamsList> Teams(ServiceSession& session) {
    auto list = std::make_unique<tvvt::TeamsList>();
    EXPECT_EQ(session->ZvUiGetTeamsList(list.get()), win::S_OK);
    return list;
}

std::unique_ptr<tvvt::AdaptersList> AllAdapters(ServiceSession& session) {
    auto list = std::make_unique<tvvt::AdaptersList>();
    EXPECT_EQ(session->ZvUiGetAllAdapters(list.get(), tvvt::kMaxAdapters), win::S_OK);
    return list;
}

std::unique_ptr<tvvt::AdaptersList> FreeAdapters(ServiceSession& session) {
    auto list = std::make_unique<tvvt::AdaptersList>();
    EXPECT_EQ(session->ZvUiGetAdaptersList(list.get(), tvvt::kMaxAdapters), win::S_OK);
    return list;
}

std::unique_ptr<tvvt::TeamRecord> NewTeam(std::uint32_t type, std::u16string name,
                                          const std::vector<win::GUID>& members) {
    auto team = std::make_unique<tvvt::TeamRecord>();
    team->type = type;
    win::WideCopyToField(team->name, tvvt::kTeamNameUnits, name);
    // `memberCount` serves as the next free index and ends as the number of members.
    for (auto& id : members) team->members[team->memberCount++].id = id;
    return team;
}

}  // namespace simtest
