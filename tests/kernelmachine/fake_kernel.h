// A kernel in memory behind KernelOps: links with bond and VLAN data, and a refusal on demand.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/kernel_ops.h"
#include "kernel/rtnl.h"

#include <linux/if_arp.h>

namespace kernel::testing {

// Answers the KernelOps calls from a list of links in memory, so that tests run without a real
// network. A call that changes something goes through Count first, which numbers it, raises the
// notification flag and may refuse it before any link is touched. Only then does the call look up
// its link by name and edit it, or return the errno a kernel would give. The reading calls leave
// that count alone. FakeEvents holds a reference to the same kernel and takes the flag and the
// notes from it, so the kernel must outlive it.
class FakeKernel final : public KernelOps {
public:
    std::vector<Link> links;
    // Add only raises it, so a deleted link's number does not come back, and 0 stays free to mean
    // "no master" and "no parent".
    int nextIndex = 100;
    // The `failAt`-th change (counted from 1) is refused with `failError`; 0: none is.
    int failAt = 0;
    int failError = EINVAL;
    // Refused calls and calls that end in ENODEV count too, because Count runs before any other
    // check.
    int changes = 0;
    int reads = 0;  // link dumps
    // A notification waits: every change sets it, as the kernel's do.
    std::atomic<bool> notified{false};
    // What the notifications a test sends say (set `notified` with them).
    std::mutex notesMutex;
    std::vector<Link> notes;

    // The reference points into `links`: the next Add or DeleteLink may move the elements, so use
    // it before then.
    Link& Add(const std::string& name, const std::string& kind = "") {
        Link l;
        l.index = nextIndex++;
        l.name = name;
        l.kind = kind;
        l.type = ARPHRD_ETHER;
        l.mtu = 1500;
        // The low byte of the index ends the address: the first link, index 100, gets
        // 02:00:00:00:00:64.
        l.address = {0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(l.index)};
        links.push_back(l);
        return links.back();
    }
    // Gives null for an unknown name. The pointer goes stale as soon as a link is added or erased.
    Link* Find(const std::string& name) {
        for (auto& l : links)
            if (l.name == name) return &l;
        return nullptr;
    }

