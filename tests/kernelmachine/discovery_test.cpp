// Discovery from a sysfs fixture folder, the settings file and its errors, which links are adapters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "kernel/discovery.h"
#include "kernel/files.h"
#include "kernel/owned.h"
#include "kernel/status.h"
#include "platform/text.h"

#include <linux/if_arp.h>

namespace kernel {
namespace {

namespace fs = std::filesystem;

// Each value ends in a newline, as attributes in sysfs do, so a reader must drop it before
// comparing. The stream is a temporary: it is flushed and closed at the end of the statement, so
// the next read sees the whole text.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

// /sys with a virtio NIC below its PCI function and a PCIe NIC that reports its link.
class SysfsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at once out of each other's folder; the
        // removal that follows clears what an earlier run with the same id left behind.
        root = fs::temp_directory_path() / ("zv-sysfs-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::path virtio = root / "devices/pci0000:00/0000:00:07.0";
        // Only the first element spells out std::pair: it fixes the list's element type as a pair
        // of C strings, and the bare braces after it convert to that.
        for (auto [file, value] : {std::pair{"vendor", "0x1af4"},
                                   {"device", "0x1041"},
                                   {"subsystem_vendor", "0x1af4"},
                                   {"subsystem_device", "0x1100"},
                                   {"revision", "0x01"},
                                   {"modalias", "pci:v00001AF4d00001041sv00001AF4sd00001100bc02sc00i00"}})
            Write(virtio / file, value);
        fs::create_directories(root / "bus/pci");
        fs::create_directories(root / "bus/virtio");
        fs::create_directory_symlink(root / "bus/pci", virtio / "subsystem");
        // The virtio node holds no ids of its own, only its subsystem and driver links. The vendor
        // expected for eth0 can therefore only come from the PCI function one folder up.
        fs::create_directories(virtio / "virtio4");
        fs::create_directory_symlink(root / "bus/virtio", virtio / "virtio4/subsystem");
        fs::create_directories(root / "bus/virtio/drivers/virtio_net");
        // The text "virtio_net" stands in no attribute file; the driver name can only be taken
        // from the target of this link.
        fs::create_directory_symlink(root / "bus/virtio/drivers/virtio_net", virtio / "virtio4/driver");
        fs::create_directories(root / "class/net/eth0");
        fs::create_directory_symlink(virtio / "virtio4", root / "class/net/eth0/device");

        // This NIC sits below another PCI function, 1c.0, so its location has to come from the
        // last address in the path and not from the first. It gets no driver link, which leaves
        // its driver empty.
        fs::path nic = root / "devices/pci0000:00/0000:00:1c.0/0000:3b:00.1";
        for (auto [file, value] : {std::pair{"vendor", "0x8086"},
                                   {"device", "0x1572"},
                                   {"subsystem_vendor", "0x8086"},
                                   {"subsystem_device", "0x0007"},
                                   {"revision", "0x02"},
                                   {"current_link_speed", "8.0 GT/s PCIe"},
                                   {"current_link_width", "8"}})
            Write(nic / file, value);
        fs::create_directory_symlink(root / "bus/pci", nic / "subsystem");
        fs::create_directories(root / "class/net/enp59s0f1");
        fs::create_directory_symlink(nic, root / "class/net/enp59s0f1/device");
        fs::create_directories(root / "class/net/veth0");  // no device: virtual
    }
    // remove_all deletes symbolic links themselves and does not follow them, so the links between
    // the device, bus and class folders do no harm here.
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(SysfsFixture, HardwareIdLocationAndPciLink) {
    SysfsFacts virtio = ReadSysfs(root.string(), "eth0");
    EXPECT_TRUE(virtio.hasDevice);
    EXPECT_EQ(virtio.driver, "virtio_net");
    // SUBSYS puts the subsystem device before the subsystem vendor: 0x1100 and 0x1af4 give
    // 11001AF4. The hex digits are upper case although the attributes hold lower case.
    EXPECT_EQ(win::Utf16ToUtf8(HardwareId(virtio, "")), "PCI\\VEN_1AF4&DEV_1041&SUBSYS_11001AF4&REV_01");
    EXPECT_EQ(win::Utf16ToUtf8(Location(virtio, "eth0")), "PCI bus 0, device 7, function 0");
    EXPECT_FALSE(virtio.pciGeneration);  // QEMU's bus tells no link: not a guess
    EXPECT_FALSE(virtio.pciLanes);

    SysfsFacts nic = ReadSysfs(root.string(), "enp59s0f1");
    // The address is hexadecimal and the text decimal: bus 3b is 3 * 16 + 11 = 59, and 00.1 gives
    // device 0, function 1.
    EXPECT_EQ(win::Utf16ToUtf8(Location(nic, "enp59s0f1")), "PCI bus 59, device 0, function 1");
    // 8.0 GT/s is the per-lane rate of PCIe generation 3; the lane count is taken from
    // current_link_width.
    EXPECT_EQ(nic.pciGeneration, 3u);
    EXPECT_EQ(nic.pciLanes, 8u);

    SysfsFacts veth = ReadSysfs(root.string(), "veth0");
    EXPECT_FALSE(veth.hasDevice);
    EXPECT_EQ(win::Utf16ToUtf8(HardwareId(veth, "veth")), "VIRTUAL\\VETH");
    EXPECT_EQ(win::Utf16ToUtf8(Location(veth, "veth0")), "Interface veth0");
    // A name that would leave the folder reads nothing.
    EXPECT_FALSE(ReadSysfs(root.string(), "../../devices").hasDevice);
    // An attribute that is not a file is not waited on: it tells nothing, the others still count.
    fs::path revision = root / "devices/pci0000:00/0000:00:1c.0/0000:3b:00.1/revision";
    // mkfifo fails on a name that exists, so the regular file has to go first.
    fs::remove(revision);
    // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo(revision.c_str(), 0600), 0);
    nic = ReadSysfs(root.string(), "enp59s0f1");
    // The field falls back to 0, not to the 0x02 of the earlier read, while the vendor beside it
    // is still filled in.
    EXPECT_EQ(nic.revision, 0);
    EXPECT_EQ(nic.vendor, 0x8086);
}

TEST_F(SysfsFixture, FactsAreReadOncePerInterfaceAndForgottenWithIt) {
    FactsCache cache(root.string());
    Link eth0;
    eth0.index = 2;
    eth0.name = "eth0";
    EXPECT_EQ(cache.Of(eth0).sysfs.vendor, 0x1af4);
    // The file changes behind the cache's back. Getting the old 0x1af4 from the next call shows
    // that the answer came from memory.
    Write(root / "devices/pci0000:00/0000:00:07.0/vendor", "0x8086");
    EXPECT_EQ(cache.Of(eth0).sysfs.vendor, 0x1af4) << "read again for the same interface";

    // Renamed: the same ifindex under a new name is read again, and the old name forgotten.
    fs::rename(root / "class/net/eth0", root / "class/net/eth9");
    Link eth9 = eth0;
    eth9.name = "eth9";
    // Keep only drops entries, it reads nothing: the entry for eth0 goes although eth9 has the
    // same index 2, and the size is 0 until Of is called for eth9.
    cache.Keep({eth9});
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(cache.Of(eth9).sysfs.vendor, 0x8086);
    // The path starts below the devices folder and ends at the virtio node itself, even though the
    // vendor was found on its parent.
    EXPECT_EQ(cache.Of(eth9).sysfs.busPath, "pci0000:00/0000:00:07.0/virtio4");
    // Deleted and made again under the same name: a new ifindex, read again.
    cache.Keep({});
    EXPECT_EQ(cache.Size(), 0u);
}

TEST_F(SysfsFixture, AdaptersAndTheMakerFlagFollowTheSettings) {
    KernelConfig none, vethMaker;
    vethMaker.makerDrivers = {"veth"};
    // Vendors are compared in the form ParseKernelConfig produces: lower-case hex digits without
    // 0x.
    vethMaker.makerVendors = {"1af4"};
    struct Row {
        // More than a label: the loop below compares this text to pick out one row, so rewording
        // that row means changing the comparison too.
        const char* quirk;
        const char* name;
        const char* kind;
        unsigned type;
        const KernelConfig* config;
        // The maker value is checked only in rows where adapter is true; in the others it has no
        // effect.
        bool adapter, maker;
    };
    const Row rows[] = {
        {"virtio NIC", "eth0", "", ARPHRD_ETHER, &none, true, false},
        {"virtio NIC of a maker vendor", "eth0", "", ARPHRD_ETHER, &vethMaker, true, true},
        {"PCIe NIC of another vendor", "enp59s0f1", "", ARPHRD_ETHER, &vethMaker, true, false},
        {"veth without the veth driver listed", "veth0", "veth", ARPHRD_ETHER, &none, false, false},
        {"veth with it", "veth0", "veth", ARPHRD_ETHER, &vethMaker, true, true},
        {"a bond", "veth0", "bond", ARPHRD_ETHER, &vethMaker, false, false},
        {"a VLAN on hardware", "eth0", "vlan", ARPHRD_ETHER, &vethMaker, false, false},
        {"loopback", "veth0", "", ARPHRD_LOOPBACK, &vethMaker, false, false},
        {"a link the machine made", "zvtuplink1234", "", ARPHRD_ETHER, &vethMaker, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        Link link;
        link.name = row.name;
        link.kind = row.kind;
        link.type = row.type;
        SysfsFacts facts = ReadSysfs(root.string(), row.name);
        // The fixture has no folder for this name. Setting the device by hand makes sure the link
        // is turned down for being in the list of the machine's own links, and not for lack of a
        // device.
        if (std::string(row.quirk) == "a link the machine made") facts.hasDevice = true;
        EXPECT_EQ(IsAdapter(link, facts, *row.config, {"zvtuplink1234"}), row.adapter);
        // What is told without sysfs never leaves an adapter out.
        if (row.adapter) {
            // The check goes one way only: MayBeAdapter may say yes to a link that IsAdapter later
            // turns down, so rows with a false adapter are not tested against it.
            EXPECT_TRUE(MayBeAdapter(link, *row.config, {"zvtuplink1234"}));
        }
        if (row.adapter) {
            // Without a driver link the link kind stands in for the driver. That is how veth0
            // matches the listed "veth", while eth0 matches through its vendor 1af4 although
            // virtio_net is not listed.
            EXPECT_EQ(IsMaker(facts, facts.driver.empty() ? row.kind : facts.driver, *row.config), row.maker);
        }
    }
}

TEST(KernelConfigFile, ParsesAndNamesTheFieldItRefuses) {
    // Vendors are normalised to lower case without the 0x prefix, drivers are kept as written, and
    // both lists keep their order.
    KernelConfig c = ParseKernelConfig(R"({"makerVendors": ["1AF4", "0x8086"], "makerDrivers": ["veth", "ixgbe"]})");
    EXPECT_EQ(c.makerVendors, (std::vector<std::string>{"1af4", "8086"}));
    EXPECT_EQ(c.makerDrivers, (std::vector<std::string>{"veth", "ixgbe"}));
    EXPECT_TRUE(ParseKernelConfig("{}").makerVendors.empty());
    struct Row {
        const char* text;
        const char* names;
    };
    // The second text is a part the error message must contain. Indexes count from 0: in ["1af4",
    // "xyz1"] the first entry passes and the message names makerVendors[1].
    const Row bad[] = {
        {"not json", "not JSON"},
        {"[]", "must be an object"},
        {R"({"makerVendor": ["1af4"]})", "makerVendor:"},
        {R"({"makerVendors": "1af4"})", "makerVendors: must be a list"},
        {R"({"makerVendors": ["1af"]})", "makerVendors[0]"},
        {R"({"makerVendors": ["1af4", "xyz1"]})", "makerVendors[1]"},
        {R"({"makerDrivers": [7]})", "makerDrivers[0]: must be a text"},
        {R"({"makerDrivers": ["../x"]})", "makerDrivers[0]"},
    };
    for (const Row& row : bad) {
        SCOPED_TRACE(row.text);
        try {
            ParseKernelConfig(row.text);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(row.names), std::string::npos) << e.what();
        }
    }
    // No file is no maker adapter; a file that is not a regular file is refused.
    EXPECT_TRUE(LoadKernelConfig("/nonexistent/kernel.json").makerDrivers.empty());
    // /dev/null is not a folder, so the open fails with a different error than for a missing file.
    // Only a truly missing file counts as empty settings.
    EXPECT_THROW(LoadKernelConfig("/dev/null/x"), ConfigError);
    EXPECT_THROW(LoadKernelConfig("/dev"), ConfigError);
}

// Every file the machine reads goes through one reader: a regular file of at most its cap, whatever
// stat says of its size; a FIFO, a device, a folder or a link is refused at once, never waited on.
TEST(KernelFiles, OnlyARegularFileOfAtMostTheCapIsRead) {
    fs::path dir = fs::temp_directory_path() / ("zv-kfiles-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    // Exactly 8 characters, the cap used below, and "nine char" is one more. Write is not used
    // here because its newline would shift both sizes by one.
    std::ofstream(dir / "small") << "eight ch";
    std::ofstream(dir / "large") << "nine char";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The target is a readable file within the cap, so a refusal can only be due to the link
    // itself.
    fs::create_symlink(dir / "small", dir / "link");
    using S = FileText::Status;
    struct Row {
        fs::path path;
        S status;
    };
    const Row rows[] = {
        {dir / "small", S::kRead},        {dir / "large", S::kTooLarge},     {dir / "missing", S::kMissing},
        {dir / "folder", S::kNotRegular}, {dir / "fifo", S::kNotRegular},    {"/dev/zero", S::kNotRegular},
        {dir / "link", S::kUnreadable},   {dir / "small/x", S::kUnreadable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.string());
        FileText f = ReadBoundedFile(row.path, 8);
        EXPECT_EQ(f.status, row.status);
        // A file over the cap gives no text at all, not its first 8 characters, so a caller cannot
        // mistake a cut-off file for a whole one.
        EXPECT_EQ(f.text, row.status == S::kRead ? "eight ch" : "");
    }
    // /proc says 0 bytes: what counts is what is read.
    FileText proc = ReadBoundedFile("/proc/self/status", 1 << 20);
    EXPECT_TRUE(proc.ok());
    EXPECT_NE(proc.text.find("Name:"), std::string::npos);
    // The same file with a cap below its real length: a check of the reported size alone would let
    // it through, so the bytes have to be counted while reading.
    EXPECT_EQ(ReadBoundedFile("/proc/self/status", 16).status, S::kTooLarge);

    // Its users: the settings file and the records refuse a FIFO with a clear error.
    fs::rename(dir / "fifo", dir / "kernel.json");
    EXPECT_THROW(LoadKernelConfig((dir / "kernel.json").string()), ConfigError);
    ASSERT_EQ(::mkfifo((dir / "kernel-owned.json").c_str(), 0600), 0);
    try {
        // The store is given the folder and finds kernel-owned.json in it by itself, while
        // LoadKernelConfig takes the full file path.
        OwnedStore(dir.string()).Load();
        ADD_FAILURE() << "a FIFO was read as the record";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("is not a regular file"), std::string::npos) << e.what();
    }
    // kernel.lock is taken only as a regular file with one name: never a FIFO, a link, or another
    // name of a file elsewhere (the lock would be held, and later written, through it).
    std::ofstream(dir / "elsewhere") << "kept";
    struct Lock {
        const char* quirk;
        // Returns void because ASSERT_EQ does a plain return on failure. That leaves only the
        // lambda, not the test.
        std::function<void()> make;
    } locks[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo((dir / "kernel.lock").c_str(), 0600), 0); }},
        {"a symbolic link", [&] { fs::create_symlink(dir / "elsewhere", dir / "kernel.lock"); }},
        {"a hard link", [&] { fs::create_hard_link(dir / "elsewhere", dir / "kernel.lock"); }},
    };
    for (const Lock& lock : locks) {
        SCOPED_TRACE(lock.quirk);
        // Takes away the name made by the previous round, or does nothing in the first. For both
        // kinds of link only the name goes and "elsewhere" stays for the next round.
        fs::remove(dir / "kernel.lock");
        lock.make();
        EXPECT_THROW(OwnedStore(dir.string()).LockKernel(), std::runtime_error);
    }
    fs::remove(dir / "kernel.lock");
    // With no kernel.lock in the folder the lock can still be taken, so the file need not exist
    // beforehand.
    EXPECT_NO_THROW(OwnedStore(dir.string()).LockKernel());
    fs::remove_all(dir);
}

