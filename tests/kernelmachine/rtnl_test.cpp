// A netlink request that does not fit its message is refused before it is sent, naming the
// attribute that did not fit. Every size here is below what the request needs, so nothing reaches
// the kernel.
#include <gtest/gtest.h>

#include "kernel/rtnl.h"

namespace kernel {
namespace {

std::unique_ptr<KernelOps> Capped(std::size_t bytes) {
    std::string why;
    auto ops = OpenRtnl(why, bytes);
    if (!ops) ADD_FAILURE() << why;
    return ops;
}

TEST(KernelNetlink, ARequestThatDoesNotFitNamesTheAttribute) {
    BondOptions o;
    o.mode = BOND_MODE_ACTIVEBACKUP;
    o.miimon = 100;
    // Header 32 bytes, then the interface name, the MTU, the link info nest, its kind, the bond's
    // nest and its options: each size leaves out the next one.
    struct Row {
        std::size_t bytes;
        const char* attribute;
    } rows[] = {
        {24, "struct ifinfomsg"},  {40, "IFLA_IFNAME"},
        {48, "IFLA_MTU"},          {52, "IFLA_LINKINFO"},
        {64, "IFLA_INFO_KIND"},    {68, "IFLA_INFO_DATA"},
        {76, "IFLA_BOND_MODE"},    {84, "IFLA_BOND_MIIMON"},
        {92, "IFLA_BOND_UPDELAY"}, {100, "IFLA_BOND_PRIMARY_RESELECT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        auto ops = Capped(row.bytes);
        if (!ops) return;
        KernelError e = ops->CreateBond("zvtx", o, 9000);
        EXPECT_EQ(e.error, EMSGSIZE);
        EXPECT_EQ(e.reason, std::string("netlink: cannot add ") + row.attribute + " to the message");
    }
    // An alias as long as the kernel keeps.
    auto ops = Capped(300);
    if (!ops) return;
    EXPECT_EQ(ops->SetAlias("zvtx", std::string(255, 'a')).reason, "netlink: cannot add IFLA_IFALIAS to the message");
}

}  // namespace
}  // namespace kernel
