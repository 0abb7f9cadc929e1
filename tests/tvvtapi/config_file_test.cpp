/*
 * Tests saving a teaming configuration to a fixed-size file image, checking such an image, and
 * restoring a machine from it, all against a simulated machine. The usual path is to build teams
 * through the library, save them, perhaps edit the file's bytes or boot another machine profile,
 * restore, and compare the teams before and after. Refused restores must leave the present teams
 * as they were, so those tests record the state first, often with an extra team that the file does
 * not hold. The fixture gives each test its own folder and checks at the end that no temporary
 * digest copy stayed behind. Expected digests are computed here through OpenSSL, independently of
 * the library's own hashing.
 */
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "sim/machine.h"
#include "tests/tvvtapi/library_fixture.h"
#include "tvvtapi/config_file.h"
#include "tvvtapi/config_file_check.h"
#include "tvvtapi/file_digest_reader.h"
#include "tvvtapi/save_target.h"

namespace {

using namespace zvtest;
namespace fs = std::filesystem;

// Gives the MD5 of the bytes as 32 lower-case hex digits, the form the digest field holds. Letter
// case matters, because a file whose digest is in upper case is expected to be refused.
std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[16];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned char b : digest) {
        // Two hex digits and the terminator: byte 0x0a becomes "0a", so the leading zero keeps the
        // text at 32 characters.
        char two[3];
        std::snprintf(two, 3, "%02x", b);
        hex += two;
    }
    return hex;
}

// The library takes UTF-16 paths while std::filesystem works in bytes here, so paths pass through
// this on their way into library calls. The result is a temporary: its c_str() lasts until the end
// of the full call expression, which is enough for the calls below.
std::u16string U16(const fs::path& p) {
    return win::Utf8ToUtf16(p.string());
}

// Fixture for the file tests. dir_ holds the files a test writes, dir_/tmp takes the temporary
// copies, and tempBefore_ is the count of copies that TearDown compares against.
class ConfigFileTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // The process id and the test name keep runs side by side apart. A folder left from an
        // earlier process with the same id is removed first, so the listings below start from
        // nothing.
        dir_ = fs::temp_directory_path() / ("zv-config-" + std::to_string(getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "tmp");
        // The temporary copies go to a folder of this test's own, where none may be left.
        setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
        // Must follow setenv, since TempCopies looks in the folder that TMPDIR names.
        tempBefore_ = TempCopies();
    }
    void TearDown() override {
        // Counted while TMPDIR is still set and the folder still exists; after the lines below
        // there would be nothing to count.
        EXPECT_EQ(TempCopies(), tempBefore_) << "a temporary digest copy was left behind";
        // Saved files are read-only, so full owner permissions are put back before the folder is
        // deleted.
        for (auto& f : fs::recursive_directory_iterator(dir_)) fs::permissions(f.path(), fs::perms::owner_all);
        fs::remove_all(dir_);
        unsetenv("TMPDIR");
        LibraryTest::TearDown();
    }
    // Counts the entries of the TMPDIR folder whose names start with ZVS or ZVR. It needs TMPDIR
    // set to an existing folder, as the directory iterator throws otherwise.
    static int TempCopies() {
        int n = 0;
        for (auto& f : fs::directory_iterator(fs::path(std::getenv("TMPDIR")))) {
            std::string name = f.path().filename().string();
            // rfind with position 0 can match at the start alone, so this is a prefix test:
            // "ZVS1.tmp" counts and "aZVS" does not.
            if (name.rfind("ZVS", 0) == 0 || name.rfind("ZVR", 0) == 0) ++n;
        }
        return n;
    }
    // Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
    // comparison with known content also fails when the file is gone.
    std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Writes bytes as a file, with its digest made right again when asked.
    fs::path Write(std::string bytes, bool redigest, const char* name = "edited.zvs") {
        // A digest is remade just for a whole image, as the field's place is unknown in anything
        // shorter or longer; other sizes are written as given, even when redigest is true. The
        // bytes came by value, so the caller's copy keeps its digest.
        if (redigest && bytes.size() == sizeof(tvvt::ConfigFileImage)) {
            auto* image = reinterpret_cast<tvvt::ConfigFileImage*>(bytes.data());
            // The digest is taken over the image with its own 66-byte field zeroed, so the
            // clearing must come before Md5Hex. It also leaves the 33rd unit as the terminator,
            // which the loop below does not write.
            std::memset(image->digest, 0, sizeof image->digest);
            std::string hex = Md5Hex(bytes);
            // Widens each hex digit to one 16-bit unit: 'a' (0x61) is stored as 0x0061.
            for (int i = 0; i < 32; ++i) image->digest[i] = static_cast<char16_t>(hex[i]);
        }
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // The check of an image in memory gives the file check's answer and fault for a whole image.
    void ExpectTheChecksAgree(const fs::path& file) {
        std::string bytes = Read(file);
        // Files of other sizes are passed over without a failure, because the in-memory check
        // takes a whole image and has no length to judge by.
        if (bytes.size() != sizeof(tvvt::ConfigFileImage)) return;
        // An image is about 1 MB, so both are kept on the heap rather than the stack.
        auto fromFile = std::make_unique<tvvt::ConfigFileImage>();
        auto inMemory = std::make_unique<tvvt::ConfigFileImage>();
        std::memcpy(inMemory.get(), bytes.data(), bytes.size());
        tvvt::ConfigFileFault fileFault = tvvt::ConfigFileFault::None, memoryFault = tvvt::ConfigFileFault::None;
        EXPECT_EQ(tvvt::tvvt_check_config_image(inMemory.get(), &memoryFault),
                  tvvt::tvvt_read_config_file(U16(file).c_str(), fromFile.get(), &fileFault));
        EXPECT_EQ(memoryFault, fileFault);
    }
    // A configuration worth saving: tagged and untagged VLANs, a property, a static MAC and a primary.
    void Configure() {
        // The delay, failback type, primary and static MAC all differ from what a bare Create call
        // passes, so a field lost on the way through the file shows up in the comparisons after a
        // restore. A failed ASSERT in here leaves this helper, not the test that called it.
        auto p = Params(u"Alpha", tvvt::kTeamFailsafe, {kGigabit1, kGigabit2});
        p->preferredPrimary = AdapterId(kGigabit2);
        p->failbackType = tvvt::kFailbackPreferredPrimary;
        p->failbackDelay = 12;
        win::WideCopyToField(p->staticMac, tvvt::kMacTextUnits, u"02-AA-BB-CC-DD-EE");
        ASSERT_EQ(tvvt::tvvt_create_team(p.get()), tvvt::TVVT_SUCCESS);
        ASSERT_EQ(Create(u"Beta", tvvt::kTeam8023adStatic, {k10G}), tvvt::TVVT_SUCCESS);
        // The ids are read back from the service after creation, and the VLAN calls address the
        // teams by them.
        Lists lists = Fetch();
        win::GUID alpha = lists.Team(u"Alpha")->id, beta = lists.Team(u"Beta")->id;
        ASSERT_EQ(tvvt::tvvt_add_vlan(&alpha, 0, 10, u"Ten", 0), tvvt::TVVT_SUCCESS);
        // Beta keeps only tagged VLANs: its untagged one goes.
        ASSERT_EQ(tvvt::tvvt_add_vlan(&beta, 0, 20, u"Twenty", 0), tvvt::TVVT_SUCCESS);
        // Fetched again because the first list was taken before the VLANs were added. b points
        // into this list, so lists must not be reassigned while the loop runs; removals go to the
        // service and do not shift the entries walked here.
        lists = Fetch();
        const tvvt::TeamRecord* b = lists.Team(u"Beta");
        for (std::uint32_t i = 0; i < b->virtualCount; ++i) {
            if (b->virtuals[i].tagged != 1) {
                ASSERT_EQ(tvvt::tvvt_remove_virtual(&beta, &b->virtuals[i].id), tvvt::TVVT_SUCCESS);
            }
        }
        // The full set of values is read, one is changed, and the full set is written back, so the
        // other properties keep their values. The entry is found by its id, 5, and not by its
        // position.
        auto values = std::make_unique<tvvt::PropertyValues>();
        ASSERT_EQ(tvvt::tvvt_get_team_properties(lists.Team(u"Alpha"), values.get(), nullptr), tvvt::TVVT_SUCCESS);
        for (std::uint32_t i = 0; i < values->count; ++i)
            if (values->values[i].id == 5) values->values[i].value = 4088;
        ASSERT_EQ(tvvt::tvvt_set_team_properties(lists.Team(u"Alpha"), values.get()), tvvt::TVVT_SUCCESS);
    }
    fs::path dir_;
    int tempBefore_ = 0;
};

