/*
 * Builds rtnetlink requests with libnl, sends them on one socket and turns the answers into Link
 * and Ipv4Address values or a KernelError. A change is written into a Request, which remembers the
 * first part that did not fit, and goes through Run, which reads until an acknowledgement, the end
 * of a dump or an error marks the Exchange done. Dumps take the same way with a callback that
 * parses each message. A second socket, joined to the link group, carries notifications: Drain
 * parses them with the same ParseLink and TakeNotes hands them over. Offload features go through
 * the ethtool functions instead.
 */
#include "kernel/rtnl.h"
#include "kernel/ethtool.h"

// Before the kernel's headers, which then leave out what glibc declares.
#include <net/if.h>

#include <arpa/inet.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netlink/attr.h>
#include <netlink/msg.h>
#include <netlink/netlink.h>
#include <netlink/socket.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

#ifndef SOL_NETLINK
// The option level OpenRtnl needs for its setsockopt calls; some C library headers do not define
// it.
#define SOL_NETLINK 270
#endif

namespace kernel {

namespace {

struct SocketDeleter {
    void operator()(nl_sock* s) const { nl_socket_free(s); }
};
struct MsgDeleter {
    void operator()(nl_msg* m) const { nlmsg_free(m); }
};
using Msg = std::unique_ptr<nl_msg, MsgDeleter>;

// strnlen stops at the attribute's length, so text without a terminating zero is not read past its
// end, and text with one is returned without it. A missing attribute and an empty one both give an
// empty string.
std::string Text(nlattr* a) {
    if (a == nullptr) return {};
    const char* s = static_cast<const char*>(nla_data(a));
    return std::string(s, strnlen(s, static_cast<std::size_t>(nla_len(a))));
}

// A missing or too short attribute gives `otherwise`; a longer one is read from its first bytes.
// The value is copied out with memcpy because attributes are aligned to four bytes, which is too
// little for a direct read of an eight-byte type.
template <class T>
T Get(nlattr* a, T otherwise = {}) {
    if (a == nullptr || static_cast<std::size_t>(nla_len(a)) < sizeof(T)) return otherwise;
    T value;
    std::memcpy(&value, nla_data(a), sizeof value);
    return value;
}

// Leaves `mac` as it was unless the attribute holds exactly six bytes, so the caller's default
// survives a link whose hardware address has another length, such as InfiniBand's twenty bytes.
bool GetMac(nlattr* a, Mac& mac) {
    if (a == nullptr || nla_len(a) != 6) return false;
    std::memcpy(mac.data(), nla_data(a), 6);
    return true;
}

// link.bond is assigned only after the nested attributes parsed, so a malformed answer leaves it
// as it was rather than half filled.
void ParseBond(nlattr* data, Link& link) {
    nlattr* tb[IFLA_BOND_MAX + 1] = {};
    if (nla_parse_nested(tb, IFLA_BOND_MAX, data, nullptr) < 0) return;
    BondOptions o;
    o.mode = Get<std::uint8_t>(tb[IFLA_BOND_MODE]);
    o.miimon = Get<std::uint32_t>(tb[IFLA_BOND_MIIMON]);
    o.updelay = Get<std::uint32_t>(tb[IFLA_BOND_UPDELAY]);
    // The kernel gives the primary as an interface index while BondOptions holds a name. If that
    // interface went away between the answer and this lookup, the primary stays empty.
    if (tb[IFLA_BOND_PRIMARY]) {
        char name[IF_NAMESIZE] = {};
        if (if_indextoname(Get<std::uint32_t>(tb[IFLA_BOND_PRIMARY]), name)) o.primary = name;
    }
    o.primaryReselect = Get<std::uint8_t>(tb[IFLA_BOND_PRIMARY_RESELECT]);
    o.xmitHashPolicy = Get<std::uint8_t>(tb[IFLA_BOND_XMIT_HASH_POLICY]);
    o.lacpRate = Get<std::uint8_t>(tb[IFLA_BOND_AD_LACP_RATE]);
    // A kernel without the option is always active.
    o.lacpActive = Get<std::uint8_t>(tb[IFLA_BOND_AD_LACP_ACTIVE], kLacpActiveOn);
    link.bond = o;
    // A missing attribute gives 0, which matches no member, as interface indexes start at 1.
    link.activeSlave = static_cast<int>(Get<std::uint32_t>(tb[IFLA_BOND_ACTIVE_SLAVE]));
    // The kernel sends this nest for 802.3ad bonds. ad.valid tells an aggregator that was really
    // reported from the zeros of the other modes.
    if (tb[IFLA_BOND_AD_INFO]) {
        nlattr* ad[IFLA_BOND_AD_INFO_MAX + 1] = {};
        if (nla_parse_nested(ad, IFLA_BOND_AD_INFO_MAX, tb[IFLA_BOND_AD_INFO], nullptr) == 0) {
            link.ad.valid = true;
            link.ad.aggregatorId = Get<std::uint16_t>(ad[IFLA_BOND_AD_INFO_AGGREGATOR]);
            link.ad.portCount = Get<std::uint16_t>(ad[IFLA_BOND_AD_INFO_NUM_PORTS]);
            link.ad.actorKey = Get<std::uint16_t>(ad[IFLA_BOND_AD_INFO_ACTOR_KEY]);
            link.ad.partnerKey = Get<std::uint16_t>(ad[IFLA_BOND_AD_INFO_PARTNER_KEY]);
            GetMac(ad[IFLA_BOND_AD_INFO_PARTNER_MAC], link.ad.partnerMac);
        }
    }
}

// s.valid means that the nest parsed, not that every field was sent: the kernel adds the
// aggregator and the port states in 802.3ad mode alone, and they read 0 otherwise.
void ParseSlave(nlattr* data, Link& link) {
    nlattr* tb[IFLA_BOND_SLAVE_MAX + 1] = {};
    if (nla_parse_nested(tb, IFLA_BOND_SLAVE_MAX, data, nullptr) < 0) return;
    SlaveInfo& s = link.slave;
    s.valid = true;
    s.state = Get<std::uint8_t>(tb[IFLA_BOND_SLAVE_STATE]);
    s.miiStatus = Get<std::uint8_t>(tb[IFLA_BOND_SLAVE_MII_STATUS]);
    s.linkFailureCount = Get<std::uint32_t>(tb[IFLA_BOND_SLAVE_LINK_FAILURE_COUNT]);
    GetMac(tb[IFLA_BOND_SLAVE_PERM_HWADDR], s.permanentMac);
    s.aggregatorId = Get<std::uint16_t>(tb[IFLA_BOND_SLAVE_AD_AGGREGATOR_ID]);
    s.actorOperPortState = Get<std::uint8_t>(tb[IFLA_BOND_SLAVE_AD_ACTOR_OPER_PORT_STATE]);
    s.partnerOperPortState = Get<std::uint16_t>(tb[IFLA_BOND_SLAVE_AD_PARTNER_OPER_PORT_STATE]);
}

// Serves both the dump and the notifications. False means the message is of another type or
// malformed, and the caller then drops `link`.
bool ParseLink(nlmsghdr* hdr, Link& link) {
    if (hdr->nlmsg_type != RTM_NEWLINK) return false;
    auto* ifi = static_cast<ifinfomsg*>(nlmsg_data(hdr));
    nlattr* tb[IFLA_MAX + 1] = {};
    if (nlmsg_parse(hdr, sizeof(ifinfomsg), tb, IFLA_MAX, nullptr) < 0) return false;
    link.index = ifi->ifi_index;
    link.type = ifi->ifi_type;
    link.flags = ifi->ifi_flags;
    link.name = Text(tb[IFLA_IFNAME]);
    link.master = static_cast<int>(Get<std::uint32_t>(tb[IFLA_MASTER]));
    link.parent = static_cast<int>(Get<std::uint32_t>(tb[IFLA_LINK]));
    // The carrier attribute wins when it is there; without it the lower-up flag of the header
    // stands in.
    link.carrier = tb[IFLA_CARRIER] ? Get<std::uint8_t>(tb[IFLA_CARRIER]) != 0 : (ifi->ifi_flags & IFF_LOWER_UP) != 0;
    link.mtu = Get<std::uint32_t>(tb[IFLA_MTU]);
    link.maxMtu = Get<std::uint32_t>(tb[IFLA_MAX_MTU]);
    GetMac(tb[IFLA_ADDRESS], link.address);
    Mac perm{};
    // Set only when the kernel gave a six-byte address, so that a link without a permanent address
    // can be told from one whose address is zeros.
    if (GetMac(tb[IFLA_PERM_ADDRESS], perm)) link.permanentAddress = perm;
    link.alias = Text(tb[IFLA_IFALIAS]);
    link.parentBus = Text(tb[IFLA_PARENT_DEV_BUS_NAME]);
    link.parentDevice = Text(tb[IFLA_PARENT_DEV_NAME]);
    // The size is tested before the copy: a shorter statistics block leaves the counters at their
    // defaults instead of reading beyond the attribute.
    if (tb[IFLA_STATS64] && static_cast<std::size_t>(nla_len(tb[IFLA_STATS64])) >= sizeof(rtnl_link_stats64)) {
        rtnl_link_stats64 stats;
        std::memcpy(&stats, nla_data(tb[IFLA_STATS64]), sizeof stats);
        link.txBytes = stats.tx_bytes;
        link.rxBytes = stats.rx_bytes;
        link.txPackets = stats.tx_packets;
        link.rxPackets = stats.rx_packets;
    }
    // A link has a kind of its own and, when enslaved, the kind of its master, and the two are
    // independent. A VLAN that is a member of a bond gets both its vlanId and its slave info here.
    if (tb[IFLA_LINKINFO]) {
        nlattr* info[IFLA_INFO_MAX + 1] = {};
        if (nla_parse_nested(info, IFLA_INFO_MAX, tb[IFLA_LINKINFO], nullptr) == 0) {
            link.kind = Text(info[IFLA_INFO_KIND]);
            link.slaveKind = Text(info[IFLA_INFO_SLAVE_KIND]);
            if (link.kind == "bond" && info[IFLA_INFO_DATA]) ParseBond(info[IFLA_INFO_DATA], link);
            if (link.kind == "vlan" && info[IFLA_INFO_DATA]) {
                nlattr* vlan[IFLA_VLAN_MAX + 1] = {};
                if (nla_parse_nested(vlan, IFLA_VLAN_MAX, info[IFLA_INFO_DATA], nullptr) == 0)
                    link.vlanId = Get<std::uint16_t>(vlan[IFLA_VLAN_ID]);
            }
            if (link.slaveKind == "bond" && info[IFLA_INFO_SLAVE_DATA]) ParseSlave(info[IFLA_INFO_SLAVE_DATA], link);
        }
    }
    return true;
}

std::string Dotted(const void* bytes) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, bytes, text, sizeof text);
    return text;
}

