// The kernel machine's hardware: the running Linux kernel under the machine core. Its adapters are
// the kernel's Ethernet interfaces, its driver answers come from netlink, ethtool and sysfs, and
// every committed configuration is made the kernel's: bonds, their members and options, 8021q links.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/hardware.h"
#include "core/machine.h"
#include "kernel/discovery.h"
#include "kernel/kernel_ops.h"
#include "kernel/owned.h"
#include "kernel/rtnl.h"

namespace kernel {

// The machine kept in `stateDir` over the kernel through `ops` (null: rtnetlink). `sysRoot` is
// where sysfs is. With `watch`, the kernel's notifications (`events`, null: rtnetlink's) say when
// to read it again; without, every read asks the kernel. A change a killed program left half done
// is finished first. Throws core::MachineError or ConfigError.
std::unique_ptr<core::Machine> Open(const std::string& stateDir, std::unique_ptr<KernelOps> ops = nullptr,
                                    const std::string& sysRoot = "/sys", bool watch = true,
                                    std::unique_ptr<LinkEvents> events = nullptr);
// /var/lib/mivora-team for root, else the simulated machine's default folder.
std::string DefaultStateDir();

class Hardware final : public core::Hardware {
public:
    Hardware(const std::string& stateDir, std::unique_ptr<KernelOps> ops, std::string sysRoot, KernelConfig config,
             bool watch, std::unique_ptr<LinkEvents> events);
    ~Hardware() override;

    const char* Kind() const override { return "kernel"; }
    bool Overlay(core::Profile& state, bool replaced) override;
    win::DWORD OpenDevice(const core::Profile& state, const win::GUID& id) override;
    win::DWORD DeviceControl(const core::Profile& state, const win::GUID& id, win::DWORD controlCode, const void* in,
                             win::DWORD inSize, void* out, win::DWORD outSize, win::DWORD* returned) override;
    std::vector<win::MachineBackend::IpInterface> IpInterfaces(const core::Profile& state) override;
    win::HRESULT Commit(const std::vector<core::TeamProfile>& teams,
                        const std::vector<core::TeamProfile>& before) override;
    void Committed() override;
    // Makes the kernel match the committed teams. 0, or the failure (the kernel's reason in `why`).
    win::HRESULT Reconcile(const std::vector<core::TeamProfile>& teams, std::string& why) override;
    // Whether a change was left unfinished by a program that died.
    bool Interrupted() const override;
    // Why the kernel refused this process's last change, empty when it did not.
    std::string RefusalCause() const override;
    std::string InterfaceName(const win::GUID& adapter) const override { return InterfaceOf(adapter); }
    void Stop() override;
    std::vector<core::LinkChange> TakeLinkChanges(bool& lost) override;

    const KernelConfig& Config() const { return config_; }
    // The kernel name of an adapter, empty when the id is none of the kernel's.
    std::string InterfaceOf(const win::GUID& adapter) const;

private:
    // The kernel as it is now (links and addresses), read again when a notification came.
    struct View {
        std::vector<Link> links;
        std::vector<Ipv4Address> addresses;
        std::vector<core::AdapterProfile> adapters;
        std::map<win::GUID, std::string> interfaces;  // adapter id -> interface name
    };
    // kLast: the view of the last read, unless a notification the watcher took came since.
    // kCurrent: the same, once the notifications still waiting are taken in too: the kernel as it
    // is, as far as links go. kFresh: read again (counters move without notifications).
    enum class Freshness { kLast, kCurrent, kFresh };
    std::shared_ptr<const View> CurrentView(Freshness freshness = Freshness::kLast) const;
    std::shared_ptr<const View> ReadView() const;
    void Watch();
    // Takes the waiting notifications in; with `changed`, the view is read again in any case.
    void TakeEvents(bool changed) const;
    // Under the kernel lock: plans from the kernel as it is to `teams`, records the intent, acts.
    win::HRESULT MakeKernelMatch(const std::vector<core::TeamProfile>& teams, std::string& why, Freshness freshness,
                                 std::size_t* steps = nullptr);

    std::unique_ptr<KernelOps> ops_;
    std::string sysRoot_;
    KernelConfig config_;
    OwnedStore owned_;
    mutable std::mutex viewMutex_;
    mutable std::shared_ptr<const View> view_;
    mutable FactsCache facts_;  // under viewMutex_
    mutable std::uint64_t viewGeneration_ = ~std::uint64_t{0};
    mutable std::uint64_t overlaidGeneration_ = ~std::uint64_t{0};
    // Counts the kernel's changes the machine heard of; taking notifications and counting them is
    // one step under eventsMutex_, so that a count read after TakeEvents covers them.
    mutable std::atomic<std::uint64_t> generation_{0};
    mutable std::mutex eventsMutex_;
    std::unique_ptr<LinkEvents> events_;
    // Under eventsMutex_: each interface's name and link as the last notification that found it up
    // told (by index), and the changes not taken yet.
    mutable std::map<int, std::pair<std::string, bool>> carriers_;
    mutable std::vector<core::LinkChange> linkChanges_;
    mutable bool linksLost_ = false;
    bool wantLinks_ = false;
    std::atomic<bool> stopping_{false};
    mutable std::mutex refusalMutex_;
    std::string lastRefusal_;
    std::thread watcher_;
};

}  // namespace kernel