TEST(KernelNamesOfAdapters, DuplicatesAreNumberedAndIdsAreStable) {
    // The first of equal names stays as it is and counting starts at 2 for the next; names that
    // occur once and the order are left alone.
    EXPECT_EQ(NumberDuplicates({"NIC", "Other", "NIC", "NIC"}),
              (std::vector<std::string>{"NIC", "Other", "NIC #2", "NIC #3"}));
    Mac mac{0x52, 0x54, 0, 0x12, 0x34, 0x56};
    EXPECT_EQ(AdapterId(mac, "pci0000:00/0000:00:07.0/virtio4", "eth0"),
              AdapterId(mac, "pci0000:00/0000:00:07.0/virtio4", "eth9"));  // renamed: the same adapter
    // The MAC and the interface name are equal here, so the bus path alone has to make the ids
    // differ.
    EXPECT_NE(AdapterId(mac, "pci0000:00/0000:00:07.0/virtio4", "eth0"),
              AdapterId(mac, "pci0000:00/0000:00:08.0/virtio5", "eth0"));
}

TEST(KernelLacp, ProcBondingDetailsPerPort) {
    // "port number" and "system mac address" occur under both actor and partner, so their meaning
    // depends on the last "details" heading. The keys differ in name: "port key" for the actor,
    // "oper key" for the partner.
    const char* text = R"(Bonding Mode: IEEE 802.3ad Dynamic link aggregation
Slave Interface: a0
MII Status: up
Aggregator ID: 1
details actor lacp pdu:
    system priority: 65535
    system mac address: 96:20:d6:3c:bb:cc
    port key: 15
    port priority: 255
    port number: 1
    port state: 63
details partner lacp pdu:
    system priority: 65535
    system mac address: 2a:1b:00:00:00:0a
    oper key: 9
    port priority: 255
    port number: 2
    port state: 63

Slave Interface: a1
Aggregator ID: 2
details actor lacp pdu:
    port key: 15
    port number: 2
details partner lacp pdu:
    system mac address: 00:00:00:00:00:00
    oper key: 1
    port number: 1
)";
    auto ports = ParseBondingProc(text);
    // Has to stop the test on failure: operator[] below would quietly add an empty entry for a
    // missing port.
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports["a0"].actorKey, 15);
    EXPECT_EQ(ports["a0"].actorPort, 1);
    EXPECT_EQ(ports["a0"].partnerKey, 9);
    EXPECT_EQ(ports["a0"].partnerPort, 2);
    // The partner's address, not the actor's 96:20:d6:3c:bb:cc that comes earlier in the same
    // port's section.
    EXPECT_EQ(ports["a0"].partnerSystem, (Mac{0x2a, 0x1b, 0, 0, 0, 0x0a}));
    EXPECT_EQ(ports["a1"].actorPort, 2);
    // Port a1 must not inherit the partner address read for a0 just before it.
    EXPECT_EQ(ports["a1"].partnerSystem, Mac{});
}

}  // namespace
}  // namespace kernel
