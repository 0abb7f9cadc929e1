// A fresh machine per test, COM on the test thread, and the checks every library call must pass:
// the write lock free and every COM object it made released.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/com.h"
#include "platform/debugout.h"
#include "platform/fileio.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "tests/support/machine_fixture.h"
#include "tvvtapi/tvvtapi.h"

namespace zvtest {

class LibraryTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        objects_ = win::ComLiveObjectCount();
        handles_ = win::OpenHandleCount();
    }
    void TearDown() override {
        EXPECT_FALSE(machine().WriteLock().held) << "the write lock was left taken";
        EXPECT_EQ(win::ComLiveObjectCount(), objects_) << "COM objects were left alive";
        EXPECT_EQ(win::OpenHandleCount(), handles_) << "handles were left open";
        MachineTest::TearDown();
    }

    // The machine with a change to its profile.
    template <class Change>
    void BootWith(Change change) {
        core::Profile p = sim::DefaultProfile();
        change(p);
        Boot(p);
        objects_ = win::ComLiveObjectCount();
    }

    win::GUID AdapterId(std::u16string_view name) {
        for (auto& a : machine().Snapshot().adapters)
            if (a.name == name) return a.id;
        ADD_FAILURE() << "no adapter named " << win::Utf16ToUtf8(name);
        return {};
    }

    struct Lists {
        tvvt::ResultCode result;
        std::unique_ptr<tvvt::TeamsList> teams = std::make_unique<tvvt::TeamsList>();
        std::unique_ptr<tvvt::AdaptersList> adapters = std::make_unique<tvvt::AdaptersList>();
        const tvvt::TeamRecord* Team(std::u16string_view name) const {
            for (std::uint32_t i = 0; i < teams->count; ++i)
                if (std::u16string_view(teams->teams[i].name) == name) return &teams->teams[i];
            return nullptr;
        }
    };
    Lists Fetch() {
        Lists lists;
        lists.result = tvvt::tvvt_get_teams_and_adapters(lists.teams.get(), lists.adapters.get());
        return lists;
    }

    // Create params for a team of the named adapters.
    std::unique_ptr<tvvt::TeamCreateParams> Params(std::u16string_view name, std::uint32_t type,
                                                   std::vector<std::u16string> members) {
        auto p = std::make_unique<tvvt::TeamCreateParams>();
        win::WideCopyToField(p->name, tvvt::kTeamNameUnits, name);
        p->type = type;
        p->distributionType = type == tvvt::kTeamSwitchIndependent ? tvvt::kDistributionAutoSelect : 0;
        for (auto& m : members) p->members[p->memberCount++] = AdapterId(m);
        return p;
    }
    tvvt::ResultCode Create(std::u16string_view name, std::uint32_t type, std::vector<std::u16string> members) {
        return tvvt::tvvt_create_team(Params(name, type, std::move(members)).get());
    }

    // The machine's teams as the records read back show them, without the ids the service makes
    // up (team and virtual-adapter ids): equal when two runs left the same configuration.
    std::string TeamsShown() {
        core::Profile p;
        p.teams = machine().Snapshot().teams;
        nlohmann::json teams = core::ProfileToJson(p)["teams"];
        for (auto& t : teams) {
            t.erase("id");
            if (t.contains("virtuals"))
                for (auto& v : t["virtuals"]) v.erase("id");
        }
        return teams.dump(1);
    }

    ComScope com_;
    long objects_ = 0;
    int handles_ = 0;
};

inline const std::u16string kGigabit1 = u"Trevik Gigabit Server Adapter #1";
inline const std::u16string kGigabit2 = u"Trevik Gigabit Server Adapter #2";
inline const std::u16string kGigabit3Unplugged = u"Trevik Gigabit Server Adapter #3";
inline const std::u16string k10G = u"Trevik 10G Server Adapter";
inline const std::u16string kConverged = u"Trevik Converged Network Adapter";
inline const std::u16string kPartition1 = u"Trevik Converged Adapter Partition 1";
inline const std::u16string kPartition2 = u"Trevik Converged Adapter Partition 2";
inline const std::u16string kDisabled = u"Trevik Gigabit Desktop Adapter";
inline const std::u16string kOtherVendor = u"Oxbend Fast Ethernet Controller";

}  // namespace zvtest