// Pins the layout to exact numbers, so a change of a field's size or order fails here even if save
// and restore still agree with each other.
TEST_F(ConfigFileTest, SavedFileByteByByte) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    std::string bytes = Read(file);
    // The parts add up: 4 bytes of header length, 64 of signature, 4 of body length, 1005380 of
    // teams, 66 of digest and 2 of padding make 1005520.
    ASSERT_EQ(bytes.size(), 1005520u);
    auto* image = reinterpret_cast<const tvvt::ConfigFileImage*>(bytes.data());
    EXPECT_EQ(image->headerLength, 64u);
    EXPECT_EQ(std::memcmp(image->signature, tvvt::kConfigSignature, 64), 0);
    EXPECT_EQ(image->bodyLength, 1005380u);
    EXPECT_EQ(image->teams.count, 2u);
    EXPECT_EQ(image->padding, 0u);
    EXPECT_EQ(image->digest[32], 0);
    std::string zeroed = bytes;
    // 1005452 is where the digest starts: 72 bytes before the teams plus the 1005380 of the teams.
    // 66 bytes are its 33 units of 16 bits. The numbers are written out instead of taken from the
    // struct, so they check the struct as well.
    std::memset(zeroed.data() + 1005452, 0, 66);
    std::string stored;
    // Narrows the 32 digits back to bytes for the comparison; the terminator in unit 32 was
    // checked above.
    for (int i = 0; i < 32; ++i) stored.push_back(static_cast<char>(image->digest[i]));
    EXPECT_EQ(stored, Md5Hex(zeroed));
    // The list as the service reported it.
    Lists lists = Fetch();
    // Compares the 4-byte count and the two records in use, byte for byte; the unused records
    // after them are left out.
    EXPECT_EQ(std::memcmp(&image->teams, lists.teams.get(), 4 + 2 * sizeof(tvvt::TeamRecord)), 0);
    EXPECT_TRUE((fs::status(file).permissions() & fs::perms::owner_write) == fs::perms::none);
    // Saved read-only: a second save to the same path fails and keeps the file.
    EXPECT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_E_FILE_OPERATION);
    EXPECT_EQ(Read(file), bytes);
}

