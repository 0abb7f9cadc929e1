// The stand-ins on the machine: registry, device keys, connections, files, temporary files,
// version blocks, MD5 and the system information, as the library calls them.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/crypto.h"
#include "platform/fileio.h"
#include "platform/module.h"
#include "platform/netcon.h"
#include "platform/registry.h"
#include "platform/setupapi.h"
#include "platform/text.h"
#include "platform/version.h"
#include "sim/machine.h"
#include "tests/sim/sim_helpers.h"
#include "tests/support/machine_fixture.h"

namespace {

// Has no hive in front, because it is passed as a subkey of HKEY_LOCAL_MACHINE.
constexpr char16_t kParameters[] = u"SYSTEM\\CurrentControlSet\\Services\\Tolvex\\Parameters";

class StandInTest : public zvtest::MachineTest {
protected:
    // As a member of the derived fixture it is constructed after the MachineTest base and
    // destroyed before it.
    zvtest::ComScope com_;
};

// --- Registry --------------------------------------------------------------------------------

TEST_F(StandInTest, RegistryChecksRightsTypesAndSizes) {
    // Goes through one value under three conditions: a key opened for query only, a key that may
    // also write, and keys that are missing or were never opened.
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kParameters, 0, win::KEY_QUERY_VALUE, &key),
              win::ERROR_SUCCESS);
    // `size` works both ways: it brings the buffer's capacity in bytes and comes back as the size
    // of the data, so it has to be set again before a query that depends on it.
    win::DWORD type = 0, value = 0, size = 4;
    ASSERT_EQ(
        win::RegQueryValueExW(key, u"NetConfLockWait", nullptr, &type, reinterpret_cast<win::BYTE*>(&value), &size),
        win::ERROR_SUCCESS);
    EXPECT_EQ(type, win::REG_DWORD);
    EXPECT_EQ(value, 60u);
    EXPECT_EQ(win::RegQueryValueExW(key, u"Missing", nullptr, &type, reinterpret_cast<win::BYTE*>(&value), &size),
              win::ERROR_FILE_NOT_FOUND);
    // Writing through a key opened for reading is refused.
    value = 5;
    EXPECT_EQ(win::RegSetValueExW(key, u"NetConfLockWait", 0, win::REG_DWORD, reinterpret_cast<win::BYTE*>(&value), 4),
              win::ERROR_ACCESS_DENIED);
    win::RegCloseKey(key);

    // Rights belong to the handle, so gaining the right to write takes a new open of the same key.
    ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kParameters, 0, win::KEY_READ | win::KEY_SET_VALUE, &key),
              win::ERROR_SUCCESS);
    // Five letters and the terminator make 6 units, or 12 bytes, which is more than the 4-byte
    // buffer used below can take.
    const char16_t text[] = u"sixty";
    ASSERT_EQ(win::RegSetValueExW(key, u"NetConfLockWait", 0, win::REG_SZ, reinterpret_cast<const win::BYTE*>(text),
                                  sizeof text),
              win::ERROR_SUCCESS);
    size = 4;
    // The name is spelled in lower case here to show that value names ignore case. Although the
    // data does not fit, the call still reports the new type and the 12 bytes needed.
    EXPECT_EQ(
        win::RegQueryValueExW(key, u"netconflockwait", nullptr, &type, reinterpret_cast<win::BYTE*>(&value), &size),
        win::ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof text);
    EXPECT_EQ(type, win::REG_SZ);
    // A REG_DWORD must be exactly 4 bytes, so 2 are refused whatever they contain.
    EXPECT_EQ(win::RegSetValueExW(key, u"Short", 0, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(text), 2),
              win::ERROR_INVALID_PARAMETER);
    win::RegCloseKey(key);

    EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, u"SYSTEM\\Nowhere", 0, win::KEY_READ, &key),
              win::ERROR_FILE_NOT_FOUND);
    // The address of a local variable is no key that was ever opened, so it has to be recognised
    // as foreign and not followed.
    EXPECT_EQ(win::RegCloseKey(reinterpret_cast<win::HKEY>(&value)), win::ERROR_INVALID_HANDLE);
    // Both successful opens were closed above, and neither the failed open nor the bad close may
    // change the count.
    EXPECT_EQ(win::OpenRegistryKeyCount(), 0);
}

TEST_F(StandInTest, RegistryKeysMayBeAbsentCreatedOrReadOnly) {
    core::Profile profile = sim::DefaultProfile();
    profile.registry.clear();
    // The entry is a path with its hive, the read-only flag and an empty set of values. After the
    // clear above it is the only key the profile itself asks for.
    profile.registry.push_back({u"HKLM\\SOFTWARE\\Locked", true, {}});
    Boot(profile);
    win::HKEY key = nullptr;
    EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kParameters, 0, win::KEY_QUERY_VALUE, &key),
              win::ERROR_FILE_NOT_FOUND);
    // The service's key exists once its subkey does.
    win::DWORD disposition = 0;
    // The key was just shown to be absent, so the call must report it as created and not as
    // opened. It also has to make the levels above it, which the next open checks.
    ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, kParameters, 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr,
                                   &key, &disposition),
              win::ERROR_SUCCESS);
    EXPECT_EQ(disposition, win::REG_CREATED_NEW_KEY);
    win::RegCloseKey(key);
    EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\Tolvex", 0,
                                 win::KEY_READ, &key),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);

    // The refusal comes when the key is opened with the right to write, before any value is
    // touched. Opening the same key for reading still works.
    EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked", 0, win::KEY_SET_VALUE, &key),
              win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Locked", 0, win::KEY_READ, &key),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);
}

