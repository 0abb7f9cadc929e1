// KernelOps over rtnetlink, through libnl: one socket per object, requests acknowledged one by
// one, the kernel's extended acknowledgement kept as the reason of a refusal.
#pragma once

#include <memory>

#include "kernel/kernel_ops.h"

namespace kernel {

// Null when no netlink socket can be had (the message says why).
std::unique_ptr<KernelOps> OpenRtnl(std::string& why);

// Waits on the kernel's link notifications: each call returns once one arrived (true) or
// `timeoutMs` passed (false).
class LinkEvents {
public:
    virtual ~LinkEvents() = default;
    virtual bool Wait(int timeoutMs) = 0;
};
std::unique_ptr<LinkEvents> OpenLinkEvents();

}  // namespace kernel