// Makes the save fail at several stages: fetching the teams, creating the hash, a folder that does
// not exist, and making or placing the staged file. A new path must stay absent and an existing
// file must keep its content.
TEST_F(ConfigFileTest, AFailedSaveLeavesNoEmptyFileAndKeepsAnOldOne) {
    fs::path fresh = dir_ / "fresh.zvs";
    machine().InjectFault("NotifyObject::ZvUiGetTeamsList", 0x80004005u, 1);
    EXPECT_EQ(tvvt::tvvt_save_config(U16(fresh).c_str()), tvvt::TVVT_E_TEAMS_LIST);
    EXPECT_FALSE(fs::exists(fresh));

    fs::path old = dir_ / "old.zvs";
    std::ofstream(old) << "previous content";
    // The hash fails once the teams list could be had, which is why the result differs from the
    // one above. The target exists and is writable here, so a save that truncated it too early
    // would lose "previous content".
    machine().InjectFault("CryptCreateHash", 0x80090008u, 1);
    EXPECT_EQ(tvvt::tvvt_save_config(U16(old).c_str()), tvvt::TVVT_E_SAVE_CONFIG);
    EXPECT_EQ(Read(old), "previous content");
    EXPECT_EQ(tvvt::tvvt_save_config(U16(dir_ / "no-such-dir" / "x.zvs").c_str()), tvvt::TVVT_E_FILE_OPERATION);

    // The staged file cannot be made (read-only) or cannot be put in place: a failed save, the old
    // file as it was, nothing staged left beside it.
    for (const char* call : {"CreateFileW", "MoveFileExW"}) {
        SCOPED_TRACE(call);
        machine().InjectFault(call, win::ERROR_ACCESS_DENIED, 1);
        // Starts at None, so the NotWritten expected below can come from this call alone and not
        // from the round before.
        tvvt::SaveTargetFault fault = tvvt::SaveTargetFault::None;
        EXPECT_EQ(tvvt::tvvt_save_config(U16(old).c_str(), &fault), tvvt::TVVT_E_FILE_OPERATION);
        EXPECT_EQ(fault, tvvt::SaveTargetFault::NotWritten);
        EXPECT_EQ(Read(old), "previous content");
        // Lists the regular files, which leaves out the tmp folder. Exactly one name may remain,
        // so a staged file under whatever name would fail the comparison, as would a leftover
        // fresh.zvs.
        std::vector<std::string> names;
        for (auto& f : fs::directory_iterator(dir_))
            if (f.is_regular_file()) names.push_back(f.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"old.zvs"});
    }
    // Saved, it is read-only for everyone the umask lets read.
    ASSERT_EQ(tvvt::tvvt_save_config(U16(old).c_str()), tvvt::TVVT_SUCCESS);
    // umask can be read only by setting it, so it is set to 0 and put straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this expects 0444; with 077 it expects 0400.
    EXPECT_EQ(static_cast<mode_t>(fs::status(old).permissions()), 0444 & ~mask);
}

// Restores onto a machine that has lost the teams and holds another one, then compares the file's
// teams field by field. Team and VLAN ids are not compared.
TEST_F(ConfigFileTest, RestoreOnAFreshMachineRecreatesTheConfiguration) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    Lists before = Fetch();
    Boot(sim::DefaultProfile());
    // Taken again after each direct Boot in these tests, so the fixture's object count belongs to
    // the machine now running.
    objects_ = win::ComLiveObjectCount();
    // Uses an adapter that the file does not mention, so nothing but the rule that a restore
    // replaces the whole configuration makes this team go.
    ASSERT_EQ(Create(u"Doomed", tvvt::kTeamFailsafe, {kPartition1}), tvvt::TVVT_SUCCESS);
    ASSERT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    Lists after = Fetch();
    ASSERT_EQ(after.teams->count, 2u);
    EXPECT_EQ(after.Team(u"Doomed"), nullptr);
    for (const char16_t* name : {u"Alpha", u"Beta"}) {
        SCOPED_TRACE(win::Utf16ToUtf8(name));
        // was points into the list fetched before the reboot; that copy is still held by this
        // test, so it can be read after the machine has been replaced.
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
        // The counts are asserted, not just expected, because they bound the loops that index both
        // records. Members must also come back in the same order.
        ASSERT_EQ(now->memberCount, was->memberCount);
        for (std::uint32_t m = 0; m < now->memberCount; ++m) EXPECT_EQ(now->members[m].id, was->members[m].id);
        ASSERT_EQ(now->virtualCount, was->virtualCount);
        for (std::uint32_t v = 0; v < now->virtualCount; ++v) {
            // Building strings compares the names up to their terminators and ignores whatever
            // lies behind them in the fixed arrays.
            EXPECT_EQ(std::u16string(now->virtuals[v].name), std::u16string(was->virtuals[v].name));
            EXPECT_EQ(now->virtuals[v].vlanId, was->virtuals[v].vlanId);
            EXPECT_EQ(now->virtuals[v].tagged, was->virtuals[v].tagged);
        }
        // Compares the whole property block, including the value 4088 that Configure set.
        EXPECT_EQ(std::memcmp(&now->properties, &was->properties, sizeof now->properties), 0);
    }
}