std::string MaskText(unsigned prefix) {
    // Shifting a 32-bit value by 32 is undefined, so prefix 0 has its own case. For prefix 24 the
    // shift is 8, giving 0xFFFFFF00; htonl puts it in the network order Dotted reads, and the text
    // is 255.255.255.0.
    std::uint32_t mask = prefix == 0 ? 0 : htonl(~std::uint32_t{0} << (32 - prefix));
    return Dotted(&mask);
}

// One request's answers: the messages a dump brings, then its end or the kernel's error.
struct Exchange {
    // Left empty by requests that only change something; OnValid then passes over what arrives.
    std::function<void(nlmsghdr*)> onMessage;
    // Set by the finish, acknowledgement and error callbacks; the receive loop in Run ends on it.
    bool done = false;
    KernelError error;
};

// NL_OK lets libnl go on to the next message of the same read, since a dump packs several links
// into one.
int OnValid(nl_msg* msg, void* arg) {
    auto* x = static_cast<Exchange*>(arg);
    if (x->onMessage) x->onMessage(nlmsg_hdr(msg));
    return NL_OK;
}

int OnFinish(nl_msg*, void* arg) {
    static_cast<Exchange*>(arg)->done = true;
    return NL_STOP;
}

int OnError(sockaddr_nl*, nlmsgerr* e, void* arg) {
    auto* x = static_cast<Exchange*>(arg);
    x->done = true;
    // The kernel sends the code negated: -16 arrives for EBUSY and is stored as 16, the form
    // strerror takes.
    x->error.error = -e->error;
    // The extended acknowledgement follows the error (and the request, unless capped).
    auto* hdr = reinterpret_cast<nlmsghdr*>(reinterpret_cast<char*>(e) - NLMSG_HDRLEN);
    if (hdr->nlmsg_flags & NLM_F_ACK_TLVS) {
        // Offsets count from the error structure, 20 bytes long: four of code and 16 of the
        // request's header. Capped, the attributes start at 20. Uncapped, the request's payload
        // lies between, so for a request of 60 bytes they start at 20 + 44 = 64.
        std::size_t offset = sizeof(nlmsgerr);
        if (!(hdr->nlmsg_flags & NLM_F_CAPPED)) offset += e->msg.nlmsg_len - NLMSG_HDRLEN;
        std::size_t total = hdr->nlmsg_len - NLMSG_HDRLEN;
        if (offset < total) {
            nlattr* tb[NLMSGERR_ATTR_MAX + 1] = {};
            auto* attrs = reinterpret_cast<nlattr*>(reinterpret_cast<char*>(e) + offset);
            if (nla_parse(tb, NLMSGERR_ATTR_MAX, attrs, static_cast<int>(total - offset), nullptr) == 0)
                x->error.reason = Text(tb[NLMSGERR_ATTR_MSG]);
        }
    }
    // Reached with an empty reason when the kernel attached no message, or when its attributes did
    // not parse; the C library's text for the code is used then.
    if (x->error.reason.empty()) x->error.reason = std::strerror(x->error.error);
    return NL_STOP;
}