// --- Device installation ---------------------------------------------------------------------

TEST_F(StandInTest, NetworkDevicesHaveDriverKeysWithTheirInstanceIds) {
    core::Profile profile = sim::DefaultProfile();
    // Index 9 is taken out because it lies behind all the devices that are listed. Removing an
    // earlier one would shift the list, and `index` below would no longer match the position in
    // `profile.adapters`.
    profile.adapters[9].present = false;
    Boot(profile);
    win::HDEVINFO set = win::SetupDiGetClassDevsW(&win::GUID_DEVCLASS_NET, nullptr, nullptr, win::DIGCF_PRESENT);
    ASSERT_NE(set, win::INVALID_HANDLE_VALUE);
    // The structure's own size has to be filled in before the call; the other members start at
    // zero.
    win::SP_DEVINFO_DATA data{sizeof(win::SP_DEVINFO_DATA)};
    win::DWORD index = 0;
    for (; win::SetupDiEnumDeviceInfo(set, index, &data); ++index) {
        SCOPED_TRACE(index);
        win::HKEY key = win::SetupDiOpenDevRegKey(set, &data, win::DICS_FLAG_GLOBAL, 0, win::DIREG_DRV, win::KEY_READ);
        // This call reports failure as INVALID_HANDLE_VALUE and not as a null key, hence the cast.
        ASSERT_NE(key, reinterpret_cast<win::HKEY>(win::INVALID_HANDLE_VALUE));
        // A GUID in braces takes 38 units, and the terminator makes 39.
        char16_t text[39] = {};
        win::DWORD type = 0, size = sizeof text;
        ASSERT_EQ(
            win::RegQueryValueExW(key, u"NetCfgInstanceId", nullptr, &type, reinterpret_cast<win::BYTE*>(text), &size),
            win::ERROR_SUCCESS);
        EXPECT_EQ(type, win::REG_SZ);
        EXPECT_EQ(win::GuidFromString(text), profile.adapters[index].id);
        win::RegCloseKey(key);
        win::DWORD flags = 0;
        ASSERT_TRUE(win::SetupDiGetDeviceRegistryPropertyW(set, &data, win::SPDRP_CONFIGFLAGS, &type,
                                                           reinterpret_cast<win::BYTE*>(&flags), 4, nullptr));
        // The flag says disabled while the profile says enabled, so one side is negated. Masking
        // keeps other flag bits out of the comparison.
        EXPECT_EQ((flags & win::CONFIGFLAG_DISABLED) != 0, !profile.adapters[index].enabled);
    }
    // The loop also stops on a real failure, so the error code is what shows that the list simply
    // ended. It has to be read before another call replaces it.
    EXPECT_EQ(win::GetLastError(), win::ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(index, 9u);  // the removed one is not present
    win::SetupDiDestroyDeviceInfoList(set);
}

// --- Network connections ---------------------------------------------------------------------

std::map<win::GUID, win::NETCON_STATUS> Connections() {
    // Collects the status of each listed connection by adapter id. If the connection manager
    // cannot be created the map stays empty, which the callers notice through their size checks.
    std::map<win::GUID, win::NETCON_STATUS> seen;
    win::ComPtr<win::INetConnectionManager> manager;
    if (win::CoCreateInstance(win::CLSID_ConnectionManager, nullptr, win::CLSCTX_ALL, win::IID_INetConnectionManager,
                              manager.PutVoid()) != win::S_OK)
        return seen;
    win::ComPtr<win::IEnumNetConnection> connections;
    manager->EnumConnections(win::NCME_DEFAULT, connections.Put());
    win::INetConnection* connection = nullptr;
    win::ULONG fetched = 0;
    // Next answers something other than S_OK once nothing is left, which ends the loop.
    while (connections->Next(1, &connection, &fetched) == win::S_OK) {
        win::NETCON_PROPERTIES* properties = nullptr;
        if (connection->GetProperties(&properties) == win::S_OK) {
            seen[properties->guidId] = properties->Status;
            // The caller owns the properties, so they are freed here after the id and status have
            // been copied out. The connection itself is a raw pointer and needs its own Release on
            // every pass.
            win::NcFreeNetconPropertiesImpl(properties);
        }
        connection->Release();
    }
    return seen;
}

// Gives each adapter one difference from the healthy first one, so every expected status has a
// single cause. The second half checks that a connection object reads the machine afresh and holds
// no snapshot.
TEST_F(StandInTest, ConnectionStateFollowsTheAdapterAsItIsNow) {
    core::Profile profile = simtest::ProfileWithAdapters(6);
    profile.adapters[1].cable = core::Cable::Unplugged;
    profile.adapters[2].enabled = false;
    profile.adapters[3].present = false;
    profile.adapters[4].connectionStatus = win::NCS_HARDWARE_MALFUNCTION;
    profile.adapters[5].hasConnection = false;
    Boot(profile);
    auto seen = Connections();
    // The size is checked before any lookup, because operator[] on the map would insert an entry
    // for an id that is missing. For the same reason the last adapter is tested with count.
    EXPECT_EQ(seen.size(), 5u);  // no connection object for the last one
    EXPECT_EQ(seen[profile.adapters[0].id], win::NCS_CONNECTED);
    EXPECT_EQ(seen[profile.adapters[1].id], win::NCS_MEDIA_DISCONNECTED);
    EXPECT_EQ(seen[profile.adapters[2].id], win::NCS_HARDWARE_DISABLED);
    EXPECT_EQ(seen[profile.adapters[3].id], win::NCS_HARDWARE_NOT_PRESENT);
    EXPECT_EQ(seen[profile.adapters[4].id], win::NCS_HARDWARE_MALFUNCTION);
    EXPECT_FALSE(seen.count(profile.adapters[5].id));

    // A connection already handed out answers with the adapter's state at the time it is asked.
    win::ComPtr<win::INetConnectionManager> manager;
    ASSERT_EQ(win::CoCreateInstance(win::CLSID_ConnectionManager, nullptr, win::CLSCTX_ALL,
                                    win::IID_INetConnectionManager, manager.PutVoid()),
              win::S_OK);
    win::ComPtr<win::IEnumNetConnection> connections;
    ASSERT_EQ(manager->EnumConnections(win::NCME_DEFAULT, connections.Put()), win::S_OK);
    win::ComPtr<win::INetConnection> first;
    // The first connection listed is taken to be that of adapters[0], the one changed next. The
    // fetched count may be null because just one item is asked for.
    ASSERT_EQ(connections->Next(1, first.Put(), nullptr), win::S_OK);
    // The cable is pulled after the connection was handed out and before its properties are read,
    // which is the order the test depends on.
    machine().UpdateAdapter(profile.adapters[0].id, [](core::AdapterProfile& a) { a.cable = core::Cable::Unplugged; });
    win::NETCON_PROPERTIES* properties = nullptr;
    ASSERT_EQ(first->GetProperties(&properties), win::S_OK);
    EXPECT_EQ(properties->Status, win::NCS_MEDIA_DISCONNECTED);
    win::NcFreeNetconPropertiesImpl(properties);
}

// Covers the four states of a virtual adapter with one team each: a member with link, a member
// without link, only a disabled member, and the virtual adapter itself disabled.
TEST_F(StandInTest, AVirtualAdapterHasAConnectionThatFollowsItsTeam) {
    core::Profile profile = simtest::ProfileWithAdapters(4);
    profile.adapters[2].cable = core::Cable::Unplugged;
    profile.adapters[3].enabled = false;
    // Ids are built from n with a different leading byte for teams and virtual adapters, so team 1
    // gets 0x7E000001 and its virtual adapter 0x7F000001, and none collide.
    auto team = [&](std::uint8_t n, std::vector<win::GUID> members) {
        core::TeamProfile t;
        t.id = win::GUID{0x7E000000u + n, 0, 0, {}};
        t.name = u"Team" + win::Utf8ToUtf16(std::to_string(n));
        t.members = std::move(members);
        core::VirtualProfile v;
        v.id = win::GUID{0x7F000000u + n, 0, 0, {}};
        v.name = u"Vlan0";
        t.virtuals.push_back(v);
        return t;
    };
    profile.teams = {team(1, {profile.adapters[0].id, profile.adapters[1].id}), team(2, {profile.adapters[2].id}),
                     team(3, {profile.adapters[3].id}), team(4, {profile.adapters[1].id})};
    // Team 4 loses its only member and its virtual adapter is disabled as well. It must report
    // disabled, whereas team 3, enabled but without a usable member, reports not present; so the
    // disabled state takes precedence.
    profile.teams[3].members.clear();
    profile.teams[3].virtuals[0].enabled = false;
    Boot(profile);
    auto seen = Connections();
    // Four physical adapters and four virtual ones, each with a connection.
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_EQ(seen[profile.teams[0].virtuals[0].id], win::NCS_CONNECTED);             // a member with link
    EXPECT_EQ(seen[profile.teams[1].virtuals[0].id], win::NCS_MEDIA_DISCONNECTED);    // bound, no link
    EXPECT_EQ(seen[profile.teams[2].virtuals[0].id], win::NCS_HARDWARE_NOT_PRESENT);  // no bound member
    EXPECT_EQ(seen[profile.teams[3].virtuals[0].id], win::NCS_HARDWARE_DISABLED);

    // Listed again after the machine changed: the team's link is the one it has now.
    for (int a : {0, 1})
        machine().UpdateAdapter(profile.adapters[a].id,
                                [](core::AdapterProfile& p) { p.cable = core::Cable::Unplugged; });
    // One linked member is enough to keep a team connected, so both members had to lose their
    // cable before this listing.
    seen = Connections();
    EXPECT_EQ(seen[profile.teams[0].virtuals[0].id], win::NCS_MEDIA_DISCONNECTED);
}

TEST_F(StandInTest, NetshellMayBeMissingOrLackTheFreeRoutine) {
    // Reduces the module's state to one word, so that each of the three machines can be checked
    // with a single comparison. The module is released again before returning.
    auto loads = [] {
        win::HMODULE module = win::LoadLibraryW(u"netshell.dll");
        if (module == nullptr) return std::string("missing");
        bool free = win::GetProcAddress(module, "NcFreeNetconProperties") != nullptr;
        win::FreeLibrary(module);
        return std::string(free ? "complete" : "without the routine");
    };
    EXPECT_EQ(loads(), "complete");
    core::Profile profile = sim::DefaultProfile();
    // The changed profile takes effect only with the following Boot. In this step the module still
    // loads and merely lacks the one export.
    profile.netshellFreeProperties = false;
    Boot(profile);
    EXPECT_EQ(loads(), "without the routine");
    profile.netshell = false;
    Boot(profile);
    EXPECT_EQ(loads(), "missing");
    // This is the error left by the failed LoadLibraryW in the last call of `loads`.
    EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
}

// --- Files -----------------------------------------------------------------------------------

class FileTest : public StandInTest {
protected:
    // Host path of a file in the test's own folder, in the wide form the file calls take. An empty
    // name gives the folder with a trailing slash.
    std::u16string Path(const std::string& name) { return win::Utf8ToUtf16(dir_ / name); }
    win::HANDLE Open(const std::u16string& path, win::DWORD access, win::DWORD share, win::DWORD disposition,
                     win::DWORD attributes = win::FILE_ATTRIBUTE_NORMAL) {
        return win::CreateFileW(path.c_str(), access, share, nullptr, disposition, attributes, nullptr);
    }
    // Handles are counted before the base fixture takes the machine down, so every file test also
    // checks that it closed what it opened.
    void TearDown() override {
        EXPECT_EQ(win::OpenHandleCount(), 0);
        StandInTest::TearDown();
    }
    // Members are destroyed after TearDown has run, so the folder is still there while the handles
    // are being counted.
    simtest::TempDir dir_;
};

// The refusal has to come from the attribute itself, since on the host the mode bits alone do not
// hold back root.
TEST_F(FileTest, ReadOnlyAttributeRefusesWritingWhoeverAsks) {
    std::u16string path = Path("config.zvs");
    win::HANDLE h = Open(path, win::GENERIC_WRITE, 0, win::CREATE_ALWAYS,
                         win::FILE_ATTRIBUTE_READONLY | win::FILE_FLAG_SEQUENTIAL_SCAN);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::DWORD written = 0;
    EXPECT_TRUE(win::WriteFile(h, "image", 5, &written, nullptr));  // the creating handle may write
    EXPECT_EQ(written, 5u);
    win::CloseHandle(h);
    // Exactly the read-only attribute comes back: the sequential-scan flag was only a hint for the
    // open and is not stored with the file.
    EXPECT_EQ(win::GetFileAttributesW(path.c_str()), win::FILE_ATTRIBUTE_READONLY);

    // Asking for write access must fail under each of these, including the two that would
    // otherwise empty the file. The later read proves that the content survived.
    for (win::DWORD disposition : {win::CREATE_ALWAYS, win::OPEN_EXISTING, win::TRUNCATE_EXISTING, win::OPEN_ALWAYS}) {
        SCOPED_TRACE(disposition);
        EXPECT_EQ(Open(path, win::GENERIC_WRITE, 0, disposition), win::INVALID_HANDLE_VALUE);
        EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    }
    EXPECT_FALSE(win::DeleteFileW(path.c_str()));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);

    h = Open(path, win::GENERIC_READ, win::FILE_SHARE_READ, win::OPEN_EXISTING);
    char text[8] = {};
    win::DWORD read = 0;
    EXPECT_TRUE(win::ReadFile(h, text, sizeof text, &read, nullptr));
    // The buffer takes 8 bytes and the file has 5, so the string is built from the count that was
    // read.
    EXPECT_EQ(std::string(text, read), "image");
    win::CloseHandle(h);

    // Deleting failed while the attribute was set, so clearing it is the step that makes the
    // deletion below succeed.
    ASSERT_TRUE(win::SetFileAttributesW(path.c_str(), win::FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(win::DeleteFileW(path.c_str()));
}

// Every row starts from a file that is either absent or 4 bytes long. `sizeAfter` then tells an
// open that empties the file from one that keeps it.
TEST_F(FileTest, DispositionsAndErrors) {
    std::u16string path = Path("file.bin");
    struct Case {
        const char* what;
        bool exists;
        win::DWORD disposition;
        win::DWORD error;      // 0: opens
        win::DWORD lastError;  // on success
        win::DWORD sizeAfter;
    };
    // A successful open can still leave a code behind: taking over an existing file with
    // CREATE_ALWAYS opens it, sets ERROR_ALREADY_EXISTS and leaves size 0. OPEN_ALWAYS sets the
    // same code but keeps the 4 bytes.
    const Case cases[] = {
        {"create new, free", false, win::CREATE_NEW, 0, win::NO_ERROR, 0},
        {"create new, taken", true, win::CREATE_NEW, win::ERROR_FILE_EXISTS, 0, 4},
        {"create always, taken", true, win::CREATE_ALWAYS, 0, win::ERROR_ALREADY_EXISTS, 0},
        {"open existing, missing", false, win::OPEN_EXISTING, win::ERROR_FILE_NOT_FOUND, 0, 0},
        {"open existing, there", true, win::OPEN_EXISTING, 0, win::NO_ERROR, 4},
        {"open always, there", true, win::OPEN_ALWAYS, 0, win::ERROR_ALREADY_EXISTS, 4},
        {"truncate existing", true, win::TRUNCATE_EXISTING, 0, win::NO_ERROR, 0},
        {"truncate, missing", false, win::TRUNCATE_EXISTING, win::ERROR_FILE_NOT_FOUND, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous row left; a file that is already missing is no error here.
        std::filesystem::remove(dir_ / "file.bin");
        // The stream is a temporary, so it is flushed and closed at the end of the statement and
        // the 4 bytes are in place before Open runs.
        if (c.exists) std::ofstream(dir_ / "file.bin") << "data";
        win::HANDLE h = Open(path, win::GENERIC_READ | win::GENERIC_WRITE, 0, c.disposition);
        if (c.error) {
            EXPECT_EQ(h, win::INVALID_HANDLE_VALUE);
            EXPECT_EQ(win::GetLastError(), c.error);
        } else {
            ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
            // The last error is compared on success too, so a plain open has to reset it to
            // NO_ERROR and not leave the previous row's code standing.
            EXPECT_EQ(win::GetLastError(), c.lastError);
            EXPECT_EQ(win::GetFileSize(h, nullptr), c.sizeAfter);
            win::CloseHandle(h);
        }
    }
    // A missing folder on the way is a different error from a missing file, which the table
    // expects as ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(Open(Path("no/such/folder/file"), win::GENERIC_WRITE, 0, win::CREATE_NEW), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    // The path is that of the folder itself, which cannot be opened as a file.
    EXPECT_EQ(Open(win::Utf8ToUtf16(dir_.path()), win::GENERIC_READ, 0, win::OPEN_EXISTING), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
}

// Sharing is checked in both directions: a new open must allow what existing handles do, and
// existing handles must allow what the new one asks for.
TEST_F(FileTest, SharingModesExcludeOtherOpens) {
    std::u16string path = Path("shared.bin");
    win::HANDLE writer = Open(path, win::GENERIC_WRITE, win::FILE_SHARE_READ, win::CREATE_ALWAYS);
    ASSERT_NE(writer, win::INVALID_HANDLE_VALUE);
    // The reader gets in because the writer shares reading and the reader in turn shares writing.
    // If it shared only reading, the open writer would conflict with it.
    win::HANDLE reader =
        Open(path, win::GENERIC_READ, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, win::OPEN_EXISTING);
    EXPECT_NE(reader, win::INVALID_HANDLE_VALUE);
    // This open shares everything, but the first writer did not share writing, so it is refused
    // from the other side.
    EXPECT_EQ(Open(path, win::GENERIC_WRITE, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE, win::OPEN_EXISTING),
              win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(win::DeleteFileW(path.c_str()));
    EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
    win::CloseHandle(reader);
    win::CloseHandle(writer);
    // With a share mode of 0 even a second reader is turned away, although both only read.
    win::HANDLE alone = Open(path, win::GENERIC_READ, 0, win::OPEN_EXISTING);
    EXPECT_EQ(Open(path, win::GENERIC_READ, win::FILE_SHARE_READ, win::OPEN_EXISTING), win::INVALID_HANDLE_VALUE);
    win::CloseHandle(alone);
    // Closing the same handle twice has to be noticed, so a closed handle value must not pass for
    // a live one.
    EXPECT_FALSE(win::CloseHandle(alone));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

TEST_F(FileTest, PointerSizeCopyAndMove) {
    std::u16string path = Path("a.bin");
    win::HANDLE h = Open(path, win::GENERIC_READ | win::GENERIC_WRITE, 0, win::CREATE_NEW);
    win::DWORD n = 0;
    ASSERT_TRUE(win::WriteFile(h, "0123456789", 10, &n, nullptr));
    // Four back from the end of 10 bytes is position 6, where the last four digits begin.
    EXPECT_EQ(win::SetFilePointer(h, -4, nullptr, win::FILE_END), 6u);
    char tail[4];
    ASSERT_TRUE(win::ReadFile(h, tail, 4, &n, nullptr));
    // `tail` has no terminator, so the length is given explicitly.
    EXPECT_EQ(std::string(tail, 4), "6789");
    // The read left the position at 10, so moving back 20 would reach -10, before the start of the
    // file.
    EXPECT_EQ(win::SetFilePointer(h, -20, nullptr, win::FILE_CURRENT), win::INVALID_SET_FILE_POINTER);
    EXPECT_EQ(win::GetLastError(), win::ERROR_NEGATIVE_SEEK);
    win::CloseHandle(h);

    std::u16string copy = Path("b.bin");
    // The last argument forbids overwriting: the first copy succeeds and the identical second one
    // fails, because the target now exists.
    EXPECT_TRUE(win::CopyFileW(path.c_str(), copy.c_str(), win::TRUE));
    EXPECT_FALSE(win::CopyFileW(path.c_str(), copy.c_str(), win::TRUE));
    EXPECT_EQ(win::GetLastError(), win::ERROR_FILE_EXISTS);
    // Without the replace flag a move onto an existing file is refused. It reports
    // ERROR_ALREADY_EXISTS, where the copy above reported ERROR_FILE_EXISTS.
    EXPECT_FALSE(win::MoveFileExW(path.c_str(), copy.c_str(), 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(win::MoveFileExW(path.c_str(), copy.c_str(), win::MOVEFILE_REPLACE_EXISTING));
    // After the move the source name must be gone and the target must hold the 10 bytes.
    EXPECT_EQ(win::GetFileAttributesW(path.c_str()), win::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "b.bin"), 10u);
}

TEST_F(FileTest, DrivePathsLiveInTheMachinesDrive) {
    win::HANDLE h = Open(u"C:\\config.zvs", win::GENERIC_WRITE, 0, win::CREATE_NEW);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::CloseHandle(h);
    // The same file, by its other spellings; a path never climbs out of its drive.
    EXPECT_EQ(win::GetFileAttributesW(u"\\config.zvs"), win::FILE_ATTRIBUTE_NORMAL);
    // The first .. cancels Windows and the second stays at the root of the drive, so the path
    // comes out as C:\config.zvs. Case and the mix of slashes make no difference.
    EXPECT_EQ(win::GetFileAttributesW(u"c:/Windows/../..\\config.zvs"), win::FILE_ATTRIBUTE_NORMAL);
    auto host = win::HostPath(u"C:\\config.zvs");
    ASSERT_TRUE(host);
    // Found at position 0, meaning the host path begins with the machine's drive folder.
    EXPECT_EQ(host->rfind(machine().DriveRoot(), 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(*host));
    // A server path belongs to no drive and gets the network error instead of a file-not-found.
    EXPECT_EQ(Open(u"\\\\server\\share\\x", win::GENERIC_READ, 0, win::OPEN_EXISTING), win::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_BAD_NETPATH);
}

// Follows two temporary names from creation to first use, including how the reserved files behave
// when they are opened as new.
TEST_F(FileTest, TemporaryFilesAreFreshPrivateAndKeepThePrefix) {
    char16_t folder[win::MAX_PATH];
    win::DWORD length = win::GetTempPathW(win::MAX_PATH, folder);
    ASSERT_GT(length, 0u);
    // The returned length leaves out the terminator, so this is the last real character. It must
    // be a separator, because callers append a file name directly.
    EXPECT_EQ(folder[length - 1], u'/');
    std::u16string here = Path("");
    char16_t first[win::MAX_PATH], second[win::MAX_PATH];
    // The fixed number the system passes must not make the names predictable.
    ASSERT_NE(win::GetTempFileNameW(here.c_str(), u"ZVSAVE", 310780, first), 0u);
    // Both calls pass the same number and come down to the same prefix, since only the first three
    // letters of ZVSAVE are used. The names must differ all the same.
    ASSERT_NE(win::GetTempFileNameW(here.c_str(), u"ZVS", 310780, second), 0u);
    std::u16string a(first), b(second);
    EXPECT_NE(a, b);
    // `here` ends in a slash, so its size is the offset at which the file name begins.
    EXPECT_EQ(a.substr(here.size(), 3), u"ZVS");
    EXPECT_EQ(a.substr(a.size() - 4), u".TMP");
    EXPECT_EQ(a.find(u"4BDFC"), std::u16string::npos);  // 310780 in hex
    struct stat st {};
    ASSERT_EQ(::stat(win::Utf16ToUtf8(a).c_str(), &st), 0);
    // The file already exists, empty, with access for its owner only. The mask removes the file
    // type bits from the mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);

    // The reserved name opens as a new file once, as where the platform had not made it yet.
    win::HANDLE h = Open(a, win::GENERIC_WRITE, 0, win::CREATE_NEW);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::CloseHandle(h);
    // The allowance for CREATE_NEW is used up by the first open; from then on the name counts as
    // an existing file.
    EXPECT_EQ(Open(a, win::GENERIC_WRITE, 0, win::CREATE_NEW), win::INVALID_HANDLE_VALUE);
    h = Open(b, win::GENERIC_WRITE, 0, win::CREATE_ALWAYS);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::CloseHandle(h);
    EXPECT_EQ(win::GetTempFileNameW(Path("missing").c_str(), u"ZVR", 310780, first), 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_DIRECTORY);
}

TEST_F(FileTest, OnlyRegularFilesOpenAndNothingBlocksOnAFifo) {
    std::string fifo = dir_ / "pipe";
    // Opening a FIFO for reading on the host normally waits for a writer, so an open that reached
    // it that way would hang the test and not just fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::u16string path = Path("pipe");
    EXPECT_EQ(win::GetFileAttributesW(path.c_str()), win::FILE_ATTRIBUTE_DEVICE);
    EXPECT_EQ(win::GetFileAttributesW(u"/dev/null"), win::FILE_ATTRIBUTE_DEVICE);
    for (win::DWORD access : {win::GENERIC_READ, win::GENERIC_WRITE}) {
        // CREATE_ALWAYS and OPEN_ALWAYS must not replace or reuse the node either, so each
        // combination gives the same refusal.
        for (win::DWORD disposition : {win::OPEN_EXISTING, win::CREATE_ALWAYS, win::OPEN_ALWAYS}) {
            SCOPED_TRACE(std::to_string(access) + "/" + std::to_string(disposition));
            EXPECT_EQ(Open(path, access, 0, disposition), win::INVALID_HANDLE_VALUE);
            EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
        }
    }
    // A file is never moved over a device node or a FIFO.
    win::HANDLE h = Open(Path("file"), win::GENERIC_WRITE, 0, win::CREATE_NEW);
    win::CloseHandle(h);
    EXPECT_FALSE(win::MoveFileExW(Path("file").c_str(), path.c_str(), win::MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
    struct stat st {};
    // lstat examines the name itself, which shows that the FIFO is still there after the refused
    // move.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // A link is followed to the file it names.
    std::filesystem::create_symlink("file", dir_ / "link");
    auto final = win::FinalPath(Path("link"));
    ASSERT_TRUE(final);
    // The link's target is relative and resolves within the folder. The expected side goes through
    // canonical because the temporary folder may itself be reached through a link.
    EXPECT_EQ(*final, win::Utf8ToUtf16(std::filesystem::canonical(dir_ / "file").string()));
    // The link points to itself, so following it never ends at a file and the result has to be
    // empty.
    std::filesystem::create_symlink("loop", dir_ / "loop");
    EXPECT_FALSE(win::FinalPath(Path("loop")));
}

TEST_F(FileTest, DeleteOnCloseTakesTheNameAwayAtOnce) {
    std::u16string path = Path("copy.bin");
    win::HANDLE h =
        Open(path, win::GENERIC_WRITE | win::GENERIC_READ, 0, win::CREATE_NEW, win::FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    // Gone from the folder, so that the host frees it even if this process is killed now.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "copy.bin"));
    win::DWORD done = 0;
    // The open handle keeps working after the name has gone, for writing as well as reading.
    EXPECT_TRUE(win::WriteFile(h, "data", 4, &done, nullptr));
    // The write left the position at 4, so it goes back to 0 before reading.
    win::SetFilePointer(h, 0, nullptr, win::FILE_BEGIN);
    char text[4] = {};
    EXPECT_TRUE(win::ReadFile(h, text, 4, &done, nullptr));
    EXPECT_EQ(std::string(text, done), "data");
    EXPECT_EQ(Open(path, win::GENERIC_READ, win::FILE_SHARE_READ, win::OPEN_EXISTING), win::INVALID_HANDLE_VALUE);
    win::CloseHandle(h);
}

TEST_F(FileTest, TemporaryFilesOfKilledProcessesGoWithTheNextOfTheirKind) {
    std::u16string here = Path("");
    // What a killed process left: an unlocked file of the prefix. A live process's file is locked.
    std::ofstream(dir_ / "ZVS0000BEEF.TMP") << "left";
    // The four files that must stay each differ in one way from the one to be removed: another
    // prefix, a lock, a name of another form, and a FIFO where a regular file is expected.
    std::ofstream(dir_ / "ZVR0000BEEF.TMP") << "other kind";
    std::ofstream(dir_ / "ZVS0000CAFE.TMP") << "held";
    std::ofstream(dir_ / "ZVSnot-ours.TMP") << "not a temporary name";
    ASSERT_EQ(::mkfifo((dir_ / "ZVS0000F1F0.TMP").c_str(), 0600), 0);
    int held = ::open((dir_ / "ZVS0000CAFE.TMP").c_str(), O_RDONLY | O_CLOEXEC);
    // flock belongs to the open file description, so this lock conflicts with one attempted
    // through a separate open even inside the same process. That lets the test play the other live
    // process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    char16_t made[win::MAX_PATH];
    // Making a new name is what triggers the sweep, and only for files of the prefix it was given.
    ASSERT_NE(win::GetTempFileNameW(here.c_str(), u"ZVS", 310780, made), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ZVS0000BEEF.TMP"));
    for (const char* kept : {"ZVR0000BEEF.TMP", "ZVS0000CAFE.TMP", "ZVSnot-ours.TMP", "ZVS0000F1F0.TMP"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir_ / kept))) << kept;
    ::close(held);
    // Ours is held while we live: another process's sweep leaves it.
    int probe = ::open(win::Utf16ToUtf8(made).c_str(), O_RDONLY | O_CLOEXEC);
    // The non-blocking flag makes the attempt return at once; without it the probe would wait for
    // a lock held by this very process.
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
    // Opened as new and read-only, it gets the mode of a new read-only file.
    win::HANDLE h = Open(made, win::GENERIC_WRITE, 0, win::CREATE_NEW, win::FILE_ATTRIBUTE_READONLY);
    ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
    win::CloseHandle(h);
    // The mask can only be read by setting it, so it is set to 0 and put straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(win::Utf16ToUtf8(made).c_str(), &st), 0);
    // A new file starts from 0666, and read-only takes the write bits away, leaving 0444. A mask
    // of 022 changes nothing more, while 077 leaves 0400.
    EXPECT_EQ(st.st_mode & 0777, 0444u & ~mask);
    // The read-only attribute has to go first, or the deletion would be refused.
    ASSERT_TRUE(win::SetFileAttributesW(made, win::FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(win::DeleteFileW(made));
}

// --- Versions and system information ---------------------------------------------------------

win::DWORD VersionOf(const std::u16string& path, win::VS_FIXEDFILEINFO* out) {
    // Asks for the size, then the block, then the fixed part inside it, and returns the last error
    // of whichever step fails, or 0. `out` is written only on success.
    win::DWORD handle = 0;
    win::DWORD size = win::GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) return win::GetLastError();
    std::vector<std::uint8_t> block(size);
    if (!win::GetFileVersionInfoW(path.c_str(), handle, size, block.data())) return win::GetLastError();
    void* fixed = nullptr;
    win::UINT length = 0;
    if (!win::VerQueryValueW(block.data(), u"\\", &fixed, &length)) return win::GetLastError();
    // The fixed part consists of 13 fields of 4 bytes each.
    EXPECT_EQ(length, 52u);
    // `fixed` points into `block`, which is freed on return, so the data has to be copied out.
    std::memcpy(out, fixed, sizeof *out);
    return 0;
}

TEST_F(StandInTest, VersionBlocksOfTheSystemsFiles) {
    char16_t sysdir[260];
    win::DWORD length = win::GetSystemDirectoryW(sysdir, 260);
    ASSERT_EQ(std::u16string(sysdir, length), u"C:\\Windows\\system32");
    // A buffer that is too small yields the size needed including the terminator: 19 letters make
    // 20. The driver path below is built from `sysdir`, so the test also relies on this call
    // leaving the text as it was.
    EXPECT_EQ(win::GetSystemDirectoryW(sysdir, 5), length + 1);

    win::VS_FIXEDFILEINFO info{};
    ASSERT_EQ(VersionOf(u"tolvex.dll", &info), 0u);  // found in the system directory
    EXPECT_EQ(info.dwSignature, win::VS_FFI_SIGNATURE);
    // Each half of the version packs two numbers, the first in the upper 16 bits: 4.7 here and
    // 16.0 in the next line, together 4.7.16.0.
    EXPECT_EQ(info.dwFileVersionMS, (4u << 16) | 7u);
    EXPECT_EQ(info.dwFileVersionLS, 16u << 16);
    ASSERT_EQ(VersionOf(std::u16string(sysdir) + u"\\drivers\\tvge.sys", &info), 0u);
    EXPECT_EQ(info.dwFileVersionMS, 1u << 16);
    EXPECT_EQ(info.dwFileVersionLS, 1u << 16);
    EXPECT_EQ(info.dwFileType, win::VFT_DRV);
    // A file that exists without version data and a file that does not exist give different
    // errors.
    EXPECT_EQ(VersionOf(u"C:\\Windows\\system32\\ZvTeamingUiCHM.chm", &info), win::ERROR_RESOURCE_TYPE_NOT_FOUND);
    EXPECT_EQ(VersionOf(u"missing.dll", &info), win::ERROR_FILE_NOT_FOUND);

    win::OSVERSIONINFOEXW extended{};
    // The size field tells the call which of the two structures it was given, which is why the
    // larger one can be passed through a cast. The 100 used below matches neither and is refused.
    extended.dwOSVersionInfoSize = sizeof extended;
    ASSERT_TRUE(win::GetVersionExW(reinterpret_cast<win::OSVERSIONINFOW*>(&extended)));
    EXPECT_EQ(extended.dwMajorVersion, 6u);
    win::OSVERSIONINFOW plain{};
    plain.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(win::GetVersionExW(&plain));
}

// --- MD5 -------------------------------------------------------------------------------------

TEST(CryptoTest, Md5OnARealLibrary) {
    win::HCRYPTPROV provider = 0;
    // A verify context needs no stored key container, which is enough for hashing.
    ASSERT_TRUE(win::CryptAcquireContextW(&provider, nullptr, nullptr, win::PROV_RSA_FULL,
                                          win::CRYPT_VERIFYCONTEXT | win::CRYPT_MACHINE_KEYSET));
    struct Case {
        std::string input;
        const char* digest;
    };
    for (const Case& c : {Case{"", "d41d8cd98f00b204e9800998ecf8427e"}, Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                          Case{std::string(1005520, '\0'), "1078502e1a61441f0bda0aaee50803db"}}) {
        win::HCRYPTHASH hash = 0;
        ASSERT_TRUE(win::CryptCreateHash(provider, win::CALG_MD5, 0, 0, &hash));
        // Fed in two pieces, as a reader of a large file would.
        std::size_t half = c.input.size() / 2;
        // With "abc" the pieces are 1 and 2 bytes long; with the empty input both are empty and
        // must still be accepted.
        ASSERT_TRUE(win::CryptHashData(hash, reinterpret_cast<const win::BYTE*>(c.input.data()),
                                       static_cast<win::DWORD>(half), 0));
        ASSERT_TRUE(win::CryptHashData(hash, reinterpret_cast<const win::BYTE*>(c.input.data() + half),
                                       static_cast<win::DWORD>(c.input.size() - half), 0));
        win::BYTE value[16];
        // Deliberately too small for the 16 bytes. The failing call raises `size` to 16, and so
        // the second query, with the same variable, succeeds.
        win::DWORD size = 8;
        EXPECT_FALSE(win::CryptGetHashParam(hash, win::HP_HASHVAL, value, &size, 0));
        EXPECT_EQ(win::GetLastError(), win::ERROR_MORE_DATA);
        EXPECT_EQ(size, 16u);
        ASSERT_TRUE(win::CryptGetHashParam(hash, win::HP_HASHVAL, value, &size, 0));
        char hex[33];
        // Every step writes two digits and a terminator that the next step overwrites. The last
        // one ends at index 32, which is why 33 are reserved.
        for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", value[i]);
        EXPECT_EQ(std::string(hex), c.digest);
        // Reading the value finishes the hash, so further data must be refused; otherwise the
        // digest already handed out would no longer describe the input.
        EXPECT_FALSE(win::CryptHashData(hash, value, 1, 0));
        EXPECT_EQ(win::GetLastError(), win::NTE_BAD_HASH_STATE);
        EXPECT_TRUE(win::CryptDestroyHash(hash));
    }
    win::HCRYPTHASH sha = 0;
    // An algorithm id other than the MD5 one is refused and yields no hash, so there is nothing to
    // destroy afterwards.
    EXPECT_FALSE(win::CryptCreateHash(provider, 0x660E, 0, 0, &sha));
    EXPECT_EQ(win::GetLastError(), win::NTE_BAD_ALGID);
    EXPECT_TRUE(win::CryptReleaseContext(provider, 0));
    // Checked after the provider is released, so it covers the provider and each hash made in the
    // loop.
    EXPECT_EQ(win::LiveCryptHandleCount(), 0);
}

}  // namespace