// A file with no teams is a valid one: restoring it removes what is there and succeeds, instead of
// being taken for damage.
TEST_F(ConfigFileTest, EmptyConfigurationRestoresToNoTeams) {
    fs::path file = dir_ / "empty.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    ASSERT_EQ(Create(u"Doomed", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    EXPECT_TRUE(machine().Snapshot().teams.empty());
}

// Each damaged file must be refused with the machine unchanged. Present is made after the save and
// so is not in the file; a restore that went ahead by mistake would delete it.
TEST_F(ConfigFileTest, DamagedFilesChangeNothing) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    const std::string good = Read(file);
    ASSERT_EQ(Create(u"Present", tvvt::kTeamFailsafe, {kPartition1}), tvvt::TVVT_SUCCESS);
    auto teamsBefore = machine().Snapshot().teams.size();
    // Puts any text in the digest field, cut to the 33 units it has. Given 33 letters it fills all
    // 66 bytes and leaves no terminator.
    auto withDigestText = [](std::string b, std::u16string_view text) {
        auto* image = reinterpret_cast<tvvt::ConfigFileImage*>(b.data());
        std::memset(image->digest, 0, sizeof image->digest);
        std::memcpy(image->digest, text.data(), std::min<std::size_t>(text.size(), 33) * 2);
        return b;
    };
    // Raises the digest's letters in place: 'a' is 97, less 32 gives 65, 'A'. The digits stay, so
    // the value is the same and the spelling alone is wrong.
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
    // Overwrites four bytes with a 32-bit number at a byte offset; memcpy is used because the
    // string's bytes carry no alignment promise.
    auto count = [](std::string b, std::size_t offset, std::uint32_t value) {
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    // Offsets within the file: the teams block starts with its count at kTeams, and the first
    // record starts at kTeam0. Adding a field's offset in TeamRecord to kTeam0 reaches that field
    // of team 0.
    constexpr std::size_t kTeams = offsetof(tvvt::ConfigFileImage, teams);
    constexpr std::size_t kTeam0 = kTeams + offsetof(tvvt::TeamsList, teams);
    // redigest decides which check is put to work. When false, the length or the digest itself is
    // at fault. When true, the digest is right again, so the signature or a count has to be what
    // refuses the file. The counts go just past what fits, such as 65 virtuals where 64 are
    // accepted, and 0xFFFFFFFF would overflow a size computed from it in 32 bits.
    struct Case {
        const char* name;
        std::string bytes;
        bool redigest;
        tvvt::ResultCode expected;
    } cases[] = {
        {"one_byte_short", good.substr(0, good.size() - 1), false, tvvt::TVVT_E_FILE_CORRUPTED},
        {"body_byte_changed", edit(good, kTeam0 + 30, 'x'), false, tvvt::TVVT_E_FILE_CORRUPTED},
        {"upper_case_digest", upper(good), false, tvvt::TVVT_E_FILE_CORRUPTED},
        {"digest_without_terminator", withDigestText(good, std::u16string(33, u'a')), false,
         tvvt::TVVT_E_FILE_CORRUPTED},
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
        // The case name doubles as the file name, hence the underscores.
        fs::path bad = Write(c.bytes, c.redigest, c.name);
        ExpectTheChecksAgree(bad);
        EXPECT_EQ(tvvt::tvvt_restore_config(U16(bad).c_str()), c.expected);
        EXPECT_EQ(machine().Snapshot().teams.size(), teamsBefore);
        EXPECT_NE(Fetch().Team(u"Present"), nullptr);
    }
    // A file that is not there is reported as a file operation error, apart from the code for one
    // with bad content.
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(dir_ / "missing.zvs").c_str()), tvvt::TVVT_E_FILE_OPERATION);
    // Fields that are not compared may change when the digest is made right.
    fs::path relaxed = Write(count(count(good, 0, 99), 68, 5), true, "relaxed.zvs");
    // Header length became 99 and body length 5, where a saved file has 64 and 1005380, and the
    // restore still succeeds. It comes last because it replaces the teams, Present among them.
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(relaxed).c_str()), tvvt::TVVT_SUCCESS);
}

// The adapter keeps its id and changes its location alone. The restore fails all the same, so a
// matching id does not stand in for a matching location.
TEST_F(ConfigFileTest, MovedAdapterFailsTheMatchBeforeAnythingIsDeleted) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    machine().UpdateAdapter(AdapterId(k10G),
                            [](core::AdapterProfile& a) { a.location = u"PCI bus 9, device 0, function 0"; });
    auto teams = machine().Snapshot().teams.size();
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), tvvt::TVVT_E_ADAPTER_NOT_IN_TEAM);
    EXPECT_EQ(machine().Snapshot().teams.size(), teams);
}

TEST_F(ConfigFileTest, ReinstalledAdaptersAreMatchedByHardwareIdAndLocation) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    // The adapters come back with new ids, as after a reinstall.
    core::Profile p = sim::DefaultProfile();
    // Flipping the same bits in every id changes them all and keeps different ids different.
    // Hardware ids and locations stay, and those are what the match goes by.
    for (auto& a : p.adapters) a.id.Data2 ^= 0x1111;
    Boot(p);
    objects_ = win::ComLiveObjectCount();
    ASSERT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    Lists lists = Fetch();
    const tvvt::TeamRecord* alpha = lists.Team(u"Alpha");
    ASSERT_NE(alpha, nullptr);
    // AdapterId looks the adapter up on the machine now running, so these are the new ids. The
    // file holds the old ones, which means the restore had to translate the members and the
    // primary.
    EXPECT_EQ(alpha->members[0].id, AdapterId(kGigabit1));
    EXPECT_EQ(alpha->preferredPrimary.id, AdapterId(kGigabit2));
}

