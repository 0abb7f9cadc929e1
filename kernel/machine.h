// The kernel machine: the teaming service of the simulated machine (its rules, records, COM classes,
// state directory and write lock) over the running Linux kernel. Its adapters are the kernel's
// Ethernet interfaces, its driver answers come from netlink, ethtool and sysfs, and every committed
// configuration is made the kernel's: bonds, their members and options, 8021q links.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "kernel/discovery.h"
#include "kernel/kernel_ops.h"
#include "kernel/owned.h"
#include "sim/machine.h"

namespace kernel {

class LinkEvents;

class Machine final : public sim::Machine {
public:
    // The machine kept in `stateDir` over `ops` (null: rtnetlink). `sysRoot` is where sysfs is.
    // Unless `reconcile` is false, a change a killed program left half done is finished first.
    // Throws sim::MachineError or ConfigError.
    static std::unique_ptr<Machine> Open(const std::string& stateDir, std::unique_ptr<KernelOps> ops = nullptr,
                                         const std::string& sysRoot = "/sys", bool watch = true);
    // /var/lib/mivora-team for root, else the simulated machine's default folder.
    static std::string DefaultStateDir();

    ~Machine() override;

    // Makes the kernel match the committed teams. 0, or the failure (the kernel's reason in `why`).
    win::HRESULT Reconcile(std::string& why);
    // Whether a change was left unfinished by a program that died.
    bool Interrupted() const;
    // Why the kernel refused this process's last change, empty when it did not.
    std::string LastRefusal() const;

    const KernelConfig& Config() const { return config_; }
    // The kernel name of an adapter, empty when the id is none of the kernel's.
    std::string InterfaceOf(const win::GUID& adapter) const;

    // sim::Machine
    win::HRESULT CommitTeams(const std::vector<sim::TeamProfile>& teams) override;
    // The state's undo of a killed or unconfirmed run of changes, then the kernel made to match it.
    std::string FinishOffChange(int claimFd = -1) override;
    win::DWORD OpenDevice(const win::GUID& id) override;
    win::DWORD DeviceControl(const win::GUID& id, win::DWORD controlCode, const void* in, win::DWORD inSize, void* out,
                             win::DWORD outSize, win::DWORD* returned) override;
    std::vector<IpInterface> IpInterfaces() override;

protected:
    bool OverlayLive(sim::Profile& state, bool replaced) const override;

private:
    Machine(std::string stateDir, std::unique_ptr<sim::StateStore> store, sim::Profile profile,
            std::unique_ptr<KernelOps> ops, std::string sysRoot, KernelConfig config);

    // The kernel as it is now (links and addresses), read again when a notification came.
    struct View {
        std::vector<Link> links;
        std::vector<Ipv4Address> addresses;
        std::vector<sim::AdapterProfile> adapters;
        std::map<win::GUID, std::string> interfaces;  // adapter id -> interface name
    };
    std::shared_ptr<const View> CurrentView(bool fresh = false) const;
    std::shared_ptr<const View> ReadView() const;
    void Watch();
    // Under the kernel lock: plans from the kernel as it is to `teams`, records the intent, acts.
    win::HRESULT MakeKernelMatch(const std::vector<sim::TeamProfile>& teams, const sim::Profile& state,
                                 std::string& why, std::size_t* steps = nullptr);

    std::unique_ptr<KernelOps> ops_;
    std::string sysRoot_;
    KernelConfig config_;
    OwnedStore owned_;
    mutable std::mutex viewMutex_;
    mutable std::shared_ptr<const View> view_;
    mutable std::uint64_t viewGeneration_ = ~std::uint64_t{0};
    mutable std::uint64_t overlaidGeneration_ = ~std::uint64_t{0};
    std::atomic<std::uint64_t> generation_{0};
    std::unique_ptr<LinkEvents> events_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex refusalMutex_;
    std::string lastRefusal_;
    std::thread watcher_;
};

}  // namespace kernel
