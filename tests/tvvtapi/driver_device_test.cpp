// The library's driver interface: device opens, OID queries, the permanent address and the
// capability query, against the machine's drivers.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/debugout.h"
#include "platform/fileio.h"
#include "platform/text.h"
#include "tests/support/default_machine_ids.h"
#include "tests/support/machine_fixture.h"
#include "tvvtapi/driver_device.h"

namespace {

using namespace zvtest::ids;

using namespace tvvt;

// Runs the driver calls against the simulated machine's adapters. Record builds the input for the
// capability query, while Change alters an adapter before the call under test.
class DriverDeviceTest : public zvtest::MachineTest {
protected:
    // An adapter record as the notify object reports it; only the id and hardware id matter here.
    static std::unique_ptr<AdapterRecord> Record(const win::GUID& id, const char16_t* hardwareId) {
        auto r = std::make_unique<AdapterRecord>();
        std::memset(r.get(), 0, sizeof *r);
        r->id = id;
        win::WideCopyToField(r->hardwareId, kHardwareIdUnits, hardwareId);
        return r;
    }
    // ASSERT_TRUE returns from this helper alone, so after an unknown id the test still runs on,
    // with the failure recorded.
    void Change(const win::GUID& id, const std::function<void(core::AdapterProfile&)>& change) {
        ASSERT_TRUE(machine().UpdateAdapter(id, change));
    }
};

TEST_F(DriverDeviceTest, OpenAndCloseADevice) {
    // Taken before the first open, so the later comparison also shows that the refused second open
    // left no handle behind.
    int handlesBefore = win::OpenHandleCount();
    win::HANDLE device = nullptr;
    ASSERT_EQ(tvvt_open_device(kServer1, &device), 0u);
    EXPECT_NE(device, nullptr);

    win::HANDLE second = nullptr;
    win::DebugOutputCapture log;
    EXPECT_EQ(tvvt_open_device(kServer1, &second), win::ERROR_SHARING_VIOLATION) << "opened without sharing";
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(log.Joined(), "CreateFile failed for \\\\.\\{7E5A0001-F00D-4C0D-8E00-000000000001} \n --error = 32\n");

    tvvt_close_device(&device);
    EXPECT_EQ(device, nullptr);
    tvvt_close_device(&device);  // a cleared handle: nothing to do
    EXPECT_EQ(win::OpenHandleCount(), handlesBefore);

    EXPECT_EQ(tvvt_open_device(kDisabled, &device), win::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(device, nullptr);
}

TEST_F(DriverDeviceTest, QueryOidAnswersOrGivesTheDriversError) {
    win::HANDLE device = nullptr;
    ASSERT_EQ(tvvt_open_device(kServer1, &device), 0u);
    // Zero at the start matters: a driver that answers with four bytes fills just the low half.
    // Link speed is counted in units of 100 bit/s, so 10000000 means 1 Gbit/s.
    std::uint64_t speed = 0;
    EXPECT_EQ(tvvt_query_oid(device, OID_GEN_LINK_SPEED, &speed, sizeof speed), 0u);
    EXPECT_EQ(speed, 10000000u);
    EXPECT_EQ(tvvt_query_oid(device, 0x00010203, &speed, sizeof speed), win::ERROR_NOT_SUPPORTED);
    tvvt_close_device(&device);
}

TEST_F(DriverDeviceTest, PermanentMacResults) {
    // This adapter still opens but gives no address, which separates a failed query from a failed
    // open.
    Change(kPartition1, [](auto& a) { a.driver.unansweredOids = {OID_802_3_PERMANENT_ADDRESS}; });
    int handlesBefore = win::OpenHandleCount();
    // The length is checked before the device: kDisabled cannot be opened, yet length 5 gives
    // TVVT_E_CONFIG_PARAMETERS, and TVVT_E_OPEN_DEVICE appears once the length is 6.
    struct Case {
        const char* what;
        win::GUID id;
        win::DWORD length;
        ResultCode expected;
    } cases[] = {
        {"answered", kServer1, 6, TVVT_SUCCESS},
        {"longer buffer", kServer1, 8, TVVT_SUCCESS},
        {"length 5, not even opened", kDisabled, 5, TVVT_E_CONFIG_PARAMETERS},
        {"device does not open", kDisabled, 6, TVVT_E_OPEN_DEVICE},
        {"driver does not answer", kPartition1, 6, TVVT_E_OID_QUERY},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t mac[8]{};
        EXPECT_EQ(tvvt_query_permanent_mac(c.id, mac, c.length), c.expected);
        if (c.expected == TVVT_SUCCESS) {
            const std::uint8_t expected[6]{0x00, 0x0E, 0x1E, 0x10, 0x00, 0x01};
            EXPECT_EQ(std::memcmp(mac, expected, 6), 0);
        }
        EXPECT_EQ(win::OpenHandleCount(), handlesBefore) << "the device is closed on every path";
    }
}

TEST_F(DriverDeviceTest, CapabilityBlockAndItsLogLine) {
    CapabilityRequest block;
    // The fill shows up in bytes the call leaves alone, so the zero in zero2 must come from the
    // library.
    std::memset(&block, 0xEE, sizeof block);
    ASSERT_EQ(get_adpter_capabilities(kPartition1, &block), 0u);
    EXPECT_EQ(block.header.command, kCommandAdapterCapabilities);
    // The total counts the payload too: 88 less 48 leaves 40 bytes for the rest.
    EXPECT_EQ(block.header.totalLength, 88u);
    EXPECT_EQ(block.header.payloadLength, 48u);
    EXPECT_EQ(block.header.zero2, 0u) << "the buffer is zero-filled before the header is set";
    EXPECT_EQ(block.payload.nparEnabled, 1);
    EXPECT_EQ(block.payload.physicalFunctionKey, 1u);
    EXPECT_EQ(block.payload.physicalDeviceKey, 6u);

    win::DebugOutputCapture log;
    // Here the device opens and the driver refuses, so the query logs; error 50 is
    // ERROR_NOT_SUPPORTED in decimal.
    EXPECT_EQ(get_adpter_capabilities(kServer1, &block), win::ERROR_NOT_SUPPORTED);
    EXPECT_EQ(log.Joined(), "get_adpter_capabilities: cmd=0 Error=50\n");
    // Without this the line of the refused query would still be found below.
    log.Clear();
    EXPECT_EQ(get_adpter_capabilities(kDisabled, &block), win::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(log.Joined().find("get_adpter_capabilities"), std::string::npos) << "an open failure is not a query";
}

TEST_F(DriverDeviceTest, AdapterCapsByFamilyAndState) {
    // A driver that would claim CNA for an adapter outside the family is never asked.
    Change(kServer1, [](auto& a) { a.cna = true; });
    // Vendor requests go unanswered here, while the row for this adapter uses a hardware id of the
    // family, so the library does ask and gets an error.
    Change(kPartition1, [](auto& a) { a.driver.unansweredOids = {OID_VENDOR_REQUEST}; });
    const char16_t* cnaId = u"PCI\\VEN_F00D&DEV_CAFE&SUBSYS_0100F00D&REV_01";
    // The family is told by the first 21 characters of the hardware id, without regard to case:
    // PCI\VEN_F00D&DEV_CAFE is exactly 21 long, and the row that drops the last E has 20 and gives
    // success with zero flags.
    struct Case {
        const char* what;
        win::GUID id;
        const char16_t* hardwareId;
        ResultCode expected;
        AdapterCapabilities caps;
    } cases[] = {
        {"converged adapter", kCna, cnaId, TVVT_SUCCESS, {1, 0}},
        {"lower-case hardware id", kCna, u"pci\\ven_f00d&dev_cafe&subsys_0100f00d&rev_01", TVVT_SUCCESS, {1, 0}},
        {"outside the family", kServer1, u"PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0001F00D&REV_02", TVVT_SUCCESS, {0, 0}},
        {"prefix shorter than 21 characters", kCna, u"PCI\\VEN_F00D&DEV_CAF", TVVT_SUCCESS, {0, 0}},
        {"driver refuses the request", kPartition1, cnaId, TVVT_E_OID_QUERY, {0, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from 7 shows that both flags are written in each row, the refused request
        // included.
        AdapterCapabilities caps{7, 7};
        EXPECT_EQ(tvvt_query_adapter_caps(*Record(c.id, c.hardwareId), &caps), c.expected);
        EXPECT_EQ(caps.cnaEnabled, c.caps.cnaEnabled);
        EXPECT_EQ(caps.nparEnabled, c.caps.nparEnabled);
    }
}

TEST_F(DriverDeviceTest, ADisabledConvergedAdapterFailsWithBothFlagsZero) {
    // A device that cannot be opened is reported as TVVT_E_OID_QUERY here, unlike
    // tvvt_query_permanent_mac, which gives TVVT_E_OPEN_DEVICE for a disabled adapter.
    Change(kCna, [](auto& a) { a.enabled = false; });
    AdapterCapabilities caps{1, 1};
    EXPECT_EQ(tvvt_query_adapter_caps(*Record(kCna, u"PCI\\VEN_F00D&DEV_CAFE&SUBSYS_0100F00D&REV_01"), &caps),
              TVVT_E_OID_QUERY);
    EXPECT_EQ(caps.cnaEnabled, 0u);
    EXPECT_EQ(caps.nparEnabled, 0u);
}

}  // namespace
