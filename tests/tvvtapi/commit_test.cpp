// What a changing operation reports is what its Apply made of it: a change whose Apply fails is
// not done, one whose Apply asks for a reboot is done. And the reboot answers of the VLAN calls.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>

#include "sim/machine.h"
#include "tests/tvvtapi/library_fixture.h"
#include "tvvtapi/config_file.h"

namespace {

using namespace zvtest;
namespace fs = std::filesystem;

constexpr std::uint32_t kReboot = static_cast<std::uint32_t>(win::NETCFG_S_REBOOT);

std::uint32_t StoredAllow(core::Machine& m) {
    for (auto& key : m.Snapshot().registry)
        for (auto& v : key.values)
            if (v.name == u"8023adOverCNA" && v.data.size() == 4) return v.data[0];
    return 0xFF;
}

class CommitTest : public LibraryTest {
public:
    using LibraryTest::AdapterId;
    using LibraryTest::Create;

    // Team A (Failsafe, #1 and the 10G adapter, tagged VLAN Ten), CNA teams allowed, and a file
    // saved while the machine had team Saved instead.
    void Prepare() {
        BootWith([](core::Profile& p) {
            for (auto& key : p.registry)
                for (auto& v : key.values)
                    if (v.name == u"8023adOverCNA") v.data = {1, 0, 0, 0};
        });
        file_ = fs::temp_directory_path() / ("zv-commit-" + std::to_string(getpid()) + ".zvs");
        fs::remove(file_);
        ASSERT_EQ(Create(u"Saved", tvvt::kTeamFailsafe, {kGigabit2}), tvvt::TVVT_SUCCESS);
        ASSERT_EQ(tvvt::tvvt_save_config(win::Utf8ToUtf16(file_.string()).c_str()), tvvt::TVVT_SUCCESS);
        win::GUID saved = Team(u"Saved").id;
        ASSERT_EQ(tvvt::tvvt_destroy_team(&saved, 1), tvvt::TVVT_SUCCESS);
        ASSERT_EQ(Create(u"A", tvvt::kTeamFailsafe, {kGigabit1, k10G}), tvvt::TVVT_SUCCESS);
        a_ = Team(u"A").id;
        ASSERT_EQ(tvvt::tvvt_add_vlan(&a_, 0, 10, u"Ten", 0), tvvt::TVVT_SUCCESS);
        ten_ = Team(u"A").virtuals[1].id;
    }
    void TearDown() override {
        if (!file_.empty()) {
            fs::permissions(file_, fs::perms::owner_all);
            fs::remove(file_);
        }
        LibraryTest::TearDown();
    }
    tvvt::TeamRecord Team(std::u16string_view name) {
        Lists lists = Fetch();
        const tvvt::TeamRecord* t = lists.Team(name);
        EXPECT_NE(t, nullptr) << win::Utf16ToUtf8(name);
        return t ? *t : tvvt::TeamRecord{};
    }
    // Sets the Apply answer of the next context, once the operation has read what it needs.
    void Arm() {
        if (apply_) machine().InjectFault("INetCfg::Apply", *apply_, 1);
        apply_.reset();
    }
    // The configuration the operations change: the teams and the CNA setting.
    std::string Shown() { return TeamsShown() + "\nallow=" + std::to_string(StoredAllow(machine())); }