// nl_send_auto asks for an acknowledgement by default, so a change the kernel accepted ends here,
// whereas a dump ends in OnFinish.
int OnAck(nl_msg*, void* arg) {
    static_cast<Exchange*>(arg)->done = true;
    return NL_STOP;
}

// An attribute's number and its name, for the error when it does not fit.
#define NAMED(attribute) attribute, #attribute

// A request being written. Each part is checked as it is added; the first that does not fit in
// the message is named in the error, nothing after it is added, and the request is not sent.
class Request {
public:
    // `bytes` 0: libnl's default size.
    template <class Header>
    Request(int type, int flags, Header header, const char* headerName, std::size_t bytes)
        : msg_(bytes ? nlmsg_alloc_size(NLMSG_ALIGN(bytes)) : nlmsg_alloc()) {
        // msg_ stays null here, and the error is what keeps the methods below from using it: each
        // of them tests error_ before it touches the message.
        if (!msg_) {
            error_ = {ENOMEM, "no memory for a netlink message"};
            return;
        }
        // Port and sequence number are left for libnl to fill in when the message is sent. The
        // family's header has to follow directly, before any attribute, because the kernel finds
        // the attributes by its size.
        if (nlmsg_put(msg_.get(), NL_AUTO_PORT, NL_AUTO_SEQ, type, 0, flags) == nullptr)
            Fail("the netlink header");
        else
            Check(nlmsg_append(msg_.get(), &header, sizeof header, NLMSG_ALIGNTO), headerName);
    }

