/*
 * Checks two parts of the library: the custom settings kept in the registry, and the property
 * tables with their values. The settings tests prepare the profile before booting, call the
 * library and read the stored bytes back from a snapshot. The property tests either use the
 * simulated service or register a fake one through TableOverride, which serves a table of the
 * test's choosing. The refusal cases also check what a failed call leaves behind, in the registry
 * or in the caller's buffers.
 */
#include "sim/machine.h"
#include "tests/tvvtapi/library_fixture.h"
#include "tvvtapi/custom_settings.h"
#include "tvvtapi/notify_object.h"

namespace {

using namespace zvtest;

// ParametersKey compares this text exactly, so it has to match the path in the profile, including
// upper and lower case.
constexpr char16_t kParameters[] = u"HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tolvex\\Parameters";

// Lays the number out as a registry DWORD, lowest byte first: 3600 is 0x0E10 and becomes 10 0E 00
// 00.
std::vector<std::uint8_t> Dword(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// The pointer leads into p and holds as long as p lives and its key list is left unchanged. Null
// means the profile has no such key.
core::RegistryKeyProfile* ParametersKey(core::Profile& p) {
    for (auto& key : p.registry)
        if (key.path == kParameters) return &key;
    return nullptr;
}

// The key must exist in the profile. An older value of the same name is taken out first, so the
// name stays unique and the new data is what gets read.
void SetValue(core::Profile& p, std::u16string name, std::uint32_t type, std::vector<std::uint8_t> data) {
    auto* key = ParametersKey(p);
    std::erase_if(key->values, [&](auto& v) { return v.name == name; });
    key->values.push_back({std::move(name), type, std::move(data)});
}

// Reads the machine's registry directly, without the library under test. An absent value and one
// that is not four bytes long both give nullopt, which compares unequal to an expected number. The
// type is not checked.
std::optional<std::uint32_t> StoredDword(core::Machine& m, std::u16string_view name) {
    // The snapshot needs a name of its own because ParametersKey returns a pointer into it.
    core::Profile p = m.Snapshot();
    for (auto& v : ParametersKey(p)->values)
        if (v.name == name && v.data.size() == 4) return v.data[0] | v.data[1] << 8 | v.data[2] << 16 | v.data[3] << 24;
    return std::nullopt;
}

class SettingsTest : public LibraryTest {};

TEST_F(SettingsTest, ReadsTheStoredValues) {
    BootWith([](core::Profile& p) {
        // Type 4 is REG_DWORD.
        SetValue(p, u"NetConfLockWait", 4, Dword(12));
        SetValue(p, u"8023adOverCNA", 4, Dword(5));  // any non-zero value allows
    });
    tvvt::CustomSettings s{};
    EXPECT_EQ(tvvt::tvvt_get_custom_settings(&s), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(s.lockRetryCount, 12u);
    // The stored 5 is read as 1: the flag is reduced to allowed or not allowed.
    EXPECT_EQ(s.allow8023adOverCna, 1u);
    EXPECT_EQ(tvvt::tvvt_get_custom_settings(nullptr), tvvt::TVVT_E_CUSTOM_SETTINGS);
    EXPECT_EQ(tvvt::tvvt_set_custom_settings(nullptr), tvvt::TVVT_E_CUSTOM_SETTINGS);
}

// 3600 is the limit itself and passes unchanged, 3601 is the first value to be cut, and 4294967295
// is the largest DWORD. The direct reader and the settings call must agree on the result.
TEST_F(SettingsTest, ARetryCountAboveAnHourIsUsedAsAnHour) {
    for (std::uint32_t stored : {3600u, 3601u, 4294967295u}) {
        SCOPED_TRACE(stored);
        BootWith([&](core::Profile& p) { SetValue(p, u"NetConfLockWait", 4, Dword(stored)); });
        std::uint32_t count = 0;
        EXPECT_TRUE(tvvt::tvvt_read_lock_retry_count(&count));
        EXPECT_EQ(count, tvvt::kMaxLockRetryCount);
        tvvt::CustomSettings s{};
        EXPECT_EQ(tvvt::tvvt_get_custom_settings(&s), tvvt::TVVT_SUCCESS);
        EXPECT_EQ(s.lockRetryCount, 3600u);
    }
}

TEST_F(SettingsTest, WithoutTheKeyDefaultsAreReadAndNothingCanBeWritten) {
    // Removes the whole key and not just its values, so reading falls back to the defaults and
    // writing has no place to go.
    BootWith([](core::Profile& p) { std::erase_if(p.registry, [](auto& k) { return k.path == kParameters; }); });
    win::DebugOutputCapture log;
    tvvt::CustomSettings s{};
    EXPECT_EQ(tvvt::tvvt_get_custom_settings(&s), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(s.lockRetryCount, 60u);
    EXPECT_EQ(s.allow8023adOverCna, 0u);
    // Error 2 is ERROR_FILE_NOT_FOUND. A missing key is logged, yet the read still counts as a
    // success.
    EXPECT_NE(log.Joined().find("Failed opening NetConfLockWait. Error=2\n"), std::string::npos) << log.Joined();
    EXPECT_NE(log.Joined().find("Failed opening 8023adOverCNA. Error=2\n"), std::string::npos);
    // First the retry count alone differs from the defaults, then the flag alone, so both writes
    // are seen to fail by themselves.
    s.lockRetryCount = 5;
    EXPECT_EQ(tvvt::tvvt_set_custom_settings(&s), tvvt::TVVT_E_CUSTOM_SETTINGS);
    s = {60, 1};
    EXPECT_EQ(tvvt::tvvt_set_custom_settings(&s), tvvt::TVVT_E_CUSTOM_SETTINGS);
}

// The first half shows that equal values cause no write, the second that changed ones are stored,
// with the flag 7 reduced to 1.
TEST_F(SettingsTest, WritesOnlyWhatChangesAndStoresAllowAsOne) {
    tvvt::CustomSettings same{60, 0};
    EXPECT_EQ(tvvt::tvvt_set_custom_settings(&same), tvvt::TVVT_SUCCESS);
    // Refused writes would show: make the key read-only and set the same values again.
    BootWith([](core::Profile& p) { ParametersKey(p)->readOnly = true; });
    EXPECT_EQ(tvvt::tvvt_set_custom_settings(&same), tvvt::TVVT_SUCCESS);

    // Starts again from the default profile, because the read-only key would refuse the writes
    // that follow.
    Boot(sim::DefaultProfile());
    tvvt::CustomSettings changed{0, 7};
    EXPECT_EQ(tvvt::tvvt_set_custom_settings(&changed), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(StoredDword(machine(), u"NetConfLockWait"), 0u);  // zero is a count, not "unset"
    EXPECT_EQ(StoredDword(machine(), u"8023adOverCNA"), 1u);
}

// Turning the flag off depends on the existing teams, so it is first stored as 1 and a dynamic
// 802.3ad team is made from two plain gigabit adapters.
TEST_F(SettingsTest, TurningCnaOffIsFreeWithoutLacpTeamsOverCna) {
    BootWith([](core::Profile& p) { SetValue(p, u"8023adOverCNA", 4, Dword(1)); });
    // An 802.3ad team whose members are not converged adapters does not stand in the way.
    ASSERT_EQ(Create(u"Lacp", tvvt::kTeam8023adDynamic, {kGigabit1, kGigabit2}), tvvt::TVVT_SUCCESS);
    tvvt::CustomSettings off{60, 0};
    EXPECT_EQ(tvvt::tvvt_set_custom_settings(&off), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(StoredDword(machine(), u"8023adOverCNA"), 0u);
}

// The two settings are not written as one unit: the retry count is stored before the flag is dealt
// with, and it stays stored when the flag is refused.
TEST_F(SettingsTest, RetryCountIsWrittenEvenWhenTheCnaChangeIsRefused) {
    BootWith([](core::Profile& p) { SetValue(p, u"8023adOverCNA", 4, Dword(1)); });
    // Turning the flag off needs the teams list. When the list cannot be read, the change is
    // refused and the stored 1 is kept.
    machine().InjectFault("NotifyObject::ZvUiGetTeamsList", 0x80004005u);
    tvvt::CustomSettings s{9, 0};
    EXPECT_EQ(tvvt::tvvt_set_custom_settings(&s), tvvt::TVVT_E_TEAMS_LIST);
    EXPECT_EQ(StoredDword(machine(), u"NetConfLockWait"), 9u);
    EXPECT_EQ(StoredDword(machine(), u"8023adOverCNA"), 1u);
}

// ---- property tables ------------------------------------------------------------------------

// The machine's service with another property table.
class TableOverride {
public:
    // Registers a factory for the service's class id, so that the library's next service object is
    // a Fake. The factory holds this pointer, so the override must outlive the objects made
    // through it.
    explicit TableOverride(std::vector<tvvt::PropertyDescriptor> table) : table_(std::move(table)) {
        win::CoRegisterClass(tvvt::CLSID_CZvNotify, [this](win::REFIID iid, void** out) {
            auto* fake = new Fake(this);
            win::HRESULT hr = fake->QueryInterface(iid, out);
            // Gives up the factory's own reference. After a successful QueryInterface the caller's
            // reference keeps the object alive; after a failed one the object is destroyed here.
            fake->Release();
            return hr;
        });
    }

private:
    // Opening, closing and the property table succeed. The other calls answer E_NOTIMPL, so a test
    // that strays beyond the table gets a failure instead of made-up data.
    class Fake final : public win::ComObject<tvvt::NotifyObject> {
    public:
        explicit Fake(TableOverride* owner) : owner_(owner) {}
        win::HRESULT ZvUiInitialize(win::INetCfg*, win::INetCfgComponent*) override { return 0; }
        win::HRESULT ZvUiUninitialize() override { return 0; }
        win::HRESULT ZvUiGetAllAdapters(tvvt::AdaptersList*, std::uint32_t) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiGetAdaptersList(tvvt::AdaptersList*, std::uint32_t) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiGetTeamsList(tvvt::TeamsList*) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiCreateTeam(tvvt::TeamRecord*) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiModifyTeam(tvvt::TeamRecord*) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiDestroyTeam(tvvt::TeamRecord*) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiReloadAdaptersEnd(tvvt::AdaptersList*) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiReloadAdaptersBegin(tvvt::AdaptersList*) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiAddAdapters(const win::GUID*, tvvt::AdaptersList*) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiRemoveAdapters(const win::GUID*, tvvt::AdaptersList*) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiAddVirtual(tvvt::TeamRecord*, tvvt::VirtualsList*) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiModifyVirtual(const win::GUID*, tvvt::VirtualsList*) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiRemoveVirtuals(const win::GUID*, tvvt::VirtualsList*) override { return win::E_NOTIMPL; }
        // Fills in the count and the first entries and leaves the rest of the caller's table as it
        // was. The override's table must fit into the descriptors array.
        win::HRESULT ZvUiGetPropertyTable(tvvt::PropertyTable* table) override {
            table->count = static_cast<std::uint32_t>(owner_->table_.size());
            for (std::size_t i = 0; i < owner_->table_.size(); ++i) table->descriptors[i] = owner_->table_[i];
            return 0;
        }
        win::HRESULT ZvUiSetTeamProperties(tvvt::TeamRecord*, tvvt::PropertyValues*) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiGetTeamProperties(tvvt::TeamRecord*, tvvt::PropertyValues*) override { return win::E_NOTIMPL; }
        win::HRESULT ZvUiGetAdapterProperties(tvvt::AdapterRecord*, tvvt::PropertyValues*) override {
            return win::E_NOTIMPL;
        }

    private:
        // Not owned: the table is read through this pointer when it is asked for, so the owner has
        // to be alive then.
        TableOverride* owner_;
    };
    std::vector<tvvt::PropertyDescriptor> table_;
};

// The keyword also serves as display name. The text is handed on by pointer, so it has to outlive
// the descriptor; the fields not set here stay zero.
tvvt::PropertyDescriptor Descriptor(std::uint32_t id, const char16_t* keyword, std::uint32_t def) {
    tvvt::PropertyDescriptor d{};
    d.id = id;
    d.keyword = keyword;
    d.displayName = keyword;
    d.defaultValue = def;
    return d;
}

class PropertiesTest : public LibraryTest {};

// Two entries share id 3, and the search must stop at the first.
TEST_F(PropertiesTest, FindTakesTheFirstOfEqualIdsAndFailsOnAnEmptyTable) {
    {
        TableOverride table({Descriptor(3, u"First", 1), Descriptor(3, u"Second", 2)});
        tvvt::PropertyDescriptor found{};
        EXPECT_EQ(tvvt::tvvt_find_property(3, &found), tvvt::TVVT_SUCCESS);
        EXPECT_EQ(std::u16string(found.keyword), u"First");
    }
    // The first override has gone out of scope, so the machine is started again before the empty
    // table is registered.
    Boot(sim::DefaultProfile());
    TableOverride empty({});
    tvvt::PropertyDescriptor untouched{};
    // A marker that must survive. The empty table is a successful query without a match, so the
    // error is about the id and the output is left alone.
    untouched.id = 0xDEAD;
    EXPECT_EQ(tvvt::tvvt_find_property(0, &untouched), tvvt::TVVT_E_PROPERTY_ID);
    EXPECT_EQ(untouched.id, 0xDEADu);
}

TEST_F(PropertiesTest, DefaultsFollowTheTableAndCutLongKeywords) {
    // Static, because the descriptor keeps a pointer to the text. Its 45 characters are more than
    // the keyword field takes: 39 come back, followed by the terminator.
    static const std::u16string kLong(45, u'K');
    TableOverride table({Descriptor(5, u"*JumboPacket", 1514), Descriptor(7, kLong.c_str(), 3)});
    tvvt::TeamingContext context;
    ASSERT_EQ(tvvt::tvvt_open_context(&context, false), tvvt::TVVT_SUCCESS);
    auto team = std::make_unique<tvvt::TeamRecord>();
    // Leftover data in the field behind the keyword. The default 3 must replace it, and the long
    // keyword must not run into it.
    team->properties.values[1].value = 0x5A5A5A5A;
    ASSERT_EQ(tvvt::tvvt_fill_default_properties(&context, team.get()), tvvt::TVVT_SUCCESS);
    tvvt::tvvt_close_context(&context);
    ASSERT_EQ(team->properties.count, 2u);
    EXPECT_EQ(team->properties.values[0].id, 5u);
    EXPECT_EQ(team->properties.values[0].value, 1514u);
    EXPECT_EQ(std::u16string(team->properties.values[1].keyword), kLong.substr(0, 39));
    EXPECT_EQ(team->properties.values[1].value, 3u);  // the value after the keyword is its own
    EXPECT_EQ(team->properties.values[1].reserved, 0u);
}

TEST_F(PropertiesTest, EmptyTableLeavesNoValues) {
    TableOverride table({});
    tvvt::TeamingContext context;
    ASSERT_EQ(tvvt::tvvt_open_context(&context, false), tvvt::TVVT_SUCCESS);
    auto team = std::make_unique<tvvt::TeamRecord>();
    // A stale count, which the call has to set to zero even though there is nothing to copy.
    team->properties.count = 9;
    EXPECT_EQ(tvvt::tvvt_fill_default_properties(&context, team.get()), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(team->properties.count, 0u);
    tvvt::tvvt_close_context(&context);
}

// Rows cover three kinds of property: on or off, direction (1 is TX, 2 is RX, 3 is both) and plain
// number. Numbers are printed as signed, so 0xFFFFFFFF becomes "-1". A value out of range is a
// success with the text "Invalid", while an unknown id is an error with an empty text.
TEST_F(PropertiesTest, ValueTexts) {
    struct Row {
        std::int32_t id;
        std::uint32_t value;
        const char16_t* text;
        tvvt::ResultCode code;
    } rows[] = {
        {0, 0, u"Disabled", tvvt::TVVT_SUCCESS},
        {34, 1, u"Enabled", tvvt::TVVT_SUCCESS},
        {10, 2, u"Invalid", tvvt::TVVT_SUCCESS},
        {11, 4, u"Invalid", tvvt::TVVT_SUCCESS},
        {6, 1, u"TX Enabled", tvvt::TVVT_SUCCESS},
        {7, 2, u"RX Enabled", tvvt::TVVT_SUCCESS},
        {13, 3, u"RX and TX Enabled", tvvt::TVVT_SUCCESS},
        {12, 4, u"Invalid", tvvt::TVVT_SUCCESS},
        {5, 9014, u"9014", tvvt::TVVT_SUCCESS},
        {5, 0xFFFFFFFF, u"-1", tvvt::TVVT_SUCCESS},
        {9, 1, u"", tvvt::TVVT_E_PROPERTY_ID},
        {1, 0, u"", tvvt::TVVT_E_PROPERTY_ID},
        {35, 0, u"", tvvt::TVVT_E_PROPERTY_ID},
        {-1, 0, u"", tvvt::TVVT_E_PROPERTY_ID},
    };
    for (const Row& r : rows) {
        char16_t text[30];
        // Filled with marks and no terminator, so an expected empty text shows that the call wrote
        // to the buffer even when it failed.
        std::fill(std::begin(text), std::end(text), u'#');
        EXPECT_EQ(tvvt::tvvt_property_value_text(r.id, r.value, text), r.code) << r.id;
        EXPECT_EQ(std::u16string(text), r.text) << r.id << " " << r.value;
    }
}

TEST_F(PropertiesTest, TeamValuesRoundTripAndAFailedValueQueryLeavesTheTable) {
    ASSERT_EQ(Create(u"Props", tvvt::kTeamFailsafe, {kGigabit1}), tvvt::TVVT_SUCCESS);
    // The lists must stay alive through the test, as team points into them.
    Lists lists = Fetch();
    const tvvt::TeamRecord* team = lists.Team(u"Props");
    ASSERT_NE(team, nullptr);
    auto values = std::make_unique<tvvt::PropertyValues>();
    auto table = std::make_unique<tvvt::PropertyTable>();
    ASSERT_EQ(tvvt::tvvt_get_team_properties(team, values.get(), table.get()), tvvt::TVVT_SUCCESS);
    ASSERT_GT(values->count, 0u);
    ASSERT_EQ(table->count, values->count);
    // Values and descriptors run in the same order, so one index serves both arrays.
    for (std::uint32_t i = 0; i < values->count; ++i) EXPECT_EQ(values->values[i].id, table->descriptors[i].id);

    for (std::uint32_t i = 0; i < values->count; ++i)
        if (values->values[i].id == 5) values->values[i].value = 9014;
    EXPECT_EQ(tvvt::tvvt_set_team_properties(team, values.get()), tvvt::TVVT_SUCCESS);
    auto again = std::make_unique<tvvt::PropertyValues>();
    ASSERT_EQ(tvvt::tvvt_get_team_properties(team, again.get(), nullptr), tvvt::TVVT_SUCCESS);
    // Compares the whole structure, unused entries included. That works because make_unique zeroes
    // both buffers.
    EXPECT_EQ(std::memcmp(again.get(), values.get(), sizeof(tvvt::PropertyValues)), 0);

    machine().InjectFault("NotifyObject::ZvUiGetTeamProperties", 0x80004005u);
    // The pattern makes the count 0x77777777, which is still there afterwards if the failed query
    // left the table alone.
    std::memset(table.get(), 0x77, sizeof(tvvt::PropertyTable));
    EXPECT_EQ(tvvt::tvvt_get_team_properties(team, values.get(), table.get()), tvvt::TVVT_E_QUERY_TEAM_PROPERTIES);
    EXPECT_EQ(table->count, 0x77777777u);
    machine().ClearFaults();

    machine().InjectFault("NotifyObject::ZvUiSetTeamProperties", static_cast<std::uint32_t>(win::NETCFG_S_REBOOT));
    EXPECT_EQ(tvvt::tvvt_set_team_properties(team, values.get()), tvvt::TVVT_REBOOT_REQUIRED);
}

TEST_F(PropertiesTest, AdapterValuesAndTheTable) {
    Lists lists = Fetch();
    ASSERT_EQ(lists.result, tvvt::TVVT_SUCCESS);
    auto values = std::make_unique<tvvt::PropertyValues>();
    EXPECT_EQ(tvvt::tvvt_get_adapter_properties(&lists.adapters->adapters[0], values.get()), tvvt::TVVT_SUCCESS);
    EXPECT_GT(values->count, 0u);
    auto table = std::make_unique<tvvt::PropertyTable>();
    EXPECT_EQ(tvvt::tvvt_get_property_table(table.get()), tvvt::TVVT_SUCCESS);
    tvvt::PropertyDescriptor jumbo{};
    ASSERT_EQ(tvvt::tvvt_find_property(5, &jumbo), tvvt::TVVT_SUCCESS);
    EXPECT_EQ(std::u16string(jumbo.keyword), u"*JumboPacket");
    // This fault stays in force for both calls. The search reports the failed query rather than an
    // unknown id.
    machine().InjectFault("NotifyObject::ZvUiGetPropertyTable", 0x80004005u);
    EXPECT_EQ(tvvt::tvvt_get_property_table(table.get()), tvvt::TVVT_E_QUERY_TEAM_PROPERTIES);
    EXPECT_EQ(tvvt::tvvt_find_property(5, &jumbo), tvvt::TVVT_E_QUERY_TEAM_PROPERTIES);
}

}  // namespace