    KernelError Links(std::vector<Link>& out) override {
        ++reads;
        out = links;
        return {};
    }
    KernelError Addresses(std::vector<Ipv4Address>& out) override {
        out.clear();
        return {};
    }
    // The new bond starts down and without members. An `mtu` of 0 keeps the 1500 that Add sets.
    KernelError CreateBond(const std::string& name, const BondOptions& options, std::uint32_t mtu) override {
        if (auto e = Count()) return e;
        if (Find(name)) return {EEXIST, "File exists"};
        Link& l = Add(name, "bond");
        l.bond = options;
        if (mtu != 0) l.mtu = mtu;
        return {};
    }
    KernelError ChangeBond(const std::string& name, const BondChange& c) override {
        if (auto e = Count()) return e;
        Link* l = Find(name);
        if (!l || !l->bond) return {ENODEV, "No such device"};
        // Checked before the first option is written, so a change refused here leaves the bond as
        // it was. Below, an option that is not set in `c` keeps its value.
        if (c.needsDown() && l->up()) return {EBUSY, "bond is up"};
        if (c.miimon) l->bond->miimon = *c.miimon;
        if (c.updelay) l->bond->updelay = *c.updelay;
        if (c.primary) l->bond->primary = *c.primary;
        if (c.primaryReselect) l->bond->primaryReselect = *c.primaryReselect;
        if (c.xmitHashPolicy) l->bond->xmitHashPolicy = *c.xmitHashPolicy;
        if (c.lacpRate) l->bond->lacpRate = *c.lacpRate;
        if (c.lacpActive) l->bond->lacpActive = *c.lacpActive;
        return {};
    }
    KernelError CreateVlan(const std::string& name, const std::string& parent, std::uint16_t id) override {
        if (auto e = Count()) return e;
        Link* p = Find(parent);
        if (!p) return {ENODEV, "No such device"};
        // Copied before Add, whose push_back may move the links and leave `p` dangling.
        int parentIndex = p->index;
        Link& l = Add(name, "vlan");
        l.parent = parentIndex;
        l.vlanId = id;
        return {};
    }
    // Members of a deleted bond are released and closed, and VLANs on the deleted link go with it.
    // A plan therefore finds the members down afterwards.
    KernelError DeleteLink(const std::string& name) override {
        if (auto e = Count()) return e;
        Link* l = Find(name);
        if (!l) return {ENODEV, "No such device"};
        // Kept as a number because erasing shifts the elements that `l` points into.
        int index = l->index;
        for (auto& m : links)
            if (m.master == index) {
                m.master = 0;
                m.flags &= ~static_cast<unsigned>(IFF_UP);
            }
        std::erase_if(links,
                      [&](const Link& x) { return x.index == index || (x.kind == "vlan" && x.parent == index); });
        return {};
    }
    // The link must be down and the new name free. A plan that renames a running link has to take
    // it down first and bring it up again.
    KernelError RenameLink(const std::string& name, const std::string& newName) override {
        if (auto e = Count()) return e;
        Link* l = Find(name);
        if (!l) return {ENODEV, "No such device"};
        if (Find(newName)) return {EEXIST, "File exists"};
        if (l->up()) return {EBUSY, "Device or resource busy"};
        l->name = newName;
        return {};
    }
    // An empty `master` releases the link. Moving from one bond to another takes two calls, since
    // a link that still has a master is refused with EBUSY.
    KernelError SetMaster(const std::string& name, const std::string& master) override {
        if (auto e = Count()) return e;
        Link* l = Find(name);
        if (!l) return {ENODEV, "No such device"};
        if (master.empty()) {
            // As the bonding driver does: a released member is closed.
            if (l->master) l->flags &= ~static_cast<unsigned>(IFF_UP);
            l->master = 0;
            return {};
        }
        Link* m = Find(master);
        if (!m) return {ENODEV, "No such device"};
        if (l->master) return {EBUSY, "Device or resource busy"};
        l->master = m->index;
        // The member takes the bond's MTU and keeps it after its release; whoever releases it must
        // set the old value again.
        l->mtu = m->mtu;
        l->flags |= IFF_UP;  // the bond opens its member
        return {};
    }
    KernelError SetUp(const std::string& name, bool up) override {
        if (auto e = Count()) return e;
        Link* l = Find(name);
        if (!l) return {ENODEV, "No such device"};
        l->flags = up ? (l->flags | IFF_UP) : (l->flags & ~static_cast<unsigned>(IFF_UP));
        return {};
    }
    // A bond hands its new MTU on to its members, so a prior value has to be noted before this
    // call.
    KernelError SetMtu(const std::string& name, std::uint32_t mtu) override {
        if (auto e = Count()) return e;
        Link* l = Find(name);
        if (!l) return {ENODEV, "No such device"};
        l->mtu = mtu;
        for (auto& m : links)
            if (m.master == l->index) m.mtu = mtu;
        return {};
    }
    KernelError SetAddress(const std::string& name, const Mac& mac) override {
        if (auto e = Count()) return e;
        Link* l = Find(name);
        if (!l) return {ENODEV, "No such device"};
        l->address = mac;
        return {};
    }
    KernelError SetAlias(const std::string& name, const std::string& alias) override {
        if (auto e = Count()) return e;
        Link* l = Find(name);
        if (!l) return {ENODEV, "No such device"};
        l->alias = alias;
        return {};
    }

    // Counts neither as a change nor as a link dump, so it does not disturb `failAt` or `reads`.
    KernelError ReadFeatures(const std::string& name, Features& features) override {
        Link* l = Find(name);
        if (!l) return {ENODEV, "No such device"};
        features = l->features;
        return {};
    }
    KernelError SetFeatures(const std::string& name, const FeatureValues& values) override {
        if (auto e = Count()) return e;
        Link* l = Find(name);
        if (!l) return {ENODEV, "No such device"};
        for (auto& [feature, on] : values) {
            auto it = l->features.find(feature);
            // A feature that the link lacks or the driver fixes is refused, even when the value
            // asked for is the one it has.
            if (it == l->features.end() || !it->second.changeable) return {EOPNOTSUPP, "Operation not supported"};
            it->second.active = on;
        }
        return {};
    }

private:
    // The flag is raised for a refused change as well. Just the one call whose number equals
    // `failAt` fails; later ones pass, which lets a test's put-back run succeed after the refusal.
    KernelError Count() {
        ++changes;
        notified = true;
        if (failAt != 0 && changes == failAt) return {failError, "refused by the test"};
        return {};
    }
};

// The fake kernel's notifications. The watcher never finds one waiting, so that the machine takes
// them in only where it must (and a test sees exactly when it reads the kernel again).
class FakeEvents final : public LinkEvents {
public:
    explicit FakeEvents(FakeKernel& kernel) : kernel_(kernel) {}
    // Sleeping at most 5 ms keeps a polling caller from spinning and still returns to it soon.
    bool Wait(int timeoutMs) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
        return false;
    }
    // Reads and clears the flag in one atomic step, so a change made meanwhile is not lost.
    bool Drain() override { return kernel_.notified.exchange(false); }
    // Hands over the waiting notes and leaves the list empty, under the lock because a test may be
    // adding to it from another thread.
    std::vector<Link> TakeNotes(bool& lost) override {
        lost = false;
        std::lock_guard lock(kernel_.notesMutex);
        return std::exchange(kernel_.notes, {});
    }

private:
    FakeKernel& kernel_;
};

}  // namespace kernel::testing
