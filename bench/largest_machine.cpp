/*
 * Builds an in-memory machine from copies of the default profile's first adapter, installs it,
 * then makes teams and VLANs on it through the library's own calls, throwing if one of them cannot
 * be made.
 */
#include "bench/largest_machine.h"

#include <stdexcept>
#include <string>

#include "platform/com.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "tvvtapi/tvvtapi.h"

namespace zvbench {

std::unique_ptr<core::Machine> LargestMachine(int teams) {
    core::Profile profile = sim::DefaultProfile();
    core::AdapterProfile model = profile.adapters.front();
    profile.adapters.clear();
    for (int i = 0; i < kAdapters; ++i) {
        core::AdapterProfile a = model;
        // The index goes into the id, name, location and last MAC byte, so the copies differ; 0 to
        // 63 fits the single bytes.
        a.id = win::GUID{0x7E5B0000u + i, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(i)}};
        a.name = win::Utf8ToUtf16("Trevik Gigabit Server Adapter #" + std::to_string(i + 1));
        a.location = win::Utf8ToUtf16("PCI bus " + std::to_string(10 + i) + ", device 0, function 0");
        a.permanentMac[5] = static_cast<std::uint8_t>(i);
        profile.adapters.push_back(a);
    }
    auto machine = sim::InMemory(profile);
    // Installed before the library calls below, which take no machine argument.
    machine->Install();
    for (int t = 0; t < teams; ++t) {
        auto params = std::make_unique<tvvt::TeamCreateParams>();
        win::WideCopyToField(params->name, tvvt::kTeamNameUnits, win::Utf8ToUtf16("Team " + std::to_string(t + 1)));
        params->type = tvvt::kTeamFailsafe;
        // Team t takes adapters t * 4 to t * 4 + 3, so t = 15 ends at 63, and more than 16 teams
        // would index past the profile.
        for (int m = 0; m < kMembersPerTeam; ++m)
            params->members[params->memberCount++] = profile.adapters[t * 4 + m].id;
        if (tvvt::tvvt_create_team(params.get()) != tvvt::TVVT_SUCCESS) throw std::runtime_error("team not created");
    }
    // The teams are read back because adding a VLAN needs each team's id.
    auto list = std::make_unique<tvvt::TeamsList>();
    auto adapters = std::make_unique<tvvt::AdaptersList>();
    tvvt::tvvt_get_teams_and_adapters(list.get(), adapters.get());
    for (std::uint32_t t = 0; t < list->count; ++t) {
        // Runs from 1 to 63, as the untagged VLAN is already one of the 64.
        for (std::uint32_t v = 1; v < kVlansPerTeam; ++v) {
            if (tvvt::tvvt_add_vlan(&list->teams[t].id, 0, v, nullptr, 0) != tvvt::TVVT_SUCCESS)
                throw std::runtime_error("VLAN not added");
        }
    }
    // Still installed; the caller owns it.
    return machine;
}

}  // namespace zvbench
