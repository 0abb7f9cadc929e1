/*
 * Supplies what the reliability tests share: a machine profile with three known teams, text and
 * name lists for comparing teams, the description of a single injected failure, and a temporary
 * directory that lives as long as its object. The profile is edited as JSON and then converted,
 * and the team comparison goes back through the same JSON form. The functions keep no state
 * between calls; only the directory object owns something on disk.
 */
#include "tests/reliability/reliability_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/types.h"
#include "sim/machine.h"

namespace reltest {

namespace fs = std::filesystem;

core::Profile ConfiguredProfile() {
    nlohmann::json j = nlohmann::json::parse(sim::DefaultProfileText());
    // Indexing creates any missing key, so a misspelt path here adds a new entry instead of
    // failing.
    j["registry"]["HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tolvex\\Parameters"]["values"]["NetConfLockWait"] = 0;
    j["teams"] = nlohmann::json::parse(R"json([
      {"id": "{7E5A7E00-0000-4000-8000-000000000001}", "type": "failsafe", "name": "Alpha", "failback": 1,
       "failbackDelay": 5, "preferredPrimary": "{7E5A0002-F00D-4C0D-8E00-000000000002}",
       "members": ["{7E5A0001-F00D-4C0D-8E00-000000000001}", "{7E5A0002-F00D-4C0D-8E00-000000000002}"],
       "virtuals": [{"id": "{7E5A7E00-0000-4000-8000-000000000101}", "name": "Vlan0", "tagged": false, "vlanId": 0},
                    {"id": "{7E5A7E00-0000-4000-8000-000000000102}", "name": "Ten", "tagged": true, "vlanId": 10}],
       "properties": {"*JumboPacket": 4088}},
      {"id": "{7E5A7E00-0000-4000-8000-000000000002}", "type": "static", "name": "Beta", "distribution": 1,
       "members": ["{7E5A0003-F00D-4C0D-8E00-000000000003}"],
       "virtuals": [{"id": "{7E5A7E00-0000-4000-8000-000000000201}", "name": "Twenty", "tagged": true, "vlanId": 20}]},
      {"id": "{7E5A7E00-0000-4000-8000-000000000003}", "type": "failsafe", "name": "Gamma",
       "members": ["{7E5A0005-F00D-4C0D-8E00-000000000005}"],
       "virtuals": [{"id": "{7E5A7E00-0000-4000-8000-000000000301}", "name": "Vlan0", "tagged": false, "vlanId": 0}]}
    ])json");
    return core::ProfileFromJson(j);
}

// Ids of teams and virtuals are dropped, so recreated teams still compare equal; member ids and
// preferredPrimary stay and must match. Order inside a team's arrays counts too.
std::string CanonicalTeams(const std::vector<core::TeamProfile>& teams) {
    core::Profile p;
    p.teams = teams;
    nlohmann::json list = core::ProfileToJson(p)["teams"];
    for (auto& t : list) {
        t.erase("id");
        if (t.contains("virtuals"))
            for (auto& v : t["virtuals"]) v.erase("id");
    }
    // Order is the service's business; the set of teams is what must match.
    std::vector<std::string> each;
    for (auto& t : list) each.push_back(t.dump());
    // Sorting the dumps keeps duplicates, so two identical teams differ from one.
    std::sort(each.begin(), each.end());
    std::string all;
    for (auto& e : each) all += e + "\n";
    return all;
}

core::FaultProfile FailureOf(const std::string& call, int after) {
    core::FaultProfile f;
    f.call = call;
    f.times = 1;
    f.after = after;
    // A name with "::" anywhere, or starting with CoCreateInstance, fails with an HRESULT;
    // HeapAlloc has neither and gets a Win32 code.
    bool com = call.find("::") != std::string::npos || call.rfind("CoCreateInstance", 0) == 0;
    if (com) {
        f.kind = win::FaultKind::HResult;
        f.code = 0x80004005u;
    } else {
        f.kind = win::FaultKind::Win32;
        f.code = call == "HeapAlloc" ? win::ERROR_NOT_ENOUGH_MEMORY : win::ERROR_ACCESS_DENIED;
    }
    return f;
}

std::vector<std::u16string> TeamNames(const std::vector<core::TeamProfile>& teams) {
    std::vector<std::u16string> names;
    for (auto& t : teams) names.push_back(t.name);
    std::sort(names.begin(), names.end());
    return names;
}

ScratchDir::ScratchDir(const std::string& tag) {
    std::string base = (fs::temp_directory_path() / ("zv-" + tag + "-XXXXXX")).string();
    // mkdtemp overwrites the XXXXXX in place, so base holds the real directory name afterwards.
    if (::mkdtemp(base.data()) == nullptr) std::abort();
    path_ = base;
}

// Each directory regains owner rights before the iterator descends into it, so read-only leftovers
// do not block the removal.
ScratchDir::~ScratchDir() {
    std::error_code ignored;
    for (auto& f : fs::recursive_directory_iterator(path_, ignored))
        fs::permissions(f.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

}  // namespace reltest