    fs::path file_;
    win::GUID a_{}, ten_{};
    std::optional<std::uint32_t> apply_;
};

struct ChangingOperation {
    const char* name;
    tvvt::ResultCode applyFailed;  // the operation's own failure code
    std::function<tvvt::ResultCode(CommitTest&)> run;
};

TEST_F(CommitTest, ApplyOutcomesOfEveryChangingOperation) {
    const ChangingOperation operations[] = {
        {"create", tvvt::TVVT_E_CREATE_TEAM,
         [](CommitTest& t) {
             t.Arm();
             return t.Create(u"New", tvvt::kTeamFailsafe, {kGigabit2});
         }},
        {"modify", tvvt::TVVT_E_MODIFY_TEAM,
         [](CommitTest& t) {
             tvvt::TeamModifyParams p{};
             p.type = tvvt::kTeamFailsafe;
             p.teamId = t.a_;
             win::WideCopyToField(p.name, tvvt::kTeamNameUnits, u"Renamed");
             t.Arm();
             return tvvt::tvvt_modify_team(&p);
         }},
        {"add adapter", tvvt::TVVT_E_ADD_REMOVE_ADAPTER,
         [](CommitTest& t) {
             win::GUID g2 = t.AdapterId(kGigabit2);
             t.Arm();
             return tvvt::tvvt_add_adapter(&t.a_, &g2);
         }},
        {"remove adapter", tvvt::TVVT_E_ADD_REMOVE_ADAPTER,
         [](CommitTest& t) {
             win::GUID g10 = t.AdapterId(k10G);
             t.Arm();
             return tvvt::tvvt_remove_adapter(&t.a_, &g10);
         }},
        {"add VLAN", tvvt::TVVT_E_ADD_REMOVE_VIRTUAL,
         [](CommitTest& t) {
             t.Arm();
             return tvvt::tvvt_add_vlan(&t.a_, 0, 20, u"Twenty", 0);
         }},
        {"add VLAN to an adapter", tvvt::TVVT_E_ADD_REMOVE_VIRTUAL,
         [](CommitTest& t) {
             win::GUID g2 = t.AdapterId(kGigabit2);
             t.Arm();
             return tvvt::tvvt_add_vlan(&g2, 1, 30, nullptr, 0);
         }},
        {"modify VLAN", tvvt::TVVT_E_ADD_REMOVE_VIRTUAL,
         [](CommitTest& t) {
             t.Arm();
             return tvvt::tvvt_modify_vlan(&t.a_, &t.ten_, u"Eleven", 1, 11);
         }},
        {"remove VLAN", tvvt::TVVT_E_ADD_REMOVE_VIRTUAL,
         [](CommitTest& t) {
             t.Arm();
             return tvvt::tvvt_remove_virtual(&t.a_, &t.ten_);
         }},
        {"reload", tvvt::TVVT_E_ENABLE_DISABLE_TEAM,
         [](CommitTest& t) {
             t.Arm();
             return tvvt::tvvt_reload_team(&t.a_);
         }},
        {"delete", tvvt::TVVT_E_DELETE_TEAM,
         [](CommitTest& t) {
             t.Arm();
             return tvvt::tvvt_destroy_team(&t.a_, 1);
         }},
        {"restore", tvvt::TVVT_E_RESTORE_CONFIG,
         [](CommitTest& t) {
             t.Arm();
             return tvvt::tvvt_restore_config(win::Utf8ToUtf16(t.file_.string()).c_str());
         }},
        {"properties", tvvt::TVVT_E_MODIFY_TEAM_PROPERTIES,
         [](CommitTest& t) {
             tvvt::TeamRecord team = t.Team(u"A");
             tvvt::PropertyValues values = team.properties;
             for (std::uint32_t i = 0; i < values.count; ++i)
                 if (values.values[i].id == 5) values.values[i].value = 4088;
             t.Arm();
             return tvvt::tvvt_set_team_properties(&team, &values);
         }},
        {"custom settings", tvvt::TVVT_E_CUSTOM_SETTINGS,
         [](CommitTest& t) {
             tvvt::CustomSettings s{60, 0};
             t.Arm();
             return tvvt::tvvt_set_custom_settings(&s);
         }},
    };
    for (const auto& op : operations) {
        SCOPED_TRACE(op.name);
        // The change as it is when all goes well.
        Prepare();
        std::string before = Shown();
        ASSERT_EQ(op.run(*this), tvvt::TVVT_SUCCESS);
        std::string changed = Shown();
        if (std::string(op.name) != "reload") {
            EXPECT_NE(changed, before) << "the operation changes nothing";
        }

        // Apply fails: the operation's own code, and nothing changed.
        Prepare();
        apply_ = 0x80004005u;
        win::DebugOutputCapture log;
        EXPECT_EQ(op.run(*this), op.applyFailed);
        EXPECT_NE(log.Joined().find("INetCfg::Apply failed: hr = 0x80004005\n"), std::string::npos);
        EXPECT_EQ(Shown(), before);

        // Apply asks for a reboot: done, and said so.
        Prepare();
        apply_ = kReboot;
        EXPECT_EQ(op.run(*this), tvvt::TVVT_REBOOT_REQUIRED);
        EXPECT_EQ(Shown(), changed);
    }
}

TEST_F(CommitTest, AReadingOperationLosesNothingWhenApplyFails) {
    machine().InjectFault("INetCfg::Apply", 0x80004005u);
    Lists lists = Fetch();
    EXPECT_EQ(lists.result, tvvt::TVVT_SUCCESS);
    auto table = std::make_unique<tvvt::PropertyTable>();
    EXPECT_EQ(tvvt::tvvt_get_property_table(table.get()), tvvt::TVVT_SUCCESS);
}

// Whatever runs out of memory inside an operation, the operation answers 50001 and its context is
// closed (the write lock given back): nothing is thrown past an open context.
TEST_F(CommitTest, AnAllocationThatThrowsIsAFailedAllocationWithTheContextClosed) {
    tvvt::ResultCode r = tvvt::RunChange(tvvt::TVVT_E_CREATE_TEAM,
                                         [](tvvt::TeamingContext&) -> tvvt::ResultCode { throw std::bad_alloc(); });
    EXPECT_EQ(r, tvvt::TVVT_E_ALLOC_FAILED);
    EXPECT_FALSE(machine().WriteLock().held);
    r = tvvt::RunInContext(false, [](tvvt::TeamingContext&) -> tvvt::ResultCode { throw std::bad_alloc(); });
    EXPECT_EQ(r, tvvt::TVVT_E_ALLOC_FAILED);
}

// A state directory that cannot take the new state (the disk is full) makes Apply fail: the change
// is reported failed and is not made.
TEST(CommitOnDisk, AFullDiskIsAFailedChange) {
    fs::path dir = fs::temp_directory_path() / ("zv-commit-disk-" + std::to_string(getpid()));
    fs::remove_all(dir);
    {
        auto machine = sim::Open(dir.string());
        machine->Install();
        ComScope com;
        auto p = std::make_unique<tvvt::TeamCreateParams>();
        win::WideCopyToField(p->name, tvvt::kTeamNameUnits, u"Keep");
        p->type = tvvt::kTeamFailsafe;
        p->members[0] = machine->Snapshot().adapters[0].id;
        p->memberCount = 1;
        ASSERT_EQ(tvvt::tvvt_create_team(p.get()), tvvt::TVVT_SUCCESS);
        win::GUID keep = machine->Snapshot().teams.at(0).id;

        // No file may grow past a few bytes: the state file cannot be written.
        struct sigaction ignore {
        }, old{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old);
        rlimit limit{}, saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        limit = saved;
        limit.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &limit);
        tvvt::ResultCode deleted = tvvt::tvvt_destroy_team(&keep, 1);
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &old, nullptr);