    void U8(int type, const char* name, std::uint8_t value) {
        if (!error_) Check(nla_put_u8(msg_.get(), type, value), name);
    }
    void U16(int type, const char* name, std::uint16_t value) {
        if (!error_) Check(nla_put_u16(msg_.get(), type, value), name);
    }
    void U32(int type, const char* name, std::uint32_t value) {
        if (!error_) Check(nla_put_u32(msg_.get(), type, value), name);
    }
    // Written with its terminating zero, and cut at the first zero byte inside `value`; Bytes
    // writes exactly `size` bytes and adds nothing.
    void String(int type, const char* name, const std::string& value) {
        if (!error_) Check(nla_put_string(msg_.get(), type, value.c_str()), name);
    }
    void Bytes(int type, const char* name, const void* data, std::size_t size) {
        if (!error_) Check(nla_put(msg_.get(), type, static_cast<int>(size), data), name);
    }
    // A nested attribute: the ones added until End go inside it.
    nlattr* Nest(int type, const char* name) {
        // After an error this gives null, and End accepts null, so callers can write nested parts
        // straight through without a test at each step.
        if (error_) return nullptr;
        nlattr* nest = nla_nest_start(msg_.get(), type);
        if (nest == nullptr) Fail(name);
        return nest;
    }
    // Writes the nest's length, measured from its start to the message's present end. It must
    // therefore come after the last attribute meant for the nest and before the first one outside
    // it.
    void End(nlattr* nest, const char* name) {
        if (!error_ && nest != nullptr) Check(nla_nest_end(msg_.get(), nest), name);
    }

    nl_msg* msg() const { return msg_.get(); }
    const KernelError& error() const { return error_; }

private:
    void Check(int result, const char* name) {
        if (result < 0) Fail(name);
    }
    void Fail(const char* name) {
        if (!error_) error_ = {EMSGSIZE, std::string("netlink: cannot add ") + name + " to the message"};
    }

