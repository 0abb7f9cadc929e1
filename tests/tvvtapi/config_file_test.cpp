#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/tvvtapi/library_fixture.h"
#include "tvvtapi/config_file.h"
#include "tvvtapi/save_target.h"

namespace {

using namespace zvtest;
namespace fs = std::filesystem;

std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[16];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned char b : digest) {
        char two[3];
        std::snprintf(two, 3, "%02x", b);
        hex += two;
    }
    return hex;
}

std::u16string U16(const fs::path& p) { return win::Utf8ToUtf16(p.string()); }

class ConfigFileTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        dir_ = fs::temp_directory_path() / ("zv-config-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "tmp");
        // The temporary copies go to a folder of this test's own, where none may be left.
        setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
        tempBefore_ = TempCopies();
    }
    void TearDown() override {
        EXPECT_EQ(TempCopies(), tempBefore_) << "a temporary digest copy was left behind";
        for (auto& f : fs::recursive_directory_iterator(dir_)) fs::permissions(f.path(), fs::perms::owner_all);
        fs::remove_all(dir_);
        unsetenv("TMPDIR");
        LibraryTest::TearDown();
    }
    static int TempCopies() {
        int n = 0;
        for (auto& f : fs::directory_iterator(fs::path(std::getenv("TMPDIR")))) {
            std::string name = f.path().filename().string();
            if (name.rfind("ZVS", 0) == 0 || name.rfind("ZVR", 0) == 0) ++n;
        }
        return n;
    }
    std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Writes bytes as a file, with its digest made right again when asked.
    fs::path Write(std::string bytes, bool redigest, const char* name = "edited.zvs") {
        if (redigest && bytes.size() == sizeof(tvvt::ConfigFileImage)) {
            auto* image = reinterpret_cast<tvvt::ConfigFileImage*>(bytes.data());
            std::memset(image->digest, 0, sizeof image->digest);
            std::string hex = Md5Hex(bytes);
            for (int i = 0; i < 32; ++i) image->digest[i] = static_cast<char16_t>(hex[i]);
        }
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // A configuration worth saving: tagged and untagged VLANs, a property, a static MAC and a primary.
    void Configure() {
        auto p = Params(u"Alpha", tvvt::kTeamFailsafe, {kGigabit1, kGigabit2});
        p->preferredPrimary = AdapterId(kGigabit2);
        p->failbackType = tvvt::kFailbackPreferredPrimary;
        p->failbackDelay = 12;
        win::WideCopyToField(p->staticMac, tvvt::kMacTextUnits, u"02-AA-BB-CC-DD-EE");
        ASSERT_EQ(tvvt::tvvt_create_team(p.get()), tvvt::TVVT_SUCCESS);
        ASSERT_EQ(Create(u"Beta", tvvt::kTeam8023adStatic, {k10G}), tvvt::TVVT_SUCCESS);
        Lists lists = Fetch();
        win::GUID alpha = lists.Team(u"Alpha")->id, beta = lists.Team(u"Beta")->id;
        ASSERT_EQ(tvvt::tvvt_add_vlan(&alpha, 0, 10, u"Ten", 0), tvvt::TVVT_SUCCESS);
        // Beta keeps only tagged VLANs: its untagged one goes.
        ASSERT_EQ(tvvt::tvvt_add_vlan(&beta, 0, 20, u"Twenty", 0), tvvt::TVVT_SUCCESS);
        lists = Fetch();
        const tvvt::TeamRecord* b = lists.Team(u"Beta");
        for (std::uint32_t i = 0; i < b->virtualCount; ++i) {
            if (b->virtuals[i].tagged != 1) {
                ASSERT_EQ(tvvt::tvvt_remove_virtual(&beta, &b->virtuals[i].id), tvvt::TVVT_SUCCESS);
            }
        }
        auto values = std::make_unique<tvvt::PropertyValues>();
        ASSERT_EQ(tvvt::tvvt_get_team_properties(lists.Team(u"Alpha"), values.get(), nullptr), tvvt::TVVT_SUCCESS);
        for (std::uint32_t i = 0; i < values->count; ++i)
            if (values->values[i].id == 5) values->values[i].value = 4088;
        ASSERT_EQ(tvvt::tvvt_set_team_properties(lists.Team(u"Alpha"), values.get()), tvvt::TVVT_SUCCESS);
    }
    fs::path dir_;
    int tempBefore_ = 0;
};