        EXPECT_EQ(deleted, tvvt::TVVT_E_DELETE_TEAM);
        auto reread = sim::Open(dir.string());
        ASSERT_EQ(reread->Snapshot().teams.size(), 1u);
        EXPECT_EQ(reread->Snapshot().teams[0].name, u"Keep");
    }
    fs::remove_all(dir);
}

// --- VLAN calls answered with a reboot: the change is made, and the result says a reboot is due.

TEST_F(CommitTest, VlanRebootAnswers) {
    struct Case {
        const char* name;
        const char* call;  // the call that answers NETCFG_S_REBOOT
        std::function<tvvt::ResultCode(CommitTest&)> run;
        std::function<bool(CommitTest&)> done;
    } cases[] = {
        {"add to a team", "NotifyObject::ZvUiAddVirtual",
         [](CommitTest& t) { return tvvt::tvvt_add_vlan(&t.a_, 0, 20, u"Twenty", 0); },
         [](CommitTest& t) { return t.Team(u"A").virtualCount == 3; }},
        {"add to an adapter", "NotifyObject::ZvUiAddVirtual",
         [](CommitTest& t) {
             win::GUID g2 = t.AdapterId(kGigabit2);
             return tvvt::tvvt_add_vlan(&g2, 1, 30, nullptr, 0);
         },
         [](CommitTest& t) {
             tvvt::TeamRecord hidden = t.Team(kGigabit2);
             return hidden.type == tvvt::kTeamVlan && hidden.virtualCount == 1 && hidden.virtuals[0].vlanId == 30;
         }},
        {"the hidden team's creation", "NotifyObject::ZvUiCreateTeam",
         [](CommitTest& t) {
             win::GUID g2 = t.AdapterId(kGigabit2);
             return tvvt::tvvt_add_vlan(&g2, 1, 30, nullptr, 0);
         },
         [](CommitTest& t) {
             tvvt::TeamRecord hidden = t.Team(kGigabit2);
             return hidden.virtualCount == 1 && hidden.virtuals[0].vlanId == 30;
         }},
        {"modify", "NotifyObject::ZvUiModifyVirtual",
         [](CommitTest& t) { return tvvt::tvvt_modify_vlan(&t.a_, &t.ten_, u"Eleven", 1, 11); },
         [](CommitTest& t) { return t.Team(u"A").virtuals[1].vlanId == 11; }},
        {"remove", "NotifyObject::ZvUiRemoveVirtuals",
         [](CommitTest& t) { return tvvt::tvvt_remove_virtual(&t.a_, &t.ten_); },
         [](CommitTest& t) { return t.Team(u"A").virtualCount == 1; }},
        {"restore", "NotifyObject::ZvUiAddVirtual",
         [](CommitTest& t) {
             // A file whose team has a tagged VLAN: adding it answers with a reboot.
             return tvvt::tvvt_restore_config(win::Utf8ToUtf16(t.file_.string() + ".vlan").c_str());
         },
         [](CommitTest& t) { return t.Team(u"A").virtualCount == 2 && t.Team(u"A").virtuals[1].vlanId == 10; }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        std::string vlanFile = file_.string() + ".vlan";
        fs::remove(vlanFile);
        ASSERT_EQ(tvvt::tvvt_save_config(win::Utf8ToUtf16(vlanFile).c_str()), tvvt::TVVT_SUCCESS);
        machine().InjectFault(c.call, kReboot, 1);
        EXPECT_EQ(c.run(*this), tvvt::TVVT_REBOOT_REQUIRED);
        EXPECT_TRUE(c.done(*this));
        fs::permissions(vlanFile, fs::perms::owner_all);
        fs::remove(vlanFile);
    }
}

// Names longer than a record holds are compared as they will be stored.
TEST_F(CommitTest, VlanNamesAreComparedAsStored) {
    Prepare();
    std::u16string stored(tvvt::kVirtualNameUnits - 1, u'n');
    std::u16string longer = stored + u"first";
    ASSERT_EQ(tvvt::tvvt_add_vlan(&a_, 0, 20, longer.c_str(), 0), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(std::u16string(Team(u"A").virtuals[2].name), stored);
    std::u16string other = stored + u"second";
    EXPECT_EQ(tvvt::tvvt_add_vlan(&a_, 0, 21, other.c_str(), 0), tvvt::TVVT_E_VLAN_NAME_EXISTS);
    EXPECT_EQ(tvvt::tvvt_modify_vlan(&a_, &ten_, other.c_str(), 1, 10), tvvt::TVVT_E_VLAN_NAME_EXISTS);
    EXPECT_EQ(Team(u"A").virtualCount, 3u);
}

// A reload hands over the team's member list, with the words of each member's connection: a
// connected member is enabled, a disconnected one disabled, one without a connection keeps the
// words the service reported.
TEST_F(CommitTest, ReloadSendsTheMemberListWithItsWords) {
    BootWith([](core::Profile& p) {
        for (auto& a : p.adapters) {
            if (a.name == kGigabit2) a.hasConnection = false;
            if (a.name == kGigabit3Unplugged) a.connectionStatus = 0;  // NCS_DISCONNECTED
        }
    });
    ASSERT_EQ(Create(u"R", tvvt::kTeamFailsafe, {kGigabit1, kGigabit3Unplugged, kGigabit2}), tvvt::TVVT_SUCCESS);
    tvvt::TeamRecord team = Team(u"R");
    const tvvt::AdapterRecord& reported = team.members[2];
    ASSERT_EQ(tvvt::tvvt_reload_team(&team.id), tvvt::TVVT_SUCCESS);
    auto received = machine().ReceivedReloads();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].call, "Begin");
    EXPECT_EQ(received[1].call, "End");
    for (auto& r : received) {
        ASSERT_EQ(r.members.size(), 3u);
        EXPECT_EQ(r.members[0], (core::ReloadedMember{AdapterId(kGigabit1), 1, 0, 0}));
        EXPECT_EQ(r.members[1], (core::ReloadedMember{AdapterId(kGigabit3Unplugged), 0, 1, 1}));
        EXPECT_EQ(r.members[2],
                  (core::ReloadedMember{reported.id, reported.enabled, reported.disabled, reported.disabled2}));
    }
}

}  // namespace
