// Every library operation, run once on a machine where it succeeds while its platform and service
// calls are recorded, then once more for each of those calls (each occurrence of it) failing. Every
// run must leave the write lock free, every COM object, handle and hash released and no temporary file
// behind; a failure that loses the operation's effect must not be reported as success; and the
// teams must be as before, or changed only as far as the operation allows.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "platform/com.h"
#include "platform/crypto.h"
#include "platform/fileio.h"
#include "platform/text.h"
#include "platform/version.h"
#include "sim/machine.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/machine_fixture.h"
#include "tvvtapi/config_apply.h"
#include "tvvtapi/config_file.h"
#include "tvvtapi/config_file_check.h"
#include "tvvtapi/custom_settings.h"
#include "tvvtapi/driver_device.h"
#include "tvvtapi/tvvtapi.h"

namespace {

using namespace reltest;
using tvvt::ResultCode;
namespace fs = std::filesystem;

constexpr ResultCode kOk = tvvt::TVVT_SUCCESS;
// A helper that answers false, a null block or a Windows error.
constexpr ResultCode kNo = 1;

// Lets helpers that answer with a bool or a pointer run as rows too, since an Operation must
// return a ResultCode. A false becomes kNo, so a row expecting kOk fails its run without a fault
// when the helper answers no.
ResultCode Answer(bool yes) {
    return yes ? kOk : kNo;
}

// What one run of a row has at hand.
struct Env {
    // Borrowed from RunOnce, which destroys the machine only after this Env and the operation made
    // from it are gone.
    core::Machine& machine;
    std::string dir;  // holds tmp/ (the temporary folder), out/ and in/
    // A path in the folder RunOnce lists after the operation. A file found there that was absent
    // before it ran, and is not called saved.zvs, counts as left behind.
    std::string Out(const char* name) const { return dir + "/out/" + name; }
    std::u16string Wide(const std::string& path) const { return win::Utf8ToUtf16(path); }
};

using Operation = std::function<ResultCode()>;

// The rows are filled by position, so the order of the fields is part of the table: a row that
// needs a late field such as profile must give every field before it, with nullptr or an empty
// list for those it does not use. A new field belongs at the end, with a default.
struct Row {
    const char* name;
    // Compared only with the run without a fault. In the faulted runs kOk and TVVT_REBOOT_REQUIRED
    // count as success, whatever stands here.
    ResultCode expected;
    // Readies the machine and returns the operation; runs before the fault is set.
    std::function<Operation(Env&)> prepare;
    // Calls whose failure the operation absorbs by design (a default takes over, or the answer
    // the call would have given does not decide the outcome): with one of them failing the
    // operation may still succeed, and must then have its whole effect.
    std::vector<std::string> absorbed = {};
    // From the first occurrence of this call on (that one included), a failure may leave part of
    // the change made: every team left is then one, by name, of those before or after.
    const char* partialFrom = nullptr;
    // Teams a failed run may also leave, besides those before and (after the change) those after.
    std::function<bool(const std::vector<core::TeamProfile>& teams)> alsoAllowed = nullptr;
    // A check of the row's own effect; empty when fine.
    std::function<std::string(Env&, ResultCode)> verify = nullptr;
    // A function rather than a profile, because RunOnce calls it for each run and so starts from a
    // newly built machine; nothing one run changes reaches the next. A lambda fits here only if it
    // captures nothing.
    core::Profile (*profile)() = ConfiguredProfile;
};

// googletest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of a dump of the object's bytes. It must stay in the namespace of Row to be found.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// Failing calls every operation may absorb: clean-up after the work is applied changes nothing the
// caller relies on.
const std::vector<std::string> kAbsorbedEverywhere = {
    "INetCfg::Uninitialize", "INetCfgLock::ReleaseWriteLock", "NotifyObject::ZvUiUninitialize",
    "CryptDestroyHash",      "CryptReleaseContext",
};
// Apply failing drops what the session changed: only an operation that changed nothing may still
// succeed.
const char kApply[] = "INetCfg::Apply";

// Capability queries whose failure leaves the CNA and partition words at 0.
const std::vector<std::string> kCapabilityQuery = {"CreateFileW", "DeviceIoControl", "HeapAlloc"};
// The lock retry count falls back to 60 when it cannot be read; the CNA setting to 0.
const std::vector<std::string> kSettingsRead = {"RegOpenKeyExW", "RegQueryValueExW"};

// Used only to find the first call of the clean run that can alter the teams. A fault after that
// point may leave the full change in place even though the operation reports failure. The texts
// must equal the recorded ones; a name missing here moves that point later and makes the sweep
// stricter.
const std::vector<std::string> kChangingCalls = {
    "NotifyObject::ZvUiCreateTeam",        "NotifyObject::ZvUiModifyTeam",
    "NotifyObject::ZvUiDestroyTeam",       "NotifyObject::ZvUiAddAdapters",
    "NotifyObject::ZvUiRemoveAdapters",    "NotifyObject::ZvUiAddVirtual",
    "NotifyObject::ZvUiModifyVirtual",     "NotifyObject::ZvUiRemoveVirtuals",
    "NotifyObject::ZvUiSetTeamProperties", "NotifyObject::ZvUiReloadAdaptersBegin",
    "NotifyObject::ZvUiReloadAdaptersEnd",
};

// Failures whose code is fixed wherever they happen: opening a context.
const std::map<std::string, ResultCode> kCodeOfFailure = {
    {"CoCreateInstance(CLSID_CZvNotify)", tvvt::TVVT_E_NOT_INSTALLED},
    {"CoCreateInstance(CLSID_CNetCfg)", tvvt::TVVT_E_NOT_INSTALLED},
    {"INetCfg::Initialize", tvvt::TVVT_E_NOT_INSTALLED},
    {"INetCfg::FindComponent", tvvt::TVVT_E_NOT_INSTALLED},
    {"NotifyObject::ZvUiInitialize", tvvt::TVVT_E_NOT_INSTALLED},
    {"INetCfgLock::AcquireWriteLock", tvvt::TVVT_E_NETCFG_LOCK},
};

// Compares the whole text, so a call recorded with an argument, such as
// CoCreateInstance(CLSID_CNetCfg), must be listed with it, and listing CreateFileW does not cover
// an entry that begins with CreateFileW and a bracket.
bool Listed(const std::vector<std::string>& list, const std::string& call) {
    return std::find(list.begin(), list.end(), call) != list.end();
}

fs::perms ReadOnlyMode() {
    return fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
}
fs::perms CurrentUmask() {
    // The mask can only be read by setting another, so it is set to 0 for a moment and put
    // straight back. Without the second call, files created later in this process would get wider
    // permissions and the save row would compare against a different mask.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<fs::perms>(mask);
}

// Gives paths relative to the folder, so lists taken at different times can be compared directly.
// The sort is needed: RunOnce compares two lists with != and searches one with binary_search,
// while directory iteration has no fixed order. Directories are left out, and a folder that cannot
// be opened gives an empty list.
std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto& f : fs::recursive_directory_iterator(dir, ignored))
        if (!f.is_directory()) names.push_back(fs::relative(f.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes "(none)" for an empty list so that a failure message does not end in nothing.
std::string Joined(const std::vector<std::string>& names) {
    std::string all;
    for (auto& n : names) all += (all.empty() ? "" : ", ") + n;
    return all.empty() ? "(none)" : all;
}

// --- The rows' operations -----------------------------------------------------------------------

tvvt::TeamRecord TeamRecordOf(const win::GUID& id) {
    auto teams = std::make_unique<tvvt::TeamsList>();
    auto adapters = std::make_unique<tvvt::AdaptersList>();
    // ADD_FAILURE marks the test as failed but carries on. The ASSERT macros cannot be used here,
    // since they return without a value and this function has one to return.
    if (tvvt::tvvt_get_teams_and_adapters(teams.get(), adapters.get()) != kOk) ADD_FAILURE() << "no teams to start";
    for (std::uint32_t i = 0; i < teams->count; ++i)
        if (teams->teams[i].id == id) return teams->teams[i];
    ADD_FAILURE() << "no team with the id to start";
    return {};
}

// Looks through the adapter list first and then through the member records of each team, so an
// adapter that appears only as a member is found as well. The result of the fetch is not checked
// on its own; an id found in neither place is reported at the end and an empty record returned.
tvvt::AdapterRecord AdapterRecordOf(const win::GUID& id) {
    auto teams = std::make_unique<tvvt::TeamsList>();
    auto adapters = std::make_unique<tvvt::AdaptersList>();
    tvvt::tvvt_get_teams_and_adapters(teams.get(), adapters.get());
    for (std::uint32_t i = 0; i < adapters->count; ++i)
        if (adapters->adapters[i].id == id) return adapters->adapters[i];
    for (std::uint32_t t = 0; t < teams->count; ++t)
        for (std::uint32_t m = 0; m < teams->teams[t].memberCount; ++m)
            if (teams->teams[t].members[m].id == id) return teams->teams[t].members[m];
    ADD_FAILURE() << "no adapter with the id to start";
    return {};
}

// Shared, because the operation that captures it is stored in a std::function, which must be
// copyable; a captured unique_ptr would not compile. memberCount has to match the entries filled
// in members, and the preferred primary is one of those two.
std::shared_ptr<tvvt::TeamCreateParams> DeltaParams() {
    auto p = std::make_shared<tvvt::TeamCreateParams>();
    win::WideCopyToField(p->name, tvvt::kTeamNameUnits, u"Delta");
    p->type = tvvt::kTeamFailsafe;
    p->failbackType = tvvt::kFailbackPreferredPrimary;
    p->preferredPrimary = kConverged;
    win::WideCopyToField(p->staticMac, tvvt::kMacTextUnits, u"02-AA-BB-CC-DD-EE");
    p->members[0] = kConverged;
    p->members[1] = kPartition2;
    p->memberCount = 2;
    return p;
}

// A context held for a worker; the operation runs the worker and closes it, with the worker's
// result standing only when the close applies it (`applyFailed` when it does not).
template <class Worker>
Operation OnContext(bool writeLock, Worker worker, ResultCode applyFailed = kOk) {
    // The context is opened while the row is prepared, before the fault is set and recording
    // starts, so the calls made to open it are not swept. It is shared so that the lambda holding
    // it can be copied into the std::function.
    auto context = std::make_shared<tvvt::TeamingContext>();
    if (tvvt::tvvt_open_context(context.get(), writeLock) != kOk) ADD_FAILURE() << "no context to start";
    return [context, worker, applyFailed] {
        ResultCode r = worker(context.get());
        // The close runs inside the operation, so its calls are recorded and made to fail like the
        // worker's. It runs after a failed worker too; otherwise the lock and the objects of the
        // session would still be held when RunOnce checks for them.
        return tvvt::ResultAfterClose(r, tvvt::tvvt_close_context(context.get(), applyFailed));
    };
}

// A machine whose only team, Omega, is not in the saved configuration.
core::Profile OmegaProfile() {
    // Differs from the configured teams in number, name and members, so a restore that lost its
    // effect shows up as a difference in the teams. The preferred primary is cleared because the
    // members are replaced and the former one need not be among them.
    core::Profile p = ConfiguredProfile();
    p.teams.erase(p.teams.begin() + 1, p.teams.end());
    p.teams[0].name = u"Omega";
    p.teams[0].members = {kGigabit3};
    p.teams[0].preferredPrimary.reset();
    return p;
}

// The configured machine with 802.3ad teams allowed over converged functions, and one such team.
core::Profile LacpOverCnaProfile() {
    core::Profile p = ConfiguredProfile();
    for (auto& key : p.registry)
        for (auto& v : key.values)
            if (v.name == u"8023adOverCNA") v.data = {1, 0, 0, 0};
    // The team is taken by position, so ConfiguredProfile must keep at least three teams, and
    // reordering them changes which one becomes the 802.3ad team. The loop above only alters a
    // registry value that already exists; it adds none.
    p.teams[2].type = tvvt::kTeam8023adStatic;
    p.teams[2].members = {kConverged};
    return p;
}

// Puts the four bytes together with the lowest first: {7, 0, 0, 0} gives 7 and {0, 1, 0, 0} gives
// 256. The first value of that name with four bytes is taken, from whichever key holds it. The
// all-ones answer means that none was found and differs from the 0, 1 and 7 the rows compare with.
std::uint32_t RegistryDword(core::Machine& machine, std::u16string_view name) {
    for (auto& key : machine.Snapshot().registry)
        for (auto& v : key.values)
            if (v.name == name && v.data.size() == 4)
                return v.data[0] | v.data[1] << 8 | v.data[2] << 16 | v.data[3] << 24;
    return 0xFFFFFFFFu;
}

// Only builds the table. The prepare functions run later, in RunOnce, when a machine is installed;
// code placed directly in this function would have none to work on.
std::vector<Row> Rows() {
    std::vector<Row> rows;
    auto add = [&](Row row) { rows.push_back(std::move(row)); };

    // --- context, enumeration, installation, versions
    add({"tvvt_open_context_with_lock", kOk,
         [](Env&) -> Operation {
             return [] {
                 tvvt::TeamingContext c;
                 // The result kept is that of the open. The close follows whether or not the open
                 // succeeded, so that an open failing halfway is also checked for a lock or
                 // objects left over.
                 ResultCode r = tvvt::tvvt_open_context(&c, true);
                 tvvt::tvvt_close_context(&c);
                 return r;
             };
         },
         kSettingsRead});
    // Unlike the row with the lock, this one lists no absorbed settings reads: were a registry
    // read recorded here and made to fail, a success would be reported as a problem.
    add({"tvvt_open_context_read_only", kOk, [](Env&) -> Operation {
             return [] {
                 tvvt::TeamingContext c;
                 ResultCode r = tvvt::tvvt_open_context(&c, false);
                 tvvt::tvvt_close_context(&c);
                 return r;
             };
         }});
    add({"tvvt_fetch_teams", kOk, [](Env&) {
             return OnContext(false, [](tvvt::TeamingContext* c) {
                 auto teams = std::make_unique<tvvt::TeamsList>();
                 return tvvt::tvvt_fetch_teams(c, teams.get());
             });
         }});
    add({"tvvt_get_teams_and_adapters", kOk,
         [](Env&) -> Operation {
             return [] {
                 auto teams = std::make_unique<tvvt::TeamsList>();
                 auto adapters = std::make_unique<tvvt::AdaptersList>();
                 return tvvt::tvvt_get_teams_and_adapters(teams.get(), adapters.get());
             };
         },
         kCapabilityQuery});
    add({"tvvt_is_teaming_installed", kOk,
         [](Env&) -> Operation { return [] { return tvvt::tvvt_is_teaming_installed(); }; }});
    add({"tvvt_get_file_version", kOk, [](Env&) -> Operation {
             return [] {
                 win::VS_FIXEDFILEINFO info{};
                 return Answer(tvvt::tvvt_get_file_version(u"C:\\Windows\\system32\\drivers\\tvge.sys", &info));
             };
         }});
    add({"tvvt_driver_version_ok", kOk,
         [](Env&) -> Operation { return [] { return Answer(tvvt::tvvt_driver_version_ok()); }; }});
    add({"tvvt_alloc", kOk, [](Env&) -> Operation {
             return [] {
                 std::uint32_t error = 0;
                 void* block = tvvt::tvvt_alloc(4096, &error);
                 // Both answers must agree: a block together with an error code counts as a
                 // failure, and so does a null block with error 0.
                 bool ok = block != nullptr && error == 0;
                 tvvt::tvvt_free(block);
                 return Answer(ok);
             };
         }});

    // --- property tables
    add({"tvvt_get_property_table", kOk, [](Env&) -> Operation {
             return [] {
                 auto table = std::make_unique<tvvt::PropertyTable>();
                 return tvvt::tvvt_get_property_table(table.get());
             };
         }});
    add({"tvvt_get_team_properties", kOk, [](Env&) -> Operation {
             // Fetched while the row is prepared, so the calls of the enumeration are not among
             // those recorded and failed; only the property query itself is swept.
             auto team = std::make_shared<tvvt::TeamRecord>(TeamRecordOf(kAlpha));
             return [team] {
                 auto values = std::make_unique<tvvt::PropertyValues>();
                 auto table = std::make_unique<tvvt::PropertyTable>();
                 return tvvt::tvvt_get_team_properties(team.get(), values.get(), table.get());
             };
         }});
    add({"tvvt_get_adapter_properties", kOk, [](Env&) -> Operation {
             auto adapter = std::make_shared<tvvt::AdapterRecord>(AdapterRecordOf(kGigabit2));
             return [adapter] {
                 auto values = std::make_unique<tvvt::PropertyValues>();
                 return tvvt::tvvt_get_adapter_properties(adapter.get(), values.get());
             };
         }});
    add({"tvvt_set_team_properties", kOk,
         [](Env&) -> Operation {
             auto team = std::make_shared<tvvt::TeamRecord>(TeamRecordOf(kAlpha));
             auto values = std::make_shared<tvvt::PropertyValues>(team->properties);
             // Starts from the team's present values and changes just one, so the operation has an
             // effect the sweep can see. If the team had no property with id 5, the loop would
             // change nothing and a lost change would go unnoticed.
             for (std::uint32_t i = 0; i < values->count; ++i)
                 if (values->values[i].id == 5) values->values[i].value = 9014;
             return [team, values] { return tvvt::tvvt_set_team_properties(team.get(), values.get()); };
         },
         kSettingsRead});
    add({"tvvt_find_property", kOk, [](Env&) -> Operation {
             return [] {
                 tvvt::PropertyDescriptor d{};
                 return tvvt::tvvt_find_property(5, &d);
             };
         }});
    add({"tvvt_fill_default_properties", kOk, [](Env&) {
             return OnContext(false, [](tvvt::TeamingContext* c) {
                 auto team = std::make_unique<tvvt::TeamRecord>();
                 return tvvt::tvvt_fill_default_properties(c, team.get());
             });
         }});

    // --- team creation and modification
    add({"tvvt_create_team",
         kOk,
         [](Env&) -> Operation {
             // HeapAlloc is missing from this row's absorbed calls, unlike in kCapabilityQuery: a
             // failing allocation has to be reported here, while a failing device open or query
             // may be absorbed provided the whole team is still made.
             auto p = DeltaParams();
             return [p] { return tvvt::tvvt_create_team(p.get()); };
         },
         {"RegOpenKeyExW", "RegQueryValueExW", "CreateFileW", "DeviceIoControl"}});
    // The same team as in the row before, made on a context opened beforehand. When the worker
    // succeeds but the close cannot apply the session, the answer has to become
    // TVVT_E_CREATE_TEAM, since the team is then lost.
    add({"tvvt_create_team_on_context",
         kOk,
         [](Env&) {
             auto p = DeltaParams();
             return OnContext(
                 true, [p](tvvt::TeamingContext* c) { return tvvt::tvvt_create_team_on_context(c, p.get()); },
                 tvvt::TVVT_E_CREATE_TEAM);
         },
         {"RegOpenKeyExW", "RegQueryValueExW", "CreateFileW", "DeviceIoControl"}});
    add({"tvvt_modify_team", kOk,
         [](Env&) -> Operation {
             auto p = std::make_shared<tvvt::TeamModifyParams>();
             p->type = tvvt::kTeam8023adDynamic;
             p->teamId = kGamma;
             win::WideCopyToField(p->name, tvvt::kTeamNameUnits, u"Gamma LACP");
             p->lacpMode = tvvt::kLacpPassive;
             p->distributionType = tvvt::kDistributionMacBased;
             p->hasStaticMac = 1;
             // Written with colons, whereas DeltaParams writes its address with hyphens, so the
             // two separators both pass through the library in this table.
             win::WideCopyToField(p->staticMac, tvvt::kMacTextUnits, u"02:00:00:00:00:33");
             return [p] { return tvvt::tvvt_modify_team(p.get()); };
         },
         kSettingsRead, nullptr, nullptr, nullptr, LacpOverCnaProfile});
    // Holds the write lock but changes no team, so the teams after the clean run equal those
    // before. That is why a failing INetCfg::Apply may be absorbed here without naming a code for
    // it in OnContext.
    add({"tvvt_validate_team", kOk, [](Env&) {
             auto team = std::make_shared<tvvt::TeamRecord>();
             team->type = tvvt::kTeamSwitchIndependent;
             team->distributionType = tvvt::kDistributionAutoSelect;
             team->members[0] = AdapterRecordOf(kConverged);
             team->memberCount = 1;
             return OnContext(true,
                              [team](tvvt::TeamingContext* c) { return tvvt::tvvt_validate_team(c, team.get()); });
         }});
    add({"tvvt_check_cna_and_partitions",
         kOk,
         [](Env&) -> Operation {
             auto members = std::make_shared<std::vector<tvvt::AdapterRecord>>();
             members->push_back(AdapterRecordOf(kConverged));
             members->push_back(AdapterRecordOf(kGigabit1));
             return [members] {
                 // The pointers are taken when the operation runs. The shared vector got both its
                 // records during preparation and no longer grows, so the addresses stay valid for
                 // the call.
                 const tvvt::AdapterRecord* list[] = {&(*members)[0], &(*members)[1]};
                 return tvvt::tvvt_check_cna_and_partitions(list, 2, tvvt::kTeam8023adStatic);
             };
             // The partition pair test reads every member's block; one that cannot be read is all zero.
         },
         {"CreateFileW", "DeviceIoControl"},
         nullptr,
         nullptr,
         nullptr,
         LacpOverCnaProfile});

    // --- membership, VLANs, reload and deletion
    add({"tvvt_add_adapter",
         kOk,
         [](Env&) -> Operation { return [] { return tvvt::tvvt_add_adapter(&kGamma, &kConverged); }; },
         {"RegOpenKeyExW", "RegQueryValueExW", "CreateFileW", "DeviceIoControl"}});
    add({"tvvt_remove_adapter", kOk,
         [](Env&) -> Operation { return [] { return tvvt::tvvt_remove_adapter(&kAlpha, &kGigabit1); }; },
         kSettingsRead});
    add({"tvvt_add_vlan_to_team", kOk,
         [](Env&) -> Operation { return [] { return tvvt::tvvt_add_vlan(&kAlpha, 0, 30, u"Thirty", 0); }; },
         kSettingsRead});
    add({"tvvt_add_vlan_to_adapter",
         kOk,
         [](Env&) -> Operation { return [] { return tvvt::tvvt_add_vlan(&kGigabit3, 1, 40, nullptr, 0); }; },
         {"RegOpenKeyExW", "RegQueryValueExW", "CreateFileW", "DeviceIoControl"},
         nullptr,
         // The team made for the adapter stays when the teams cannot be fetched after it.
         [](const std::vector<core::TeamProfile>& teams) {
             // Accepts a single extra state: one team more than the machine began with, of the
             // VLAN type, whose only member is kGigabit3 and which has no virtual adapter yet. The
             // count keeps a run that also lost a team from passing, because the total would then
             // not be one higher.
             for (auto& t : teams)
                 if (t.type == tvvt::kTeamVlan && t.members == std::vector<win::GUID>{kGigabit3} && t.virtuals.empty())
                     return teams.size() == ConfiguredProfile().teams.size() + 1;
             return false;
         }});
    add({"tvvt_add_vlan_on_context", kOk,
         [](Env&) {
             return OnContext(
                 true,
                 [](tvvt::TeamingContext* c) {
                     return tvvt::tvvt_add_vlan_on_context(c, &kBeta, 0, 21, u"TwentyOne", 0);
                 },
                 tvvt::TVVT_E_ADD_REMOVE_VIRTUAL);
         },
         kSettingsRead});
    add({"tvvt_modify_vlan", kOk,
         [](Env&) -> Operation { return [] { return tvvt::tvvt_modify_vlan(&kAlpha, &kAlphaTen, u"Eleven", 1, 11); }; },
         kSettingsRead});
    add({"tvvt_modify_vlan_on_context", kOk,
         [](Env&) {
             return OnContext(
                 true,
                 [](tvvt::TeamingContext* c) {
                     return tvvt::tvvt_modify_vlan_on_context(c, &kAlpha, &kAlphaUntagged, nullptr, 2, 3);
                 },
                 tvvt::TVVT_E_ADD_REMOVE_VIRTUAL);
         },
         kSettingsRead});
    add({"tvvt_remove_virtual", kOk,
         [](Env&) -> Operation { return [] { return tvvt::tvvt_remove_virtual(&kAlpha, &kAlphaTen); }; },
         kSettingsRead});
    add({"tvvt_reload_team",
         kOk,
         [](Env&) -> Operation { return [] { return tvvt::tvvt_reload_team(&kAlpha); }; },
         // The member state comes from the connections, else from the device configuration, else
         // the members count as enabled.
         {"RegOpenKeyExW", "RegQueryValueExW", "LoadLibraryW", "GetProcAddress",
          "CoCreateInstance(CLSID_ConnectionManager)", "INetConnectionManager::EnumConnections",
          "IEnumNetConnection::Next", "INetConnection::GetProperties", "SetupDiGetClassDevsW", "SetupDiEnumDeviceInfo",
          "SetupDiOpenDevRegKey", "SetupDiGetDeviceRegistryPropertyW"}});
    // Two ids in one call make a partial result possible. A fault at or after the first
    // ZvUiDestroyTeam may, for example, leave Alpha deleted and Beta in place; the sweep then asks
    // only that the names still there were known before or after the clean run. An earlier fault
    // must leave both teams.
    add({"tvvt_destroy_team", kOk,
         [](Env&) -> Operation {
             return [] {
                 win::GUID ids[] = {kAlpha, kBeta};
                 return tvvt::tvvt_destroy_team(ids, 2);
             };
         },
         kSettingsRead, "NotifyObject::ZvUiDestroyTeam"});
    add({"tvvt_destroy_team_record", kOk, [](Env&) {
             auto team = std::make_shared<tvvt::TeamRecord>(TeamRecordOf(kGamma));
             return OnContext(
                 true, [team](tvvt::TeamingContext* c) { return tvvt::tvvt_destroy_team_record(c, team.get()); },
                 tvvt::TVVT_E_DELETE_TEAM);
         }});

    // --- configuration file
    add({"tvvt_save_config",
         kOk,
         [](Env& env) -> Operation {
             std::u16string path = env.Wide(env.Out("saved.zvs"));
             return [path] { return tvvt::tvvt_save_config(path.c_str()); };
             // Deleting the digest copy by name is a second line: it went with the reader's handle.
         },
         {"DeleteFileW"},
         nullptr,
         nullptr,
         [](Env& env, ResultCode r) -> std::string {
             std::string path = env.Out("saved.zvs");
             std::error_code e;
             if (r == kOk) {
                 // With an error code given, file_size answers the largest possible value for a
                 // file that is missing, so this one comparison catches both a file cut short and
                 // a success without a file.
                 if (fs::file_size(path, e) != sizeof(tvvt::ConfigFileImage)) return "the saved file is not whole";
                 // Works out the mode the umask leaves of read-only. With umask 022, 0777 & ~022
                 // is 0755, and & 0444 gives 0444; with umask 027 it is 0750 & 0444, which gives
                 // 0440.
                 if ((fs::status(path, e).permissions() & fs::perms::all) !=
                     (fs::perms::all & ~CurrentUmask() & ReadOnlyMode()))
                     return "the saved file is not read-only for everyone the umask allows";
             } else if (fs::exists(path)) {
                 // The out folder is created empty for each run and preparing this row writes
                 // nothing to it, so a file found here after a failure came from the failed save.
                 return "a failed save left a file";
             }
             return {};
         }});
    add({"tvvt_restore_config",
         kOk,
         [](Env& env) -> Operation {
             std::u16string path = env.Wide(env.dir + "/in/saved.zvs");
             // The order matters: the file has to hold the configured teams, so it is saved before
             // the machine is reset to Omega. The file goes to in/, which RunOnce does not check
             // for leftovers, and both steps come before the snapshot that serves as the state
             // before the operation.
             if (tvvt::tvvt_save_config(path.c_str()) != kOk) ADD_FAILURE() << "no file to restore";
             env.machine.Reset(OmegaProfile());
             return [path] { return tvvt::tvvt_restore_config(path.c_str()); };
             // All or nothing: no partial change is allowed. The file's kind is looked at before it is
             // opened, and the open refuses anything but a file too.
         },
         {"RegOpenKeyExW", "RegQueryValueExW", "CreateFileW", "DeviceIoControl", "DeleteFileW", "GetFileAttributesW"}});
    add({"tvvt_replace_teams_on_context",
         kOk,
         [](Env& env) {
             std::u16string path = env.Wide(env.dir + "/in/saved.zvs");
             if (tvvt::tvvt_save_config(path.c_str()) != kOk) ADD_FAILURE() << "no file to read";
             auto image = std::make_shared<tvvt::ConfigFileImage>();
             if (tvvt::tvvt_read_config_file(path.c_str(), image.get()) != kOk) ADD_FAILURE() << "no image";
             // Must come before OnContext, which opens its context at once; opened earlier, the
             // session would have begun on the configured teams instead of Omega.
             env.machine.Reset(OmegaProfile());
             return OnContext(
                 true,
                 [image](tvvt::TeamingContext* c) {
                     // The prepare step works on the shared image and the replace step then takes
                     // that same image. A refusal in the first returns before any team is
                     // replaced.
                     if (ResultCode r = tvvt::tvvt_prepare_config_teams(c, &image->teams); r != kOk) return r;
                     return tvvt::tvvt_replace_teams_on_context(c, &image->teams);
                 },
                 tvvt::TVVT_E_RESTORE_CONFIG);
         },
         {"RegOpenKeyExW", "RegQueryValueExW", "CreateFileW", "DeviceIoControl"}});

    add({"tvvt_read_config_file",
         kOk,
         [](Env& env) -> Operation {
             std::u16string path = env.Wide(env.dir + "/in/saved.zvs");
             if (tvvt::tvvt_save_config(path.c_str()) != kOk) ADD_FAILURE() << "no file to read";
             return [path] {
                 auto image = std::make_unique<tvvt::ConfigFileImage>();
                 return tvvt::tvvt_read_config_file(path.c_str(), image.get());
             };
         },
         {"DeleteFileW", "GetFileAttributesW"}});

    // --- custom settings
    add({"tvvt_get_custom_settings", kOk,
         [](Env&) -> Operation {
             return [] {
                 tvvt::CustomSettings s{};
                 return tvvt::tvvt_get_custom_settings(&s);
             };
         },
         kSettingsRead});
    add({"tvvt_set_custom_settings_on", kOk,
         [](Env&) -> Operation {
             return [] {
                 tvvt::CustomSettings s{7, 1};
                 return tvvt::tvvt_set_custom_settings(&s);
             };
         },
         kSettingsRead, nullptr, nullptr,
         [](Env& env, ResultCode r) -> std::string {
             std::uint32_t wait = RegistryDword(env.machine, u"NetConfLockWait");
             std::uint32_t allow = RegistryDword(env.machine, u"8023adOverCNA");
             // Only a success is judged: both values must then be in the registry. A failed run
             // may have written one of the two, and the row does not object.
             if (r == kOk && (wait != 7 || allow != 1)) return "success without both values written";
             return {};
         }});
    add({"tvvt_set_custom_settings_off",
         kOk,
         [](Env&) -> Operation {
             return [] {
                 tvvt::CustomSettings s{0, 0};
                 return tvvt::tvvt_set_custom_settings(&s);
             };
         },
         {"RegOpenKeyExW", "RegQueryValueExW", "CreateFileW", "DeviceIoControl", "HeapAlloc"},
         nullptr,
         nullptr,
         [](Env& env, ResultCode r) -> std::string {
             std::uint32_t allow = RegistryDword(env.machine, u"8023adOverCNA");
             if (r == kOk && allow != 0) return "success without the value written";
             // The profile starts with the value at 1, so a refused change must still read 1. A 0
             // after an error would mean the setting was written before the operation failed.
             if (r != kOk && allow != 1) return "a refused change was written";
             return {};
         },
         [] {
             // The 802.3ad team's converged function is a partition, not a CNA function.
             core::Profile p = LacpOverCnaProfile();
             // Replaces the converged member that LacpOverCnaProfile put in the team. With it the
             // team would stand over a CNA function, and the run without a fault has to succeed in
             // switching the setting off.
             p.teams[2].members = {kPartition1};
             return p;
         }});
    // The prepared team makes the right answer yes, and no call is listed as absorbed. A query
    // that fails therefore has to turn the answer into no, which Answer passes on as a failure.
    add({"tvvt_is_lacp_team_over_cna",
         kOk,
         [](Env&) -> Operation {
             auto team = std::make_shared<tvvt::TeamRecord>(TeamRecordOf(kGamma));
             return [team] { return Answer(tvvt::tvvt_is_lacp_team_over_cna(team.get())); };
         },
         {},
         nullptr,
         nullptr,
         nullptr,
         LacpOverCnaProfile});
    add({"tvvt_read_lock_retry_count", kOk, [](Env&) -> Operation {
             return [] {
                 // Starts at a value other than the one expected, so the 0 must have been written
                 // by the call: a read that answers true without filling in the number is caught.
                 // The 9 in the row for the 802.3ad setting does the same.
                 std::uint32_t n = 99;
                 return Answer(tvvt::tvvt_read_lock_retry_count(&n) && n == 0);
             };
         }});
    add({"tvvt_write_lock_retry_count", kOk,
         [](Env&) -> Operation { return [] { return Answer(tvvt::tvvt_write_lock_retry_count(3)); }; }});
    add({"tvvt_read_8023ad_over_cna", kOk, [](Env&) -> Operation {
             return [] {
                 std::uint32_t allow = 9;
                 return Answer(tvvt::tvvt_read_8023ad_over_cna(&allow) && allow == 0);
             };
         }});
    add({"tvvt_write_8023ad_over_cna", kOk,
         [](Env&) -> Operation { return [] { return Answer(tvvt::tvvt_write_8023ad_over_cna(1)); }; }});

    // --- driver interface
    add({"tvvt_open_device_and_query_oid", kOk, [](Env&) -> Operation {
             return [] {
                 win::HANDLE h = nullptr;
                 win::DWORD error = tvvt::tvvt_open_device(kGigabit1, &h);
                 std::uint8_t mac[6] = {};
                 // Asked only if the open succeeded, so the first error is the one kept. The close
                 // below runs either way, and the answer also requires that it set the handle back
                 // to null.
                 if (error == 0) error = tvvt::tvvt_query_oid(h, tvvt::OID_802_3_PERMANENT_ADDRESS, mac, sizeof mac);
                 tvvt::tvvt_close_device(&h);
                 return Answer(error == 0 && h == nullptr);
             };
         }});
    add({"tvvt_is_maker_adapter", kOk, [](Env&) -> Operation {
             // The 10G adapter is the maker's by its hardware id and its driver's version only.
             auto adapter = std::make_shared<tvvt::AdapterRecord>(AdapterRecordOf(k10G));
             return [adapter] {
                 return Answer(tvvt::tvvt_is_maker_adapter(*adapter) && tvvt::tvvt_has_maker_prefix(*adapter) &&
                               !tvvt::tvvt_is_converged_adapter(*adapter));
             };
         }});
    add({"tvvt_query_permanent_mac", kOk, [](Env&) -> Operation {
             return [] {
                 std::uint8_t mac[6] = {};
                 return tvvt::tvvt_query_permanent_mac(kGigabit1, mac, sizeof mac);
             };
         }});
    add({"get_adpter_capabilities", kOk, [](Env&) -> Operation {
             return [] {
                 auto block = std::make_unique<tvvt::CapabilityRequest>();
                 return Answer(tvvt::get_adpter_capabilities(kPartition1, block.get()) == 0);
             };
         }});
    add({"tvvt_query_adapter_caps", kOk, [](Env&) -> Operation {
             auto adapter = std::make_shared<tvvt::AdapterRecord>(AdapterRecordOf(kPartition1));
             return [adapter] {
                 tvvt::AdapterCapabilities caps{};
                 return tvvt::tvvt_query_adapter_caps(*adapter, &caps);
             };
         }});

    // --- routines that ask the platform nothing
    add({"pure_routines", kOk, [](Env&) -> Operation {
             return [] {
                 std::uint8_t mac[6];
                 char16_t text[30];
                 tvvt::TeamRecord team{};
                 tvvt::TeamingContext closed{};
                 bool ok = tvvt::tvvt_parse_mac(u"02-00-00-00-00-01", mac) == kOk &&
                           tvvt::tvvt_is_valid_name(u"Team 1") && tvvt::tvvt_get_result_text(50035) != nullptr &&
                           tvvt::tvvt_property_value_text(5, 9014, text) == kOk &&
                           !tvvt::tvvt_team_has_adapter(&team, &kGigabit1) && tvvt::tvvt_close_context(&closed) == kOk;
                 // These calls have no result to look at. They are held to not throwing and,
                 // through the check for pure_routines in the test, to making no recorded call;
                 // two of them are given null to show that it is accepted.
                 tvvt::tvvt_debug_print(u"%s\n", u"sweep");
                 win::HANDLE none = nullptr;
                 tvvt::tvvt_close_device(&none);
                 tvvt::tvvt_free(nullptr);
                 return Answer(ok);
             };
         }});
    return rows;
}

// --- The sweep ----------------------------------------------------------------------------------

class FaultSweep : public testing::TestWithParam<Row> {
protected:
    // The problems gather as lines of text, first in RunOnce and then in the test, so one run can
    // report several at once. An empty text means the run was fine.
    struct Outcome {
        ResultCode result = 0;
        std::vector<std::string> calls;
        std::vector<core::TeamProfile> before, after;
        std::string problems;
    };

    // One run on a fresh machine: `fault` (if any) is set once the row is ready.
    Outcome RunOnce(const Row& row, const core::FaultProfile* fault) {
        ScratchDir dir("sweep");
        const char* oldTemp = std::getenv("TMPDIR");
        // Copied before setenv runs, which may invalidate the text getenv returned. Afterwards the
        // old pointer serves only to tell whether the variable was set at all.
        std::string savedTemp = oldTemp ? oldTemp : "";
        for (const char* sub : {"tmp", "out", "in"}) fs::create_directories(dir / sub);
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        auto machine = sim::InMemory(row.profile());
        machine->Install();
        Outcome o;
        // The three counts are taken after the machine is installed but before the row is
        // prepared, so whatever preparation opens for the operation must also be released by the
        // end. They are compared as differences because the process may already hold objects, such
        // as those of the test's ComScope.
        long objects = win::ComLiveObjectCount();
        int handles = win::OpenHandleCount();
        int crypt = win::LiveCryptHandleCount();
        {
            Env env{*machine, dir.path()};
            Operation operation = row.prepare(env);
            // Both lists are taken after preparation, so files a row needed to get ready are not
            // blamed on the operation.
            std::vector<std::string> tempBefore = FilesBelow(dir / "tmp");
            std::vector<std::string> outBefore = FilesBelow(dir / "out");
            o.before = machine->Snapshot().teams;
            if (fault) machine->AddFault(*fault);
            machine->StartRecording();
            bool threw = false;
            try {
                o.result = operation();
            } catch (...) {
                // Caught here so that the checks below still run and TMPDIR is restored. The
                // result keeps its initial 0 after a throw, so the throw is noted as a problem of
                // its own.
                threw = true;
            }
            // Recording and faults end before anything is inspected. Otherwise calls made while
            // looking at the machine could join the list to be swept, or the fault could strike
            // the row's verify instead of the operation.
            machine->StopRecording();
            machine->ClearFaults();
            o.calls = machine->RecordedCalls();
            o.after = machine->Snapshot().teams;

            auto problem = [&](const std::string& text) { o.problems += "  - " + text + "\n"; };
            if (threw) problem("threw instead of answering with a code");
            // Drops what the operation captured, such as the shared context of OnContext, before
            // the live objects are counted; held any longer, it could be taken for a leak.
            operation = nullptr;
            if (machine->WriteLock().held) problem("the write lock was left taken");
            if (win::ComLiveObjectCount() != objects)
                problem("COM objects alive: " + std::to_string(win::ComLiveObjectCount() - objects));
            if (win::OpenHandleCount() != handles)
                problem("handles open: " + std::to_string(win::OpenHandleCount() - handles));
            if (win::LiveCryptHandleCount() != crypt)
                problem("cryptographic contexts or hashes alive: " +
                        std::to_string(win::LiveCryptHandleCount() - crypt));
            if (FilesBelow(dir / "tmp") != tempBefore)
                problem("temporary files left: " + Joined(FilesBelow(dir / "tmp")));
            for (auto& f : FilesBelow(dir / "out")) {
                // The target file itself is let through because its presence depends on the
                // result, which the save row's verify judges. The search relies on FilesBelow
                // returning a sorted list.
                if (!std::binary_search(outBefore.begin(), outBefore.end(), f) && f != "saved.zvs")
                    problem("file left beside the target: " + f);
            }
            if (row.verify) {
                if (std::string v = row.verify(env, o.result); !v.empty()) problem(v);
            }
        }
        machine.reset();
        if (oldTemp) {
            // A variable that was set is put back to its old text, even an empty one; one that was
            // not set is removed again, since an empty TMPDIR is not the same as none.
            setenv("TMPDIR", savedTemp.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        return o;
    }
};

TEST_P(FaultSweep, EveryFailingCallIsReportedAndCleanedUp) {
    const Row& row = GetParam();
    zvtest::ComScope com;
    Outcome clean = RunOnce(row, nullptr);
    // The clean run supplies the list of calls to fail and the states to compare with, so the
    // sweep stops here if it did not succeed. The next check does the same for leftovers, which
    // would otherwise show up again under each fault.
    ASSERT_EQ(clean.result, row.expected) << row.name << " does not succeed on the prepared machine";
    ASSERT_TRUE(clean.problems.empty()) << row.name << " without a fault:\n" << clean.problems;
    if (std::string(row.name) == "pure_routines") {
        EXPECT_TRUE(clean.calls.empty()) << Joined(clean.calls);
    }

    const std::string before = CanonicalTeams(clean.before);
    const std::string effect = CanonicalTeams(clean.after);
    // The size of the list stands for "no such call". No index in the loop below reaches it, so
    // without a changing call or a partialFrom the matching allowances never apply.
    std::size_t firstChange = clean.calls.size(), partialStart = clean.calls.size();
    for (std::size_t i = 0; i < clean.calls.size(); ++i) {
        if (firstChange == clean.calls.size() && Listed(kChangingCalls, clean.calls[i])) firstChange = i;
        if (row.partialFrom && partialStart == clean.calls.size() && clean.calls[i] == row.partialFrom)
            partialStart = i;
    }
    // Names from both sides of the clean run, for judging a partial change: after a fault, a team
    // may carry one of these names but not a new one. Duplicates do no harm, as the list is only
    // searched.
    std::vector<std::u16string> knownNames = TeamNames(clean.before);
    for (auto& n : TeamNames(clean.after)) knownNames.push_back(n);

    std::map<std::string, int> seen;
    int runs = 0;
    for (std::size_t index = 0; index < clean.calls.size(); ++index) {
        const std::string& call = clean.calls[index];
        // Counts from 0 for each text separately: the calls A, B, A give the occurrences 0, 0, 1,
        // so the third run fails only the second A. The message below adds 1 for the reader.
        int occurrence = seen[call]++;
        // A lookup by path follows every lookup of CreateFileW itself, whose occurrences cover it.
        if (call.rfind("CreateFileW(", 0) == 0) continue;
        core::FaultProfile fault = FailureOf(call, occurrence);
        // A fresh machine repeats the row from the start. Up to the fault it should make the same
        // calls as the clean run, which is what lets an index and an occurrence from that run
        // point at the same moment in this one.
        Outcome o = RunOnce(row, &fault);
        ++runs;
        std::string where =
            std::string(row.name) + " with " + call + " failing (occurrence " + std::to_string(occurrence + 1) + ")";
        bool absorbed =
            Listed(kAbsorbedEverywhere, call) || Listed(row.absorbed, call) || (call == kApply && effect == before);
        bool succeeded = o.result == kOk || o.result == tvvt::TVVT_REBOOT_REQUIRED;
        std::string teams = CanonicalTeams(o.after);
        // Checked whether or not the operation succeeded: for these calls the exact code is fixed,
        // so a different error is a problem too.
        if (auto code = kCodeOfFailure.find(call); code != kCodeOfFailure.end() && o.result != code->second)
            o.problems +=
                "  - answered " + std::to_string(o.result) + " instead of " + std::to_string(code->second) + "\n";
        if (succeeded) {
            if (!absorbed) o.problems += "  - reported success (" + std::to_string(o.result) + ")\n";
            // An absorbed failure earns no allowance on the outcome: having reported success, the
            // operation must leave the same teams as the run without a fault.
            if (absorbed && teams != effect) o.problems += "  - reported success without the whole change\n";
        } else if (teams != before) {
            // Strictly after the first changing call, because that call failing cannot have made
            // the change. If it is at index 6, a fault at 6 may not leave the new teams with an
            // error, but one at 7 may, provided the effect is complete.
            bool changeMade = index > firstChange && teams == effect;
            bool partial = false;
            if (index >= partialStart) {
                partial = true;
                // Only the names are compared, so for a row that allows partial changes a team
                // with a known name passes whatever its members are. A single unknown name is
                // enough to refuse the state.
                for (auto& n : TeamNames(o.after))
                    partial = partial && std::find(knownNames.begin(), knownNames.end(), n) != knownNames.end();
            }
            bool extra = row.alsoAllowed && row.alsoAllowed(o.after);
            if (!changeMade && !partial && !extra)
                o.problems += "  - failed with " + std::to_string(o.result) + " but changed the teams:\n" + teams;
        }
        // An EXPECT, so the remaining faults are still tried and one test run lists all the calls
        // that are handled wrongly, each with its occurrence.
        EXPECT_TRUE(o.problems.empty()) << where << ":\n" << o.problems;
    }
    // Puts the number of faulted runs in the test report, where a sharp drop shows that a row has
    // stopped recording the calls it used to. Lookups skipped above are not counted.
    RecordProperty("runs", runs);
}

// Makes one test of each row, named after it. googletest accepts only letters, digits and
// underscores here and refuses duplicates, so a new row needs a name of its own that fits both
// rules.
INSTANTIATE_TEST_SUITE_P(Library, FaultSweep, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