    Msg msg_;
    KernelError error_;
};

// Owns the socket. Requests are built and interface names looked up before the lock is taken; the
// mutex covers just the exchange in Run.
class Rtnl final : public KernelOps {
public:
    Rtnl(nl_sock* sock, std::size_t messageBytes) : sock_(sock), messageBytes_(messageBytes) {}

    // The list is emptied first and filled as messages come in, so after an error it may hold a
    // part of the links; use it only when the returned error is empty.
    KernelError Links(std::vector<Link>& links) override {
        links.clear();
        ifinfomsg ifi{};
        ifi.ifi_family = AF_UNSPEC;
        Request r(RTM_GETLINK, NLM_F_DUMP, ifi, "struct ifinfomsg", messageBytes_);
        return Run(r, [&](nlmsghdr* hdr) {
            Link link;
            if (ParseLink(hdr, link)) links.push_back(std::move(link));
        });
    }

    KernelError Addresses(std::vector<Ipv4Address>& addresses) override {
        addresses.clear();
        ifaddrmsg ifa{};
        ifa.ifa_family = AF_INET;
        Request r(RTM_GETADDR, NLM_F_DUMP, ifa, "struct ifaddrmsg", messageBytes_);
        return Run(r, [&](nlmsghdr* hdr) {
            if (hdr->nlmsg_type != RTM_NEWADDR) return;
            auto* a = static_cast<ifaddrmsg*>(nlmsg_data(hdr));
            if (a->ifa_family != AF_INET) return;
            nlattr* tb[IFA_MAX + 1] = {};
            if (nlmsg_parse(hdr, sizeof(ifaddrmsg), tb, IFA_MAX, nullptr) < 0) return;
            // On a point-to-point link IFA_ADDRESS is the peer's address and IFA_LOCAL the
            // interface's own, hence the preference. The length test below matters because Dotted
            // reads four bytes whatever it is given.
            nlattr* local = tb[IFA_LOCAL] ? tb[IFA_LOCAL] : tb[IFA_ADDRESS];
            if (local == nullptr || nla_len(local) != 4) return;
            addresses.push_back({static_cast<int>(a->ifa_index), Dotted(nla_data(local)), MaskText(a->ifa_prefixlen)});
        });
    }

    KernelError CreateBond(const std::string& name, const BondOptions& o, std::uint32_t mtu) override {
        // With NLM_F_EXCL the kernel refuses a name that is already in use; without it the request
        // would alter the existing link. o.primary is not sent, since it names a member and a new
        // bond has none yet; ChangeBond sets it.
        Request r = NewLink(name, NLM_F_CREATE | NLM_F_EXCL);
        if (mtu != 0) r.U32(NAMED(IFLA_MTU), mtu);
        nlattr* info = r.Nest(NAMED(IFLA_LINKINFO));
        r.String(NAMED(IFLA_INFO_KIND), "bond");
        nlattr* data = r.Nest(NAMED(IFLA_INFO_DATA));
        r.U8(NAMED(IFLA_BOND_MODE), o.mode);
        r.U32(NAMED(IFLA_BOND_MIIMON), o.miimon);
        // Must run while `data` is open, so that the options land inside IFLA_INFO_DATA.
        PutModeOptions(r, o);
        r.End(data, "IFLA_INFO_DATA");
        r.End(info, "IFLA_LINKINFO");
        return Run(r);
    }