TEST_F(ConfigFileTest, SavedFileByteByByte) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    std::string bytes = Read(file);
    ASSERT_EQ(bytes.size(), 1005520u);
    auto* image = reinterpret_cast<const tvvt::ConfigFileImage*>(bytes.data());
    EXPECT_EQ(image->headerLength, 64u);
    EXPECT_EQ(std::memcmp(image->signature, tvvt::kConfigSignature, 64), 0);
    EXPECT_EQ(image->bodyLength, 1005380u);
    EXPECT_EQ(image->teams.count, 2u);
    EXPECT_EQ(image->padding, 0u);
    EXPECT_EQ(image->digest[32], 0);
    std::string zeroed = bytes;
    std::memset(zeroed.data() + 1005452, 0, 66);
    std::string stored;
    for (int i = 0; i < 32; ++i) stored.push_back(static_cast<char>(image->digest[i]));
    EXPECT_EQ(stored, Md5Hex(zeroed));
    // The list as the service reported it.
    Lists lists = Fetch();
    EXPECT_EQ(std::memcmp(&image->teams, lists.teams.get(), 4 + 2 * sizeof(tvvt::TeamRecord)), 0);
    EXPECT_TRUE((fs::status(file).permissions() & fs::perms::owner_write) == fs::perms::none);
    // Saved read-only: a second save to the same path fails and keeps the file.
    EXPECT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_E_FILE_OPERATION);
    EXPECT_EQ(Read(file), bytes);
}

TEST_F(ConfigFileTest, AFailedSaveLeavesNoEmptyFileAndKeepsAnOldOne) {
    fs::path fresh = dir_ / "fresh.zvs";
    machine().InjectFault("NotifyObject::ZvUiGetTeamsList", 0x80004005u, 1);
    EXPECT_EQ(tvvt::tvvt_save_config(U16(fresh).c_str()), tvvt::TVVT_E_TEAMS_LIST);
    EXPECT_FALSE(fs::exists(fresh));

    fs::path old = dir_ / "old.zvs";
    std::ofstream(old) << "previous content";
    machine().InjectFault("CryptCreateHash", 0x80090008u, 1);
    EXPECT_EQ(tvvt::tvvt_save_config(U16(old).c_str()), tvvt::TVVT_E_SAVE_CONFIG);
    EXPECT_EQ(Read(old), "previous content");
    EXPECT_EQ(tvvt::tvvt_save_config(U16(dir_ / "no-such-dir" / "x.zvs").c_str()), tvvt::TVVT_E_FILE_OPERATION);

    // The staged file cannot be made (read-only) or cannot be put in place: a failed save, the old
    // file as it was, nothing staged left beside it.
    for (const char* call : {"CreateFileW", "MoveFileExW"}) {
        SCOPED_TRACE(call);
        machine().InjectFault(call, win::ERROR_ACCESS_DENIED, 1);
        tvvt::SaveTargetFault fault = tvvt::SaveTargetFault::None;
        EXPECT_EQ(tvvt::tvvt_save_config(U16(old).c_str(), &fault), tvvt::TVVT_E_FILE_OPERATION);
        EXPECT_EQ(fault, tvvt::SaveTargetFault::NotWritten);
        EXPECT_EQ(Read(old), "previous content");
        std::vector<std::string> names;
        for (auto& f : fs::directory_iterator(dir_))
            if (f.is_regular_file()) names.push_back(f.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"old.zvs"});
    }
    // Saved, it is read-only for everyone the umask lets read.
    ASSERT_EQ(tvvt::tvvt_save_config(U16(old).c_str()), tvvt::TVVT_SUCCESS);
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(old).permissions()), 0444 & ~mask);
}