// Breaks the restore at different steps after it has begun to change things, and expects the
// earlier teams to be rebuilt each time. The file holds Alpha and Beta, while the machine is
// brought to Beta and Present, so there are two teams to delete and two to create.
TEST_F(ConfigFileTest, RestoreFailingPartWayPutsTheConfigurationBack) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    // The state as saved, kept for the last check; before, taken further down, is the state each
    // rollback has to reach.
    const std::string saved = TeamsShown();
    ASSERT_EQ(Create(u"Present", tvvt::kTeamFailsafe, {kPartition1}), tvvt::TVVT_SUCCESS);
    Lists lists = Fetch();
    win::GUID alpha = lists.Team(u"Alpha")->id;
    ASSERT_EQ(tvvt::tvvt_destroy_team(&alpha, 1), tvvt::TVVT_SUCCESS);
    const std::string before = TeamsShown();
    // In each fault the last two numbers are how often it strikes and how many matching calls pass
    // first: 1, 1 spares the first deletion and fails the second. Striking once matters, since the
    // rollback makes the same kinds of calls and needs them to work.
    struct Case {
        const char* what;
        core::FaultProfile fault;
        tvvt::ResultCode expected;
    } cases[] = {
        {"the second deletion",
         {"NotifyObject::ZvUiDestroyTeam", 0x80004005u, win::FaultKind::HResult, 1, 1},
         tvvt::TVVT_E_RESTORE_CONFIG},
        {"the second creation",
         {"NotifyObject::ZvUiCreateTeam", 0x80004005u, win::FaultKind::HResult, 1, 1},
         tvvt::TVVT_E_CREATE_TEAM},
        {"a tagged VLAN",
         {"NotifyObject::ZvUiAddVirtual", 0x80004005u, win::FaultKind::HResult, 1, 0},
         tvvt::TVVT_E_ADD_REMOVE_VIRTUAL},
        {"the untagged VLAN's removal",
         {"NotifyObject::ZvUiRemoveVirtuals", 0x80004005u, win::FaultKind::HResult, 1, 0},
         tvvt::TVVT_E_ADD_REMOVE_VIRTUAL},
        {"a teams fetch",
         {"NotifyObject::ZvUiGetTeamsList", 0x80004005u, win::FaultKind::HResult, 1, 4},
         tvvt::TVVT_E_TEAMS_LIST},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        machine().AddFault(c.fault);
        tvvt::ResultCode r = tvvt::tvvt_restore_config(U16(file).c_str());
        // Cleared before the next case, so a fault that was not reached cannot strike there. The
        // cases share one machine, and each starts from what the previous rollback left.
        machine().ClearFaults();
        EXPECT_EQ(r, c.expected);
        EXPECT_EQ(TeamsShown(), before);
    }
    // A rollback that fails too is its own failure, and said so.
    machine().InjectFault("NotifyObject::ZvUiCreateTeam", 0x80004005u);
    // The capture must exist before the restore runs, as the message is looked for in what it
    // collected. The fault set above has no count and lasts until ClearFaults, so it stops the
    // rollback's creations too, and the result is the restore error and not the creation error
    // seen in the cases.
    win::DebugOutputCapture log;
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), tvvt::TVVT_E_RESTORE_CONFIG);
    EXPECT_NE(log.Joined().find("Recreating the previous configuration failed with 50013\n"), std::string::npos);
    machine().ClearFaults();
    // And with nothing failing the file's configuration is there, exactly.
    Boot(sim::DefaultProfile());
    objects_ = win::ComLiveObjectCount();
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(TeamsShown(), saved);
}

// The file is saved on a machine whose registry permits this team and restored on one with the
// default registry. The permission has to be checked before the deletions, or Present would be
// lost to a restore that cannot finish.
TEST_F(ConfigFileTest, LacpTeamOverCnaNeedsThePermissionBeforeAnythingIsDeleted) {
    core::Profile allowed = sim::DefaultProfile();
    // Sets the value to 1, written as the four little-endian bytes of a DWORD. It changes a value
    // that the default profile already has and adds none.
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
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(machine().Snapshot().teams.size(), 1u);
    EXPECT_EQ(machine().Snapshot().teams[0].name, u"Present");
}

}  // namespace

