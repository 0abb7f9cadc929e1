// KernelOps over rtnetlink, through libnl: one socket per object, requests acknowledged one by
// one, the kernel's extended acknowledgement kept as the reason of a refusal.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "kernel/kernel_ops.h"

namespace kernel {

// Null when no netlink socket can be had (the message says why). `messageBytes` caps each
// request's message (tests show what a request that does not fit answers); 0: libnl's default.
std::unique_ptr<KernelOps> OpenRtnl(std::string& why, std::size_t messageBytes = 0);

// The kernel's link notifications. The kernel queues them before it answers the request that made
// the change, so what Drain finds covers every change made before it was called.
class LinkEvents {
public:
    virtual ~LinkEvents() = default;
    // Returns once a notification is waiting (true) or `timeoutMs` passed (false); takes none.
    virtual bool Wait(int timeoutMs) = 0;
    // Takes every notification waiting; true when there was one, or when some were lost.
    virtual bool Drain() = 0;
    // The links the notifications Drain took described, in their order, since the last call; a
    // link removed has index < 0 (its index negated). `lost`: some notifications never came.
    virtual std::vector<Link> TakeNotes(bool& lost) {
        lost = false;
        return {};
    }
};
std::unique_ptr<LinkEvents> OpenLinkEvents();

}  // namespace kernel
