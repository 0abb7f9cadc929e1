#include "sim/machine.h"

namespace sim {

namespace {

// The embedded default machine. Fixed ids keep runs reproducible.
constexpr char kDefaultProfile[] = R"json({
  "os": {"major": 6, "minor": 3, "build": 9600},
  "systemDirectory": "C:\\Windows\\system32",
  "netshell": true,
  "components": ["zv_team_p"],
  "adapters": [
    {"id": "{7E5A0001-F00D-4C0D-8E00-000000000001}", "name": "Trevik Gigabit Server Adapter #1",
     "hardwareId": "PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0001F00D&REV_02", "location": "PCI bus 3, device 0, function 0",
     "maker": true, "mac": "00-0E-1E-10-00-01", "pciGeneration": 2, "pciLanes": 4,
     "bytesSent": 48213377, "bytesReceived": 912004551, "ipAddress": "192.168.10.11",
     "switch": {"system": "00-1B-2C-00-00-0A", "key": 100, "port": 11}},
    {"id": "{7E5A0002-F00D-4C0D-8E00-000000000002}", "name": "Trevik Gigabit Server Adapter #2",
     "hardwareId": "PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0001F00D&REV_02", "location": "PCI bus 3, device 0, function 1",
     "maker": true, "mac": "00-0E-1E-10-00-02", "properties": {"*JumboPacket": 9014},
     "unansweredOids": ["pciGeneration", "pciLanes"], "bytesSent": 1048576, "bytesReceived": 2097152,
     "switch": {"system": "00-1B-2C-00-00-0A", "key": 100, "port": 12}},
    {"id": "{7E5A0003-F00D-4C0D-8E00-000000000003}", "name": "Trevik 10G Server Adapter",
     "hardwareId": "PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0010F00D&REV_10", "location": "PCI bus 4, device 0, function 0",
     "maker": false, "mac": "00-0E-1E-10-00-03", "linkSpeedMbps": 10000, "pciGeneration": 3, "pciLanes": 8,
     "trafficRate": 1250000, "ipAddress": "10.20.0.13", "ipMask": "255.255.0.0",
     "switch": {"system": "00-1B-2C-00-00-0B", "key": 300, "port": 3}},
    {"id": "{7E5A0004-F00D-4C0D-8E00-000000000004}", "name": "Trevik Converged Network Adapter",
     "hardwareId": "PCI\\VEN_F00D&DEV_CAFE&SUBSYS_0100F00D&REV_01", "location": "PCI bus 5, device 0, function 0",
     "maker": true, "mac": "00-0E-1E-20-00-04", "cna": true, "physicalFunctionKey": 1, "physicalDeviceKey": 5,
     "linkSpeedMbps": 10000, "pciGeneration": 3, "pciLanes": 8, "trafficRate": 1250000},
    {"id": "{7E5A0005-F00D-4C0D-8E00-000000000005}", "name": "Trevik Converged Adapter Partition 1",
     "hardwareId": "PCI\\VEN_F00D&DEV_CAFE&SUBSYS_0200F00D&REV_01", "location": "PCI bus 6, device 0, function 0",
     "maker": true, "mac": "00-0E-1E-30-00-05", "npar": true, "physicalFunctionKey": 1, "physicalDeviceKey": 6,
     "linkSpeedMbps": 5000, "pciGeneration": 3, "pciLanes": 8},
    {"id": "{7E5A0006-F00D-4C0D-8E00-000000000006}", "name": "Trevik Converged Adapter Partition 2",
     "hardwareId": "PCI\\VEN_F00D&DEV_CAFE&SUBSYS_0200F00D&REV_01", "location": "PCI bus 6, device 0, function 2",
     "maker": true, "mac": "00-0E-1E-30-00-06", "npar": true, "physicalFunctionKey": 1, "physicalDeviceKey": 6,
     "linkSpeedMbps": 5000, "pciGeneration": 3, "pciLanes": 8, "ipAddress": "192.168.20.6"},
    {"id": "{7E5A0007-F00D-4C0D-8E00-000000000007}", "name": "Trevik Gigabit Desktop Adapter",
     "hardwareId": "PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0002F00D&REV_01", "location": "PCI bus 7, device 0, function 0",
     "maker": true, "enabled": false, "mac": "00-0E-1E-10-00-07"},
    {"id": "{7E5A0008-F00D-4C0D-8E00-000000000008}", "name": "Trevik Gigabit Server Adapter #3",
     "hardwareId": "PCI\\VEN_F00D&DEV_C0DE&SUBSYS_0001F00D&REV_02", "location": "PCI bus 8, device 0, function 0",
     "maker": true, "cable": "unplugged", "mac": "00-0E-1E-10-00-08",
     "switch": {"system": "00-1B-2C-00-00-0A", "key": 100, "port": 13}},
    {"id": "{7E5A0009-0BE0-4C0D-8E00-000000000009}", "name": "Oxbend Fast Ethernet Controller",
     "hardwareId": "PCI\\VEN_0BE0&DEV_0001&SUBSYS_00010BE0&REV_03", "location": "PCI bus 1, device 2, function 0",
     "maker": false, "mac": "00-50-0B-E0-00-09", "linkSpeedMbps": 100, "trafficRate": 12500,
     "ipAddress": "192.168.10.9"},
    {"id": "{7E5A000A-0011-4C0D-8E00-00000000000A}", "name": "Quillon Wireless Network Adapter",
     "hardwareId": "PCI\\VEN_0011&DEV_0A11&SUBSYS_00110011&REV_01", "location": "PCI bus 2, device 0, function 0",
     "maker": false, "mac": "00-60-00-11-00-0A", "linkSpeedMbps": 300, "duplex": "half",
     "ipAddress": "172.16.5.10", "ipMask": "255.255.252.0"}
  ],
  "files": [
    {"path": "tolvex.dll", "version": "4.7.16.0"},
    {"path": "drivers\\tvge.sys", "version": "1.0.1.0"},
    {"path": "drivers\\tolvex.sys", "version": "4.7.16.0"},
    {"path": "ZvTeamingUiCHM.chm"}
  ],
  "registry": {
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tolvex\\Parameters": {
      "values": {"NetConfLockWait": 60, "8023adOverCNA": 0}
    }
  },
  "teams": [],
  "faults": [],
  "lockHolds": []
}
)json";

}  // namespace

// Hands out the constant itself, unparsed. The pointer stays valid for the whole run and the
// caller must not free it. The text is a raw literal, so its backslashes are still doubled JSON
// escapes: the system directory reads C:\\Windows\\system32 here and becomes C:\Windows\system32
// once parsed.
const char* DefaultProfileText() {
    return kDefaultProfile;
}

core::Profile DefaultProfile() {
    return core::ParseProfile(kDefaultProfile);
}

}  // namespace sim