    KernelError ChangeBond(const std::string& name, const BondChange& c) override {
        // Three cases: no primary in the change sends nothing, an empty one sends index 0, which
        // clears the bond's primary, and a name is sent as its index. A name without an interface
        // is refused before any message is built.
        unsigned primary = 0;
        if (c.primary && !c.primary->empty() && (primary = if_nametoindex(c.primary->c_str())) == 0)
            return {ENODEV, "no interface " + *c.primary};
        // Without NLM_F_CREATE a missing bond is an error instead of a new link.
        Request r = NewLink(name, 0);
        nlattr* info = r.Nest(NAMED(IFLA_LINKINFO));
        // Needed although the link exists: the kernel picks the reader of IFLA_INFO_DATA by the
        // kind.
        r.String(NAMED(IFLA_INFO_KIND), "bond");
        nlattr* data = r.Nest(NAMED(IFLA_INFO_DATA));
        if (c.miimon) r.U32(NAMED(IFLA_BOND_MIIMON), *c.miimon);
        if (c.updelay) r.U32(NAMED(IFLA_BOND_UPDELAY), *c.updelay);
        if (c.primary) r.U32(NAMED(IFLA_BOND_PRIMARY), primary);
        if (c.primaryReselect) r.U8(NAMED(IFLA_BOND_PRIMARY_RESELECT), *c.primaryReselect);
        if (c.xmitHashPolicy) r.U8(NAMED(IFLA_BOND_XMIT_HASH_POLICY), *c.xmitHashPolicy);
        if (c.lacpRate) r.U8(NAMED(IFLA_BOND_AD_LACP_RATE), *c.lacpRate);
        if (c.lacpActive) r.U8(NAMED(IFLA_BOND_AD_LACP_ACTIVE), *c.lacpActive);
        r.End(data, "IFLA_INFO_DATA");
        r.End(info, "IFLA_LINKINFO");
        return Run(r);
    }

    KernelError CreateVlan(const std::string& name, const std::string& parent, std::uint16_t id) override {
        unsigned lower = if_nametoindex(parent.c_str());
        if (lower == 0) return {ENODEV, "no interface " + parent};
        Request r = NewLink(name, NLM_F_CREATE | NLM_F_EXCL);
        // The parent is an attribute of the link itself and so stands outside the link info. No
        // VLAN protocol is sent, which leaves the kernel's default, 802.1Q.
        r.U32(NAMED(IFLA_LINK), lower);
        nlattr* info = r.Nest(NAMED(IFLA_LINKINFO));
        r.String(NAMED(IFLA_INFO_KIND), "vlan");
        nlattr* data = r.Nest(NAMED(IFLA_INFO_DATA));
        r.U16(NAMED(IFLA_VLAN_ID), id);
        r.End(data, "IFLA_INFO_DATA");
        r.End(info, "IFLA_LINKINFO");
        return Run(r);
    }

    KernelError DeleteLink(const std::string& name) override {
        Request r(RTM_DELLINK, 0, ifinfomsg{}, "struct ifinfomsg", messageBytes_);
        r.String(NAMED(IFLA_IFNAME), name);
        return Run(r);
    }

    KernelError RenameLink(const std::string& name, const std::string& newName) override {
        // The link is addressed by index here because IFLA_IFNAME carries the new name.
        unsigned index = if_nametoindex(name.c_str());
        if (index == 0) return {ENODEV, "no interface " + name};
        ifinfomsg ifi{};
        ifi.ifi_index = static_cast<int>(index);
        Request r(RTM_NEWLINK, 0, ifi, "struct ifinfomsg", messageBytes_);
        r.String(NAMED(IFLA_IFNAME), newName);
        return Run(r);
    }

    KernelError SetMaster(const std::string& name, const std::string& master) override {
        // An empty master leaves index 0, which releases the link from the master it has.
        unsigned index = 0;
        if (!master.empty() && (index = if_nametoindex(master.c_str())) == 0) return {ENODEV, "no interface " + master};
        Request r = NewLink(name, 0);
        r.U32(NAMED(IFLA_MASTER), index);
        return Run(r);
    }

    KernelError SetUp(const std::string& name, bool up) override {
        ifinfomsg ifi{};
        // ifi_change is the mask of the flags to touch: with IFF_UP alone in it, the link's other
        // flags stay as they are.
        ifi.ifi_change = IFF_UP;
        ifi.ifi_flags = up ? IFF_UP : 0;
        Request r(RTM_NEWLINK, 0, ifi, "struct ifinfomsg", messageBytes_);
        r.String(NAMED(IFLA_IFNAME), name);
        return Run(r);
    }

    KernelError SetMtu(const std::string& name, std::uint32_t mtu) override {
        Request r = NewLink(name, 0);
        r.U32(NAMED(IFLA_MTU), mtu);
        return Run(r);
    }

    KernelError SetAddress(const std::string& name, const Mac& mac) override {
        Request r = NewLink(name, 0);
        r.Bytes(NAMED(IFLA_ADDRESS), mac.data(), mac.size());
        return Run(r);
    }