namespace {

using zvtest::k10G;
using zvtest::kGigabit1;
using zvtest::kGigabit2;

// Files that pass the signature and digest (the digest is made right after the edit) but hold a
// team that restore could not create as it stands: each is refused before anything is deleted,
// and verify's check names the same fault.
TEST_F(ConfigFileTest, ForgedFilesAreRefusedBeforeAnythingIsDeleted) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    const std::string good = Read(file);
    ASSERT_EQ(Create(u"Present", tvvt::kTeamFailsafe, {kPartition1}), tvvt::TVVT_SUCCESS);
    const std::string before = TeamsShown();
    using Fault = tvvt::ConfigFileFault;
    using Edit = std::function<void(tvvt::TeamsList&)>;
    // Team 0 is Alpha (Failsafe, #1 and #2, primary #2, static MAC, untagged and tagged VLAN),
    // team 1 Beta (802.3ad static on the 10G adapter, one tagged VLAN).
    struct Case {
        const char* name;
        // Changes the teams inside the raw image before Write makes the digest right, so the
        // digest cannot be the reason for the refusal.
        Edit edit;
        Fault fault;  // None: only restore can tell (the present property table)
    } cases[] = {
        {"type 0", [](tvvt::TeamsList& l) { l.teams[0].type = 0; }, Fault::TeamSettings},
        {"type 6", [](tvvt::TeamsList& l) { l.teams[0].type = 6; }, Fault::TeamSettings},
        {"failsafe failback 3", [](tvvt::TeamsList& l) { l.teams[0].failbackType = 3; }, Fault::TeamSettings},
        {"failsafe delay 300", [](tvvt::TeamsList& l) { l.teams[0].failbackDelay = 300; }, Fault::TeamSettings},
        {"802.3ad distribution 3", [](tvvt::TeamsList& l) { l.teams[1].distributionType = 3; }, Fault::TeamSettings},
        {"LACP mode 2", [](tvvt::TeamsList& l) { l.teams[1].lacpMode = 2; }, Fault::TeamSettings},
        {"load balancing without a mode",
         [](tvvt::TeamsList& l) {
             // Turns Beta into a load-balancing type while its distribution type is 0, so the
             // missing mode is what the check has to find.
             l.teams[1].type = tvvt::kTeamSwitchIndependent;
             l.teams[1].distributionType = 0;
         },
         Fault::TeamSettings},
        {"Vlan team of two",
         [](tvvt::TeamsList& l) {
             // Alpha keeps its two members, which is the fault meant here. Its VLANs are cut down
             // to the tagged one, moved to slot 0, so that they give no other reason for a
             // refusal.
             l.teams[0].type = tvvt::kTeamVlan;
             l.teams[0].virtualCount = 1;
             l.teams[0].virtuals[0] = l.teams[0].virtuals[1];
         },
         Fault::TeamSettings},
        {"unterminated name", [](tvvt::TeamsList& l) { std::fill_n(l.teams[0].name, tvvt::kTeamNameUnits, u'a'); },
         Fault::TeamName},
        {"empty name", [](tvvt::TeamsList& l) { l.teams[0].name[0] = 0; }, Fault::TeamName},
        {"name with a slash", [](tvvt::TeamsList& l) { l.teams[0].name[1] = u'/'; }, Fault::TeamName},
        {"two teams of one name",
         [](tvvt::TeamsList& l) { std::memcpy(l.teams[1].name, l.teams[0].name, sizeof l.teams[0].name); },
         Fault::DuplicateTeamName},
        {"no members", [](tvvt::TeamsList& l) { l.teams[1].memberCount = 0; }, Fault::NoMembers},
        {"a member twice", [](tvvt::TeamsList& l) { l.teams[0].members[1] = l.teams[0].members[0]; },
         Fault::AdapterTwice},
        {"an adapter in two teams", [](tvvt::TeamsList& l) { l.teams[1].members[0] = l.teams[0].members[0]; },
         Fault::AdapterTwice},
        {"multicast MAC", [](tvvt::TeamsList& l) { l.teams[0].staticMac[0] = 0x01; }, Fault::StaticMac},
        {"broadcast MAC", [](tvvt::TeamsList& l) { std::fill_n(l.teams[0].staticMac, 6, 0xFF); }, Fault::StaticMac},
        {"primary not a member", [](tvvt::TeamsList& l) { l.teams[0].preferredPrimary = l.teams[1].members[0]; },
         Fault::PreferredPrimary},
        {"VLAN id 4095", [](tvvt::TeamsList& l) { l.teams[0].virtuals[1].vlanId = 4095; }, Fault::Vlans},
        {"two untagged VLANs", [](tvvt::TeamsList& l) { l.teams[0].virtuals[1].tagged = 0; }, Fault::Vlans},
        {"a VLAN id twice", [](tvvt::TeamsList& l) { l.teams[0].virtuals[1].vlanId = l.teams[0].virtuals[0].vlanId; },
         Fault::Vlans},
        {"a VLAN name twice",
         [](tvvt::TeamsList& l) { std::memcpy(l.teams[0].virtuals[1].name, l.teams[0].virtuals[0].name, 520); },
         Fault::Vlans},
        {"a VLAN without a name", [](tvvt::TeamsList& l) { l.teams[1].virtuals[0].name[0] = 0; }, Fault::Vlans},
        {"a property value out of range",
         [](tvvt::TeamsList& l) {
             // Finds the property by id, since its position is not fixed. The check of the file
             // accepts 100000, and restore then refuses it against the property table of the
             // machine.
             for (std::uint32_t i = 0; i < l.teams[0].properties.count; ++i)
                 if (l.teams[0].properties.values[i].id == 5) l.teams[0].properties.values[i].value = 100000;
         },
         Fault::None},
        {"a property the table has not", [](tvvt::TeamsList& l) { l.teams[0].properties.values[0].id = 3; },
         Fault::None},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a fresh copy of the good file, so edits do not add up.
        std::string bytes = good;
        c.edit(reinterpret_cast<tvvt::ConfigFileImage*>(bytes.data())->teams);
        fs::path bad = Write(bytes, true, "forged.zvs");
        auto image = std::make_unique<tvvt::ConfigFileImage>();
        tvvt::ConfigFileFault fault = tvvt::ConfigFileFault::None;
        // The two edits with no expected fault read successfully, yet the restore below refuses
        // them with the same code as the rest.
        EXPECT_EQ(tvvt::tvvt_read_config_file(U16(bad).c_str(), image.get(), &fault),
                  c.fault == Fault::None ? tvvt::TVVT_SUCCESS : tvvt::TVVT_E_FILE_CORRUPTED);
        EXPECT_EQ(fault, c.fault);
        ExpectTheChecksAgree(bad);
        EXPECT_EQ(tvvt::tvvt_restore_config(U16(bad).c_str()), tvvt::TVVT_E_FILE_CORRUPTED);
        EXPECT_EQ(TeamsShown(), before);
        fs::remove(bad);
    }
}