TEST_F(ConfigFileTest, RestoreOnAFreshMachineRecreatesTheConfiguration) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    Lists before = Fetch();
    Boot(sim::DefaultProfile());
    objects_ = win::ComLiveObjectCount();
    ASSERT_EQ(Create(u"Doomed", tvvt::kTeamFailsafe, {kPartition1}), tvvt::TVVT_SUCCESS);
    ASSERT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    Lists after = Fetch();
    ASSERT_EQ(after.teams->count, 2u);
    EXPECT_EQ(after.Team(u"Doomed"), nullptr);
    for (const char16_t* name : {u"Alpha", u"Beta"}) {
        SCOPED_TRACE(win::Utf16ToUtf8(name));
        const tvvt::TeamRecord* was = before.Team(name);
        const tvvt::TeamRecord* now = after.Team(name);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->type, was->type);
        EXPECT_EQ(now->failbackType, was->failbackType);
        EXPECT_EQ(now->failbackDelay, was->failbackDelay);
        EXPECT_EQ(now->hasStaticMac, was->hasStaticMac);
        EXPECT_EQ(std::memcmp(now->staticMac, was->staticMac, 6), 0);
        EXPECT_EQ(now->hasPreferredPrimary, was->hasPreferredPrimary);
        EXPECT_EQ(now->preferredPrimary.id, was->preferredPrimary.id);
        ASSERT_EQ(now->memberCount, was->memberCount);
        for (std::uint32_t m = 0; m < now->memberCount; ++m) EXPECT_EQ(now->members[m].id, was->members[m].id);
        ASSERT_EQ(now->virtualCount, was->virtualCount);
        for (std::uint32_t v = 0; v < now->virtualCount; ++v) {
            EXPECT_EQ(std::u16string(now->virtuals[v].name), std::u16string(was->virtuals[v].name));
            EXPECT_EQ(now->virtuals[v].vlanId, was->virtuals[v].vlanId);
            EXPECT_EQ(now->virtuals[v].tagged, was->virtuals[v].tagged);
        }
        EXPECT_EQ(std::memcmp(&now->properties, &was->properties, sizeof now->properties), 0);
    }
}

TEST_F(ConfigFileTest, EmptyConfigurationRestoresToNoTeams) {
    fs::path file = dir_ / "empty.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    ASSERT_EQ(Create(u"Doomed", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    EXPECT_TRUE(machine().Snapshot().teams.empty());
}

TEST_F(ConfigFileTest, DamagedFilesChangeNothing) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    const std::string good = Read(file);
    ASSERT_EQ(Create(u"Present", tvvt::kTeamFailsafe, {kPartition1}), tvvt::TVVT_SUCCESS);
    auto teamsBefore = machine().Snapshot().teams.size();
    auto withDigestText = [](std::string b, std::u16string_view text) {
        auto* image = reinterpret_cast<tvvt::ConfigFileImage*>(b.data());
        std::memset(image->digest, 0, sizeof image->digest);
        std::memcpy(image->digest, text.data(), std::min<std::size_t>(text.size(), 33) * 2);
        return b;
    };
    auto upper = [&](std::string b) {
        auto* image = reinterpret_cast<tvvt::ConfigFileImage*>(b.data());
        for (auto& c : image->digest)
            if (c >= u'a' && c <= u'f') c = static_cast<char16_t>(c - 32);
        return b;
    };
    auto edit = [](std::string b, std::size_t at, char value) {
        b[at] = value;
        return b;
    };
    auto count = [](std::string b, std::size_t offset, std::uint32_t value) {
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    constexpr std::size_t kTeams = offsetof(tvvt::ConfigFileImage, teams);
    constexpr std::size_t kTeam0 = kTeams + offsetof(tvvt::TeamsList, teams);
    struct Case {
        const char* name;
        std::string bytes;
        bool redigest;
        tvvt::ResultCode expected;
    } cases[] = {
        {"one_byte_short", good.substr(0, good.size() - 1), false, tvvt::TVVT_E_FILE_CORRUPTED},
        {"one_byte_long", good + '\0', false, tvvt::TVVT_E_FILE_CORRUPTED},
        {"body_byte_changed", edit(good, kTeam0 + 30, 'x'), false, tvvt::TVVT_E_FILE_CORRUPTED},
        {"upper_case_digest", upper(good), false, tvvt::TVVT_E_FILE_CORRUPTED},
        {"digest_without_terminator", withDigestText(good, std::u16string(33, u'a')), false, tvvt::TVVT_E_FILE_CORRUPTED},
        {"signature_changed", edit(good, 4, 124), true, tvvt::TVVT_E_FILE_CORRUPTED},
        {"seventeen_teams", count(good, kTeams, 17), true, tvvt::TVVT_E_FILE_CORRUPTED},
        {"huge_team_count", count(good, kTeams, 0xFFFFFFFF), true, tvvt::TVVT_E_FILE_CORRUPTED},
        {"seventeen_members", count(good, kTeam0 + offsetof(tvvt::TeamRecord, memberCount), 17), true,
         tvvt::TVVT_E_FILE_CORRUPTED},
        {"sixty_five_virtuals", count(good, kTeam0 + offsetof(tvvt::TeamRecord, virtualCount), 65), true,
         tvvt::TVVT_E_FILE_CORRUPTED},
        {"empty_file", "", false, tvvt::TVVT_E_FILE_CORRUPTED},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path bad = Write(c.bytes, c.redigest, c.name);
        EXPECT_EQ(tvvt::tvvt_restore_config(U16(bad).c_str()), c.expected);
        EXPECT_EQ(machine().Snapshot().teams.size(), teamsBefore);
        EXPECT_NE(Fetch().Team(u"Present"), nullptr);
    }
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(dir_ / "missing.zvs").c_str()), tvvt::TVVT_E_FILE_OPERATION);
    // Fields that are not compared may change when the digest is made right.
    fs::path relaxed = Write(count(count(good, 0, 99), 68, 5), true, "relaxed.zvs");
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(relaxed).c_str()), tvvt::TVVT_SUCCESS);
}