    KernelError SetAlias(const std::string& name, const std::string& alias) override {
        Request r = NewLink(name, 0);
        // Sent even when empty: a zero-length alias removes the one the link has, while leaving
        // the attribute out would change nothing.
        r.Bytes(NAMED(IFLA_IFALIAS), alias.data(), alias.size());
        return Run(r);
    }

    KernelError ReadFeatures(const std::string& name, Features& features) override {
        // The qualified name is required, as the plain one would find this member function. The
        // result is an errno value, 0 for success.
        if (int e = kernel::ReadFeatures(name, features)) return {e, std::strerror(e)};
        return {};
    }

    KernelError SetFeatures(const std::string& name, const FeatureValues& values) override {
        if (int e = kernel::SetFeatures(name, values)) return {e, std::string("ethtool: ") + std::strerror(e)};
        return {};
    }

private:
    // Those of the mode's options that CreateBond sets besides the mode and miimon.
    static void PutModeOptions(Request& r, const BondOptions& o) {
        // Sent in every mode, unlike the rest. The kernel refuses options such as the LACP rate
        // outside their mode, and one refused option fails the whole creation.
        r.U32(NAMED(IFLA_BOND_UPDELAY), o.updelay);
        if (o.mode == BOND_MODE_ACTIVEBACKUP) r.U8(NAMED(IFLA_BOND_PRIMARY_RESELECT), o.primaryReselect);
        if (ModeUsesHashPolicy(o.mode)) r.U8(NAMED(IFLA_BOND_XMIT_HASH_POLICY), o.xmitHashPolicy);
        if (o.mode == BOND_MODE_8023AD) {
            r.U8(NAMED(IFLA_BOND_AD_LACP_RATE), o.lacpRate);
            r.U8(NAMED(IFLA_BOND_AD_LACP_ACTIVE), o.lacpActive);
        }
    }

    // RTM_NEWLINK for the link of that name.
    Request NewLink(const std::string& name, int flags) const {
        // The header's index is 0, so the kernel finds the link by the name attribute.
        Request r(RTM_NEWLINK, flags, ifinfomsg{}, "struct ifinfomsg", messageBytes_);
        r.String(NAMED(IFLA_IFNAME), name);
        return r;
    }

    KernelError Run(const Request& r, std::function<void(nlmsghdr*)> onMessage = {}) {
        if (r.error()) return r.error();
        return Run(r.msg(), std::move(onMessage));
    }

    KernelError Run(nl_msg* msg, std::function<void(nlmsghdr*)> onMessage = {}) {
        if (msg == nullptr) return {ENOMEM, "no memory for a netlink message"};
        // One request at a time on the socket: the watcher's reads and a commit share it.
        std::lock_guard lock(mutex_);
        // The callbacks hold the address of this local, so `cb` must not be used after the call
        // ends.
        Exchange x;
        x.onMessage = std::move(onMessage);
        nl_cb* cb = nl_cb_alloc(NL_CB_DEFAULT);
        if (cb == nullptr) return {ENOMEM, "no memory for a netlink callback"};
        nl_cb_set(cb, NL_CB_VALID, NL_CB_CUSTOM, &OnValid, &x);
        nl_cb_set(cb, NL_CB_FINISH, NL_CB_CUSTOM, &OnFinish, &x);
        nl_cb_set(cb, NL_CB_ACK, NL_CB_CUSTOM, &OnAck, &x);
        nl_cb_err(cb, NL_CB_CUSTOM, &OnError, &x);
        int sent = nl_send_auto(sock_.get(), msg);
        if (sent < 0) {
            nl_cb_put(cb);
            return {EIO, std::string("netlink: ") + nl_geterror(sent)};
        }
        // A dump takes several reads, so reading goes on until a callback sets done. When the
        // kernel refuses, nl_recvmsgs can return an error as well; the test of done keeps the code
        // and reason OnError stored from being overwritten.
        while (!x.done) {
            int r = nl_recvmsgs(sock_.get(), cb);
            if (r < 0 && !x.done) {
                x.error = {EIO, std::string("netlink: ") + nl_geterror(r)};
                break;
            }
        }
        nl_cb_put(cb);
        return x.error;
    }

    std::mutex mutex_;
    std::unique_ptr<nl_sock, SocketDeleter> sock_;
    std::size_t messageBytes_;
};

#undef NAMED