// The reader's buffer is reused without being cleared: only the bytes read count, over several
// reads and after a longer file.
TEST_F(ConfigFileTest, TheDigestReaderHashesWhatItReads) {
    // One full buffer and 1000 bytes more, so at least two reads are needed. Hashing the whole
    // buffer after the short read would take in stale bytes and give another digest. The empty
    // string covers a file with nothing to read.
    const std::string longer(tvvt::FileDigestReader::kBufferBytes + 1000, '\xAB');
    for (const std::string& bytes : {longer, std::string("abc"), std::string()}) {
        fs::path file = Write(bytes, false, "digested");
        tvvt::FileDigestReader reader;
        ASSERT_TRUE(reader.Open(U16(file).c_str()));
        while (reader.Step()) {
        }
        // Step returning false ends the loop, and Done is asked separately whether the file was
        // read to its end.
        ASSERT_TRUE(reader.Done());
        EXPECT_EQ(win::Utf16ToUtf8(reader.DigestText()), Md5Hex(bytes)) << bytes.size() << " bytes";
    }
}

// A longer file is read as far as an image goes; a shorter one stays refused.
TEST_F(ConfigFileTest, ALongerFileIsRestoredFromItsImage) {
    Configure();
    fs::path file = dir_ / "saved.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    const std::string saved = TeamsShown();
    // The 14 added bytes lie outside the image, so the stored digest still fits and is not remade.
    fs::path longer = Write(Read(file) + "trailing bytes", false, "longer.zvs");
    auto image = std::make_unique<tvvt::ConfigFileImage>();
    bool extra = false;
    // The read succeeds and reports the surplus through its last argument, so the caller can tell
    // such a file from an exact one.
    EXPECT_EQ(tvvt::tvvt_read_config_file(U16(longer).c_str(), image.get(), nullptr, &extra), tvvt::TVVT_SUCCESS);
    EXPECT_TRUE(extra);
    Boot(sim::DefaultProfile());
    objects_ = win::ComLiveObjectCount();
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(longer).c_str()), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(TeamsShown(), saved);
}