TEST_F(ConfigFileTest, MovedAdapterFailsTheMatchBeforeAnythingIsDeleted) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    machine().UpdateAdapter(AdapterId(k10G), [](sim::AdapterProfile& a) { a.location = u"PCI bus 9, device 0, function 0"; });
    auto teams = machine().Snapshot().teams.size();
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), tvvt::TVVT_E_ADAPTER_NOT_IN_TEAM);
    EXPECT_EQ(machine().Snapshot().teams.size(), teams);
}

TEST_F(ConfigFileTest, ReinstalledAdaptersAreMatchedByHardwareIdAndLocation) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    // The adapters come back with new ids, as after a reinstall.
    sim::Profile p = sim::DefaultProfile();
    for (auto& a : p.adapters) a.id.Data2 ^= 0x1111;
    Boot(p);
    objects_ = win::ComLiveObjectCount();
    ASSERT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    Lists lists = Fetch();
    const tvvt::TeamRecord* alpha = lists.Team(u"Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->members[0].id, AdapterId(kGigabit1));
    EXPECT_EQ(alpha->preferredPrimary.id, AdapterId(kGigabit2));
}

TEST_F(ConfigFileTest, RestoreFailingPartWayReportsItsCode) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    // The second creation is refused: the first team stays, the rest is gone.
    machine().AddFault({"NotifyObject::ZvUiCreateTeam", 0x80004005u, win::FaultKind::HResult, 1, 1});
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), tvvt::TVVT_E_CREATE_TEAM);
    auto teams = machine().Snapshot().teams;
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams[0].name, u"Alpha");
}

TEST_F(ConfigFileTest, LacpTeamOverCnaNeedsThePermissionBeforeAnythingIsDeleted) {
    sim::Profile allowed = sim::DefaultProfile();
    for (auto& key : allowed.registry)
        for (auto& v : key.values)
            if (v.name == u"8023adOverCNA") v.data = {1, 0, 0, 0};
    Boot(allowed);
    objects_ = win::ComLiveObjectCount();
    ASSERT_EQ(Create(u"Lacp", tvvt::kTeam8023adDynamic, {kGigabit1, kConverged}), tvvt::TVVT_SUCCESS);
    fs::path file = dir_ / "lacp.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    Boot(sim::DefaultProfile());
    objects_ = win::ComLiveObjectCount();
    ASSERT_EQ(Create(u"Present", tvvt::kTeamFailsafe, {k10G}), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), tvvt::TVVT_E_8023AD_TEAM_EXISTS);
    ASSERT_EQ(machine().Snapshot().teams.size(), 1u);
    EXPECT_EQ(machine().Snapshot().teams[0].name, u"Present");
}

}  // namespace