class Events final : public LinkEvents {
public:
    explicit Events(nl_sock* sock) : sock_(sock) {}
    bool Wait(int timeoutMs) override {
        pollfd p{nl_socket_get_fd(sock_.get()), POLLIN, 0};
        // A timeout and a failed poll, for instance one broken off by a signal, both give false.
        return ::poll(&p, 1, timeoutMs) > 0;
    }
    bool Drain() override {
        bool any = false;
        char buffer[16384];
        for (;;) {
            // MSG_DONTWAIT ends the loop with EAGAIN once the queue is empty, without making the
            // socket itself non-blocking.
            ssize_t n = ::recv(nl_socket_get_fd(sock_.get()), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                any = true;
                Note(reinterpret_cast<nlmsghdr*>(buffer), static_cast<int>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // ENOBUFS: the queue overflowed and notifications were lost, which is a change too.
            if (n < 0 && errno == ENOBUFS) {
                any = true;
                lost_ = true;
                continue;
            }
            // An empty queue is the normal end. Any other receive error counts as a change,
            // although no note is left for it.
            return any || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }

    std::vector<Link> TakeNotes(bool& lost) override {
        // Flag and notes are both reset as they are handed over, so a loss is reported once.
        lost = lost_;
        lost_ = false;
        return std::exchange(notes_, {});
    }

private:
    // Each notification's link, as it said it: every carrier change is one.
    void Note(nlmsghdr* hdr, int length) {
        // One read can hold several messages; NLMSG_NEXT moves the pointer on and lowers `length`
        // by what it passed.
        for (; NLMSG_OK(hdr, static_cast<unsigned>(length)); hdr = NLMSG_NEXT(hdr, length)) {
            Link link;
            // Removals are handled apart because ParseLink accepts RTM_NEWLINK alone. The length
            // is checked before the index is read; a removed link 7 is noted as -7.
            if (hdr->nlmsg_type == RTM_DELLINK && hdr->nlmsg_len >= NLMSG_LENGTH(sizeof(ifinfomsg))) {
                link.index = -static_cast<ifinfomsg*>(NLMSG_DATA(hdr))->ifi_index;
                notes_.push_back(std::move(link));
            } else if (ParseLink(hdr, link)) {
                notes_.push_back(std::move(link));
            }
        }
        // Taken by a reader that never asks would grow without end.
        if (notes_.size() > 65536) {
            // Dropping the notes has to go with setting lost_, otherwise the reader would take the
            // gap for silence.
            notes_.clear();
            lost_ = true;
        }
    }

    std::unique_ptr<nl_sock, SocketDeleter> sock_;
    std::vector<Link> notes_;
    bool lost_ = false;
};

}  // namespace

std::unique_ptr<KernelOps> OpenRtnl(std::string& why, std::size_t messageBytes) {
    nl_sock* sock = nl_socket_alloc();
    if (sock == nullptr) {
        why = "no memory for a netlink socket";
        return nullptr;
    }
    // Until Rtnl takes the socket over at the end, a failure has to free it here.
    if (int r = nl_connect(sock, NETLINK_ROUTE); r < 0) {
        why = std::string("cannot open a netlink socket: ") + nl_geterror(r);
        nl_socket_free(sock);
        return nullptr;
    }
    // 1 MiB each for receiving and sending, so that a large dump has room to queue.
    nl_socket_set_buffer_size(sock, 1 << 20, 1 << 20);
    int one = 1;
    // The first option makes the kernel attach its reason to an error, the second leaves the
    // request's payload out of it. The results are not needed: OnError reads the flags of each
    // answer and copes with either form.
    setsockopt(nl_socket_get_fd(sock), SOL_NETLINK, NETLINK_EXT_ACK, &one, sizeof one);
    setsockopt(nl_socket_get_fd(sock), SOL_NETLINK, NETLINK_CAP_ACK, &one, sizeof one);
    return std::make_unique<Rtnl>(sock, messageBytes);
}

std::unique_ptr<LinkEvents> OpenLinkEvents() {
    nl_sock* sock = nl_socket_alloc();
    if (sock == nullptr) return nullptr;
    // Notifications answer no request of this socket, so their sequence numbers would not match
    // the ones libnl expects.
    nl_socket_disable_seq_check(sock);
    if (nl_connect(sock, NETLINK_ROUTE) < 0 || nl_socket_add_membership(sock, RTNLGRP_LINK) < 0) {
        nl_socket_free(sock);
        return nullptr;
    }
    return std::make_unique<Events>(sock);
}

}  // namespace kernel