// Saved configurations that came back only in part: 64 tagged VLANs and no untagged one (the
// service's untagged adapter took a slot), and an untagged VLAN with a name of its own; and the
// hidden team of a VLAN on an adapter, named after the adapter.
TEST_F(ConfigFileTest, VlansComeBackExactly) {
    ASSERT_EQ(Create(u"Trunk", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_SUCCESS);
    ASSERT_EQ(Create(u"Access", tvvt::kTeamFailsafe, {kGigabit2}), tvvt::TVVT_SUCCESS);
    Lists lists = Fetch();
    win::GUID trunk = lists.Team(u"Trunk")->id, access = lists.Team(u"Access")->id;
    // Creating the team gave it one untagged VLAN, found here in slot 0. It is removed before the
    // loop, so that the 64 tagged ones have all the slots.
    win::GUID untagged = lists.Team(u"Trunk")->virtuals[0].id;
    ASSERT_EQ(tvvt::tvvt_remove_virtual(&trunk, &untagged), tvvt::TVVT_SUCCESS);
    for (std::uint32_t id = 1; id <= 64; ++id)
        ASSERT_EQ(tvvt::tvvt_add_vlan(&trunk, 0, id, nullptr, 0), tvvt::TVVT_SUCCESS);
    win::GUID native = lists.Team(u"Access")->virtuals[0].id;
    ASSERT_EQ(tvvt::tvvt_modify_vlan(&access, &native, u"Native", 0, 0), tvvt::TVVT_SUCCESS);
    // A VLAN on an adapter in no team: its hidden team carries the adapter's name.
    win::GUID unteamed = AdapterId(k10G);
    // The second argument is 1 because the id is an adapter's; the calls above pass 0 with a
    // team's id.
    ASSERT_EQ(tvvt::tvvt_add_vlan(&unteamed, 1, 30, u"Thirty", 0), tvvt::TVVT_SUCCESS);
    fs::path file = dir_ / "vlans.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    // Taken before the reboot. Comparing the whole text covers the 64 VLANs, the renamed untagged
    // one and the hidden team together.
    const std::string saved = TeamsShown();
    Boot(sim::DefaultProfile());
    objects_ = win::ComLiveObjectCount();
    EXPECT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(TeamsShown(), saved);
}

// Each file member is matched to exactly one present adapter (hardware id and location), each
// present adapter claimed once; the preferred primary is matched the same way.
TEST_F(ConfigFileTest, AdapterMatching) {
    auto p = Params(u"Alpha", tvvt::kTeamFailsafe, {kGigabit1, kGigabit2});
    p->preferredPrimary = AdapterId(kGigabit2);
    p->failbackType = tvvt::kFailbackPreferredPrimary;
    ASSERT_EQ(tvvt::tvvt_create_team(p.get()), tvvt::TVVT_SUCCESS);
    fs::path file = dir_ / "alpha.zvs";
    ASSERT_EQ(tvvt::tvvt_save_config(U16(file).c_str()), tvvt::TVVT_SUCCESS);
    const std::string saved = TeamsShown();
    // Ids on the default machine, by which the cases below pick an adapter out of the profile
    // before it boots.
    const win::GUID g1 = AdapterId(kGigabit1), g2 = AdapterId(kGigabit2);
    struct Case {
        const char* name;
        std::function<void(core::Profile&)> machine;
        tvvt::ResultCode expected;
    } cases[] = {
        {"each member one adapter", [](core::Profile&) {}, tvvt::TVVT_SUCCESS},
        {"the primary reinstalled under another name keeps its role",
         [&](core::Profile& m) {
             for (auto& a : m.adapters) {
                 // The id is compared before the next statement changes it; in the other order g2
                 // would match nothing and the adapter would keep its name.
                 if (a.id == g2) a.name = u"Renamed Uplink";
                 a.id.Data2 ^= 0x1111;
             }
         },
         tvvt::TVVT_SUCCESS},
        {"reinstalled with new ids",
         [](core::Profile& m) {
             for (auto& a : m.adapters) a.id.Data2 ^= 0x1111;
         },
         tvvt::TVVT_SUCCESS},
        {"a member matching none",
         [&](core::Profile& m) {
             for (auto& a : m.adapters)
                 if (a.id == g1) a.location = u"PCI bus 9, device 0, function 0";
         },
         tvvt::TVVT_E_ADAPTER_NOT_IN_TEAM},
        // Once, two matches of one member made up for none of the other.
        {"one member matching two, the other none",
         [&](core::Profile& m) {
             // The copy of #1 keeps its hardware id and location, while #2 is moved away. Member 1
             // then matches two adapters and member 2 none: two matches for two members, so
             // comparing totals would let it pass.
             core::AdapterProfile twin;
             for (auto& a : m.adapters) {
                 if (a.id == g1) twin = a;
                 if (a.id == g2) a.location = u"PCI bus 9, device 0, function 1";
             }
             // The twin needs its own id, name and MAC to be a separate adapter. It is appended
             // after the loop, because growing the list inside would invalidate the iteration.
             twin.id = win::GUID{0x7E5A00FF, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0xFF}};
             twin.name = u"Twin";
             twin.permanentMac[5] = 0xFF;
             m.adapters.push_back(twin);
         },
         tvvt::TVVT_E_ADAPTER_NOT_IN_TEAM},
        {"a member matching two",
         [&](core::Profile& m) {
             // Here #2 still matches, so the one thing wrong is that #1 has two candidates. The
             // restore must refuse and not pick one of them.
             core::AdapterProfile twin;
             for (auto& a : m.adapters)
                 if (a.id == g1) twin = a;
             twin.id = win::GUID{0x7E5A00FF, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0xFF}};
             twin.name = u"Twin";
             twin.permanentMac[5] = 0xFF;
             m.adapters.push_back(twin);
         },
         tvvt::TVVT_E_ADAPTER_NOT_IN_TEAM},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootWith([&](core::Profile& m) {
            c.machine(m);
            // Something to keep when the file is refused.
            core::TeamProfile keep;
            keep.id = win::GUID{0x7E5A7E00, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x09}};
            keep.name = u"Keep";
            for (auto& a : m.adapters)
                if (a.name == k10G) keep.members = {a.id};
            m.teams.push_back(keep);
        });
        const std::string before = TeamsShown();
        EXPECT_EQ(tvvt::tvvt_restore_config(U16(file).c_str()), c.expected);
        if (c.expected != tvvt::TVVT_SUCCESS) {
            EXPECT_EQ(TeamsShown(), before);
            continue;
        }
        Lists lists = Fetch();
        const tvvt::TeamRecord* alpha = lists.Team(u"Alpha");
        ASSERT_NE(alpha, nullptr);
        ASSERT_EQ(alpha->memberCount, 2u);
        // The default machine lists #1 and #2 first.
        EXPECT_EQ(alpha->members[0].id, machine().Snapshot().adapters[0].id);
        EXPECT_EQ(alpha->members[1].id, machine().Snapshot().adapters[1].id);
        EXPECT_EQ(alpha->hasPreferredPrimary, 1u);
        // The second member holds the role even in the case where its adapter has both a new id
        // and a new name.
        EXPECT_EQ(alpha->preferredPrimary.id, alpha->members[1].id);
        // Keep is gone after a successful restore, which leaves Alpha alone.
        EXPECT_EQ(machine().Snapshot().teams.size(), 1u);
        // The other successful cases boot adapters with changed ids, so the full text is compared
        // with the saved one just for the unchanged machine.
        if (std::string(c.name) == "each member one adapter") {
            EXPECT_EQ(TeamsShown(), saved);
        }
    }
}

}  // namespace
