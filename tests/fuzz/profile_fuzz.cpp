// The machine's profile loader on any text. What it accepts must describe a machine that runs:
// it writes back to JSON that loads again as the same profile, and the library can enumerate it
// and save its configuration.
#include <nlohmann/json.hpp>
#include <string>

#include "core/profile.h"
#include "platform/com.h"
#include "platform/fileio.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "tests/fuzz/fuzz_support.h"
#include "tvvtapi/tvvtapi.h"

namespace {
zvfuzz::World* g_world;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_world = new zvfuzz::World(sim::DefaultProfile());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    core::Profile profile;
    try {
        profile = core::ParseProfile(text);
    } catch (const core::ProfileError&) {
        return 0;  // refused with a message naming the field: what callers expect
    }
    std::string once = core::ProfileToJson(profile).dump();
    core::Profile again;
    try {
        again = core::ParseProfile(once);
    } catch (const core::ProfileError& e) {
        std::fprintf(stderr, "%s\n%s\n", e.what(), once.c_str());
        zvfuzz::Fail("an accepted profile does not load again from its own JSON");
    }
    if (core::ProfileToJson(again).dump() != once) zvfuzz::Fail("an accepted profile changes on the way back");

    // Faults and lock holds would only make the calls below fail as asked.
    profile.faults.clear();
    profile.lockHolds.clear();
    g_world->machine().Reset(profile);
    long objects = win::ComLiveObjectCount();
    int handles = win::OpenHandleCount();
    auto teams = std::make_unique<tvvt::TeamsList>();
    auto adapters = std::make_unique<tvvt::AdaptersList>();
    tvvt::tvvt_get_teams_and_adapters(teams.get(), adapters.get());
    if (teams->count > tvvt::kMaxTeams || adapters->count > tvvt::kMaxAdapters) zvfuzz::Fail("a list past its slots");
    std::u16string path = win::Utf8ToUtf16(g_world->dir() + "/saved.zvs");
    win::SetFileAttributesW(path.c_str(), win::FILE_ATTRIBUTE_NORMAL);
    win::DeleteFileW(path.c_str());
    tvvt::tvvt_save_config(path.c_str());
    g_world->CheckClean(objects, handles);
    return 0;
}
