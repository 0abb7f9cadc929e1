/*
 * Turns team profiles into the bonds, VLAN links and adapter settings they call for, and works out
 * the ordered steps that bring the kernel there from its present links. MapTeams builds the wanted
 * state; MakePlan compares it with a snapshot of the kernel and the record of what the machine
 * owns, and returns steps, a new record or a refusal, without touching the kernel. RunPlan then
 * carries out the steps in order. Link names are computed from team names, so the same teams in
 * the same order give the same names, and that is how a later plan finds its links again.
 */
#include "kernel/plan.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/properties.h"
#include "platform/text.h"
#include "tvvtapi/records.h"

namespace kernel {

namespace {

constexpr std::uint32_t kEthernetHeader = 14;

// 32-bit FNV-1a over the bytes, with the multiplication wrapping as unsigned arithmetic does. Link
// names are built from the result, so another hash would give existing teams new bond names and
// set off renames or rebuilds.
std::uint32_t Fnv(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// Keeps the low 16 bits and pads with zeros, so the result has exactly four digits: 0x1002A gives
// "002a". VlanName counts on that width when it cuts the digits off a bond's name.
std::string Hex4(std::uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

// The kernel's name of a value, or the number when the table has none.
std::string Named(std::string_view name, std::uint8_t value) {
    return name.empty() ? std::to_string(value) : std::string(name);
}

// As `ip link set ... type bond` spells them.
std::string OptionsText(const BondChange& c) {
    std::string text;
    auto add = [&](const char* option, const std::string& value) {
        text += (text.empty() ? "" : ", ") + std::string(option) + " " + value;
    };
    // Only fields that are set are printed, since an unset one means the option stays as it is. A
    // set but empty primary clears the option: a miimon of 100 with such a primary reads "miimon
    // 100, primary none".
    if (c.miimon) add("miimon", std::to_string(*c.miimon));
    if (c.updelay) add("updelay", std::to_string(*c.updelay));
    if (c.primary) add("primary", c.primary->empty() ? "none" : *c.primary);
    if (c.primaryReselect) add("primary_reselect", Named(PrimaryReselectName(*c.primaryReselect), *c.primaryReselect));
    if (c.xmitHashPolicy) add("xmit_hash_policy", Named(XmitHashPolicyName(*c.xmitHashPolicy), *c.xmitHashPolicy));
    if (c.lacpRate) add("lacp_rate", Named(LacpRateName(*c.lacpRate), *c.lacpRate));
    if (c.lacpActive) add("lacp_active", Named(LacpActiveName(*c.lacpActive), *c.lacpActive));
    return text;
}

}  // namespace

// A link's alias: the team's or VLAN's name, cut at a character to the 255 bytes the kernel keeps
// (it refuses a longer one). A name of 259 units that are not ASCII is longer than that in UTF-8;
// the name itself is kept whole in the state.
std::string AliasOf(std::u16string_view name) {
    constexpr std::size_t kAliasBytes = 255;
    std::string alias = win::Utf16ToUtf8(name);
    if (alias.size() <= kAliasBytes) return alias;
    // alias[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut
    // moves back, so no character is split. With 128 two-byte characters, 256 bytes, byte 255 is
    // the second half of the last one, so the cut becomes 254 and 127 characters stay.
    std::size_t cut = kAliasBytes;
    while (cut > 0 && (static_cast<unsigned char>(alias[cut]) & 0xC0) == 0x80) --cut;
    alias.resize(cut);
    return alias;
}

// The result runs parallel to teams, and Vlan teams get an entry too because their VLAN links need
// the hash digits. A name has at most 3 + 6 + 4 = 13 characters, within the 15 Linux allows for an
// interface. "Team 1-A" contributes "team1a"; a name without ASCII letters or digits contributes
// nothing and is told apart by its hash alone.
std::vector<std::string> BondNames(const std::vector<core::TeamProfile>& teams) {
    std::vector<std::string> names;
    std::set<std::string> hashes;
    for (auto& team : teams) {
        std::string utf8 = win::Utf16ToUtf8(team.name);
        std::string letters;
        for (char c : utf8) {
            if (letters.size() == 6) break;
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                letters.push_back(c);
            else if (c >= 'A' && c <= 'Z')
                letters.push_back(static_cast<char>(c | 0x20));
        }
        // The whole name is hashed, not just the letters kept. If two teams share the four digits,
        // the later one moves on to the next free value, with ffff followed by 0000, so the order
        // of the teams can decide their names.
        std::uint32_t h = Fnv(utf8);
        // The hash digits also name the team's VLAN links, so they must differ between teams.
        while (hashes.count(Hex4(h))) ++h;
        hashes.insert(Hex4(h));
        names.push_back("zvt" + letters + Hex4(h));
    }
    return names;
}

// The last four characters of a bond's name are its hash digits: a bond ending in "b3f0" with VLAN
// 20 gives "zvvb3f0.20". With an id up to 4094 that is at most 12 characters.
std::string VlanName(const std::string& bondName, std::uint16_t vlanId) {
    std::string hash = bondName.size() >= 4 ? bondName.substr(bondName.size() - 4) : bondName;
    return "zvv" + hash + "." + std::to_string(vlanId);
}

// Fills in the options the team's type calls for and leaves the others at their defaults.
// Difference later compares only those the wanted mode uses, so these defaults cause no changes to
// a running bond.
BondOptions BondOptionsOf(const core::TeamProfile& team, const std::map<win::GUID, std::string>& interfaceOf) {
    BondOptions o;
    o.miimon = kMiimonMs;
    const std::uint8_t hash =
        team.distributionType == tvvt::kDistributionAutoSelect ? BOND_XMIT_POLICY_LAYER34 : BOND_XMIT_POLICY_LAYER2;
    switch (team.type) {
        case tvvt::kTeam8023adStatic:
            o.mode = BOND_MODE_XOR;
            o.xmitHashPolicy = hash;
            break;
        case tvvt::kTeam8023adDynamic:
            o.mode = BOND_MODE_8023AD;
            o.xmitHashPolicy = hash;
            o.lacpRate = kLacpFast;
            o.lacpActive = team.lacpMode == tvvt::kLacpPassive ? kLacpActiveOff : kLacpActiveOn;
            break;
        case tvvt::kTeamSwitchIndependent:
            // Auto select balances what arrives too; MAC address based only what leaves.
            o.mode = team.distributionType == tvvt::kDistributionAutoSelect ? BOND_MODE_ALB : BOND_MODE_TLB;
            o.xmitHashPolicy = hash;
            break;
        default:
            o.mode = BOND_MODE_ACTIVEBACKUP;
            // The bonding driver counts updelay in milliseconds, so a failback delay of 5 becomes
            // 5000.
            o.updelay = team.failbackDelay * 1000;
            o.primaryReselect = team.failbackType == tvvt::kFailbackPreferredPrimary ? kReselectAlways
                                : team.failbackType == tvvt::kFailbackAutoSelect     ? kReselectBetter
                                                                                     : kReselectFailure;
            if (team.preferredPrimary) {
                // A preferred adapter that has no interface at present leaves primary at its
                // default, and the bond is still made.
                auto it = interfaceOf.find(*team.preferredPrimary);
                if (it != interfaceOf.end()) o.primary = it->second;
            }
            break;
    }
    return o;
}

// The property counts the Ethernet header and an MTU does not, so 9014 gives 9000. A missing
// property, or a value of 14 or less that would give zero or wrap around, returns 0, which callers
// take as no MTU asked for.
std::uint32_t MtuOf(const core::TeamProfile& team) {
    auto it = team.properties.find(PropertyIds().jumboPacket);
    if (it == team.properties.end() || it->second <= kEthernetHeader) return 0;
    return it->second - kEthernetHeader;
}

// A property the team lacks adds no entry, and the planner leaves such features alone. A checksum
// value of 3 turns sending and receiving on; 1 turns sending on and receiving off.
FeatureValues FeaturesOf(const core::TeamProfile& team) {
    // A checksum offload's value has a bit each for sending and receiving; large send is on or off.
    constexpr std::uint32_t kTx = 1, kRx = 2;
    auto value = [&](std::uint32_t id) -> std::optional<std::uint32_t> {
        auto it = team.properties.find(id);
        if (it == team.properties.end()) return std::nullopt;
        return it->second;
    };
    const TeamPropertyIds& id = PropertyIds();
    FeatureValues f;
    if (auto v = value(id.tcpChecksumIpv4)) {
        // Drivers differ in which of these transmit features they offer, so both are asked for;
        // MakeBond drops those an adapter lacks or cannot change.
        f["tx-checksum-ipv4"] = (*v & kTx) != 0;
        f["tx-checksum-ip-generic"] = (*v & kTx) != 0;
        f["rx-checksum"] = (*v & kRx) != 0;
    }
    if (auto v = value(id.tcpChecksumIpv6)) f["tx-checksum-ipv6"] = (*v & kTx) != 0;
    if (auto v = value(id.lsoV2Ipv4)) f["tx-tcp-segmentation"] = *v != 0;
    if (auto v = value(id.lsoV2Ipv6)) f["tx-tcp6-segmentation"] = *v != 0;
    return f;
}

// Adapters without an entry in interfaceOf are left out. A bond is still wanted without them,
// while a Vlan team whose adapter is missing is skipped together with its VLANs.
DesiredKernel MapTeams(const std::vector<core::TeamProfile>& teams,
                       const std::map<win::GUID, std::string>& interfaceOf) {
    DesiredKernel desired;
    std::vector<std::string> names = BondNames(teams);
    for (std::size_t t = 0; t < teams.size(); ++t) {
        const auto& team = teams[t];
        std::string parent;
        if (team.type == tvvt::kTeamVlan) {
            // The VLANs of an adapter in no team sit on the adapter itself.
            if (team.members.empty()) continue;
            auto it = interfaceOf.find(team.members.front());
            if (it == interfaceOf.end()) continue;
            parent = it->second;
            if (std::uint32_t mtu = MtuOf(team)) desired.adapters.push_back({parent, mtu});
        } else {
            DesiredBond bond;
            // parent is the bond here and the adapter itself for a Vlan team, so the loop over the
            // virtuals below serves both.
            bond.name = parent = names[t];
            bond.options = BondOptionsOf(team, interfaceOf);
            for (auto& id : team.members) {
                auto it = interfaceOf.find(id);
                if (it != interfaceOf.end()) bond.members.push_back(it->second);
            }
            bond.mtu = MtuOf(team);
            if (team.staticMac) bond.mac = *team.staticMac;
            bond.alias = AliasOf(team.name);
            bond.features = FeaturesOf(team);
            desired.bonds.push_back(std::move(bond));
        }
        for (auto& v : team.virtuals) {
            // The untagged one is the bond itself; a disabled one has no interface.
            if (v.tagged != 1 || !v.enabled || v.vlanId == 0 || v.vlanId > 4094) continue;
            // The range test above makes the narrowing to 16 bits lossless. The name comes from
            // names[t] even for a Vlan team, for which no bond of that name is made.
            desired.vlans.push_back({VlanName(names[t], static_cast<std::uint16_t>(v.vlanId)), parent,
                                     static_cast<std::uint16_t>(v.vlanId), AliasOf(v.name)});
        }
    }
    return desired;
}

// The mode is not compared, because a bond of another mode is deleted and made again instead.
// Options the wanted mode does not use are passed over, so whatever the kernel reports for them
// leads to no step.
BondChange Difference(const BondOptions& have, const BondOptions& want) {
    BondChange c;
    if (have.miimon != want.miimon) c.miimon = want.miimon;
    if (have.updelay != want.updelay) c.updelay = want.updelay;
    if (want.mode == BOND_MODE_ACTIVEBACKUP) {
        if (have.primary != want.primary) c.primary = want.primary;
        if (have.primaryReselect != want.primaryReselect) c.primaryReselect = want.primaryReselect;
    }
    if (ModeUsesHashPolicy(want.mode) && have.xmitHashPolicy != want.xmitHashPolicy)
        c.xmitHashPolicy = want.xmitHashPolicy;
    if (want.mode == BOND_MODE_8023AD) {
        if (have.lacpRate != want.lacpRate) c.lacpRate = want.lacpRate;
        if (have.lacpActive != want.lacpActive) c.lacpActive = want.lacpActive;
    }
    return c;
}

// Each kind reads only its own fields. The field other has several meanings: the parent of a new
// VLAN, the new name in a rename, the bond to join, or the alias text.
KernelError Op::Run(KernelOps& ops) const {
    switch (kind) {
        case Kind::CreateBond:
            return ops.CreateBond(name, options, mtu);
        case Kind::ChangeBond:
            return ops.ChangeBond(name, change);
        case Kind::CreateVlan:
            return ops.CreateVlan(name, other, vlanId);
        case Kind::Delete:
            return ops.DeleteLink(name);
        case Kind::Rename:
            return ops.RenameLink(name, other);
        case Kind::SetMaster:
            return ops.SetMaster(name, other);
        case Kind::SetUp:
            return ops.SetUp(name, up);
        case Kind::SetMtu:
            return ops.SetMtu(name, mtu);
        case Kind::SetAddress:
            return ops.SetAddress(name, mac);
        case Kind::SetAlias:
            return ops.SetAlias(name, other);
        case Kind::SetFeatures:
            return ops.SetFeatures(name, features);
    }
    return {EINVAL, "unknown step"};
}

// Must read the fields as Run does, or the text would tell of something else than what is done. An
// empty other in SetMaster is therefore shown as a release.
std::string Op::Describe() const {
    switch (kind) {
        case Kind::CreateBond:
            return "create bond " + name + " (mode " + Named(BondModeName(options.mode), options.mode) +
                   (ModeUsesHashPolicy(options.mode)
                        ? ", xmit_hash_policy " +
                              Named(XmitHashPolicyName(options.xmitHashPolicy), options.xmitHashPolicy)
                        : "") +
                   (mtu ? ", MTU " + std::to_string(mtu) : "") + ")";
        case Kind::ChangeBond:
            return "change the options of bond " + name + " (" + OptionsText(change) + ")";
        case Kind::CreateVlan:
            return "create VLAN " + name + " (id " + std::to_string(vlanId) + " on " + other + ")";
        case Kind::Delete:
            return "delete " + name;
        case Kind::Rename:
            return "rename " + name + " to " + other;
        case Kind::SetMaster:
            return other.empty() ? "release " + name : "enslave " + name + " to " + other;
        case Kind::SetUp:
            return "set " + name + (up ? " up" : " down");
        case Kind::SetMtu:
            return "set the MTU of " + name + " to " + std::to_string(mtu);
        case Kind::SetAddress:
            return "set the address of " + name + " to " + MacText(mac);
        case Kind::SetAlias:
            return "set the alias of " + name + " to \"" + other + "\"";
        case Kind::SetFeatures: {
            std::string list;
            for (auto& [feature, on] : features) list += (list.empty() ? "" : ", ") + feature + (on ? " on" : " off");
            return "set the features of " + name + ": " + list;
        }
    }
    return "?";
}

namespace {

// The helpers below fill in just the fields that Run reads for their kind; the rest keep their
// defaults.
Op MakeOp(Op::Kind kind, std::string name) {
    Op op;
    op.kind = kind;
    op.name = std::move(name);
    return op;
}
Op Up(const std::string& name, bool up) {
    Op op = MakeOp(Op::Kind::SetUp, name);
    op.up = up;
    return op;
}
// An empty master releases the adapter from the bond it is in.
Op Master(const std::string& name, const std::string& master) {
    Op op = MakeOp(Op::Kind::SetMaster, name);
    op.other = master;
    return op;
}
Op Mtu(const std::string& name, std::uint32_t mtu) {
    Op op = MakeOp(Op::Kind::SetMtu, name);
    op.mtu = mtu;
    return op;
}
Op Alias(const std::string& name, const std::string& alias) {
    Op op = MakeOp(Op::Kind::SetAlias, name);
    op.other = alias;
    return op;
}
Op Address(const std::string& name, const Mac& mac) {
    Op op = MakeOp(Op::Kind::SetAddress, name);
    op.mac = mac;
    return op;
}
Op SetFeatures(const std::string& name, FeatureValues values) {
    Op op = MakeOp(Op::Kind::SetFeatures, name);
    op.features = std::move(values);
    return op;
}
Op Change(const std::string& name, const BondChange& change) {
    Op op = MakeOp(Op::Kind::ChangeBond, name);
    op.change = change;
    return op;
}
Op Vlan(const std::string& name, const std::string& parent, std::uint16_t id) {
    Op op = MakeOp(Op::Kind::CreateVlan, name);
    op.other = parent;
    op.vlanId = id;
    return op;
}
Op Bond(const std::string& name, const BondOptions& options) {
    Op op = MakeOp(Op::Kind::CreateBond, name);
    op.options = options;
    op.options.primary.clear();  // set once the members are in
    return op;
}

// Builds one plan from one snapshot. Apart from renames, planned steps are not written back to
// kernel_, so the phases tell each other what will have happened by then through the delete sets,
// released_ and upNow_. Make moves the plan out, so an instance serves for one call.
class Planner {
public:
    Planner(const std::vector<Link>& kernel, const OwnedRecord& owned, const DesiredKernel& desired)
        : kernel_(kernel), owned_(owned), desired_(desired) {}

    // Renames come first because Classify matches by name and would otherwise mark a renamed
    // team's bond for deletion. A refused plan may still hold steps added before the refusal, so
    // whoever runs plans has to look at refused first.
    Plan Make() {
        Renames();
        Classify();
        if (plan_.refused) return std::move(plan_);
        // VLANs go before their bonds: the kernel removes the VLANs of a link it deletes, so a
        // later step to delete one would find nothing and fail.
        DeleteVlans();
        ReleaseMembers();
        DeleteBonds();
        // Has to follow DeleteBonds, since the members of a deleted bond are free only after that,
        // and to precede MakeBond, which may put the same adapters into another bond.
        RestoreReleased();
        for (auto& bond : desired_.bonds) {
            MakeBond(bond);
            if (plan_.refused) return std::move(plan_);
        }
        // Before the VLANs, which take their adapter's MTU when they are made.
        SetAdapterMtus();
        for (auto& vlan : desired_.vlans) MakeVlan(vlan);
        return std::move(plan_);
    }

private:
    // Returns a pointer into kernel_, which stays valid because entries are edited in place and
    // none are added or removed. The link's values are those from before the plan, except where a
    // rename changed them.
    const Link* Find(const std::string& name) const {
        for (auto& l : kernel_)
            if (l.name == name) return &l;
        return nullptr;
    }
    // Masters and parents are held as indexes, which a rename leaves unchanged.
    const Link* ByIndex(int index) const {
        for (auto& l : kernel_)
            if (l.index == index) return &l;
        return nullptr;
    }
    const DesiredBond* WantedBond(const std::string& name) const {
        for (auto& b : desired_.bonds)
            if (b.name == name) return &b;
        return nullptr;
    }
    const DesiredBond* BondWanting(const std::string& member) const {
        for (auto& b : desired_.bonds)
            if (std::find(b.members.begin(), b.members.end(), member) != b.members.end()) return &b;
        return nullptr;
    }
    const DesiredVlan* WantedVlan(const std::string& name) const {
        for (auto& v : desired_.vlans)
            if (v.name == name) return &v;
        return nullptr;
    }
    // True for a link that is still in kernel_ but will be deleted by an earlier step, so the
    // makers treat it as absent.
    bool Gone(const std::string& name) const { return deleteBonds_.count(name) || deleteVlans_.count(name); }
    void Add(Op op) { plan_.steps.push_back({std::move(op)}); }
    // The first reason is kept; later ones are dropped.
    void Refuse(int error, std::string reason) {
        if (!plan_.refused) plan_.refused = {error, std::move(reason)};
    }

    // A team that was only renamed keeps its bond and VLAN links: renamed (down for the moment the
    // kernel needs), not deleted and made again, which would drop their traffic. A bond of the
    // machine that no team wants takes the name of the one new bond of its mode that wants one of
    // its members.
    void Renames() {
        // A copy, because RenameLink rewrites the names in owned_.links and would change the
        // string this loop is still using.
        const std::vector<std::string> ours = owned_.links;
        for (const std::string& old : ours) {
            const Link* l = Find(old);
            if (l == nullptr || l->kind != "bond" || !l->bond || WantedBond(old)) continue;
            const int index = l->index;
            const DesiredBond* target = nullptr;
            // The match must be the only one. If the members of an old bond are now split between
            // two new bonds, both count, no rename is made, and the old bond is deleted and the
            // two are built.
            int candidates = 0;
            for (auto& b : desired_.bonds) {
                // A name already in the kernel is skipped, which also keeps two old bonds from
                // taking the same new name. The mode must match because Classify would delete the
                // renamed bond otherwise.
                if (Find(b.name) || b.options.mode != l->bond->mode) continue;
                bool shares = std::any_of(b.members.begin(), b.members.end(), [&](const std::string& m) {
                    const Link* member = Find(m);
                    return member && member->master == index;
                });
                if (shares) {
                    target = &b;
                    ++candidates;
                }
            }
            // Dropping a static MAC re-creates the bond anyway.
            if (candidates != 1 || (owned_.staticMacs.count(old) && !target->mac)) continue;
            RenameLink(old, target->name);
            for (const std::string& v : ours) {
                const Link* vlan = Find(v);
                if (vlan == nullptr || vlan->kind != "vlan" || vlan->parent != index || WantedVlan(v)) continue;
                // Computed from the id the link has now. If the VLAN's id changed along with the
                // team's name, no wanted VLAN matches unless another has that id, and Classify
                // marks the old link for deletion.
                std::string name = VlanName(target->name, vlan->vlanId);
                const DesiredVlan* want = WantedVlan(name);
                if (want && want->parent == target->name && want->id == vlan->vlanId && !Find(name))
                    RenameLink(v, name);
            }
        }
    }

    // Adds the steps and makes the same change in kernel_ and owned_, so the later phases see the
    // link under its new name. A link called from must exist, as it is used without a null test,
    // and from must not refer to a string inside kernel_ or owned_, since those are overwritten
    // before its last use.
    void RenameLink(const std::string& from, const std::string& to) {
        Link* l = nullptr;
        for (auto& k : kernel_)
            if (k.name == from) l = &k;
        if (l->up()) Add(Up(from, false));
        Op rename = MakeOp(Op::Kind::Rename, from);
        rename.other = to;
        Add(std::move(rename));
        // From here on the link is the one of the new name, down: the steps after bring it up.
        l->name = to;
        l->flags &= ~static_cast<unsigned>(IFF_UP);
        std::replace(owned_.links.begin(), owned_.links.end(), from, to);
        if (auto mac = owned_.staticMacs.extract(from)) {
            mac.key() = to;
            owned_.staticMacs.insert(std::move(mac));
        }
    }

    // Decides what to delete and refuses names that are taken, before any step to delete is added.
    // Bonds are settled first because the VLAN loop reads deleteBonds_.
    void Classify() {
        for (const std::string& name : owned_.links) {
            const Link* l = Find(name);
            if (l == nullptr || l->kind != "bond") continue;
            const DesiredBond* want = WantedBond(name);
            // The kernel keeps an address that was set on a bond, so dropping it means making the
            // bond anew; a new bond takes its address from its first member.
            bool macDropped = owned_.staticMacs.count(name) && !(want && want->mac);
            if (!want || !l->bond || l->bond->mode != want->options.mode || macDropped) deleteBonds_.insert(name);
        }
        for (const std::string& name : owned_.links) {
            const Link* l = Find(name);
            if (l == nullptr || l->kind == "bond") continue;
            const DesiredVlan* want = WantedVlan(name);
            const Link* parent = ByIndex(l->parent);
            // A VLAN also goes when its bond does, even if nothing about the VLAN changed;
            // MakeVlan then makes it again on the new bond.
            std::string parentName = parent ? parent->name : "";
            if (!want || l->kind != "vlan" || want->parent != parentName || want->id != l->vlanId ||
                deleteBonds_.count(parentName))
                deleteVlans_.insert(name);
        }
        // A link of a wanted name that the record does not list was made by someone else, and
        // changing it would take it over.
        auto taken = [&](const std::string& name) {
            if (Find(name) && !owned_.Owns(name))
                Refuse(EEXIST, name + " exists in the kernel and is not this machine's; nothing was changed");
        };
        for (auto& b : desired_.bonds) taken(b.name);
        for (auto& v : desired_.vlans) taken(v.name);
    }

    // Both delete sets hold only names that Classify found in the kernel, so a recorded link that
    // has already disappeared causes no step that would fail.
    void DeleteVlans() {
        for (const std::string& name : owned_.links) {
            if (!deleteVlans_.count(name)) continue;
            Add(MakeOp(Op::Kind::Delete, name));
        }
    }

    // Members leave the bonds that stay one by one; those of a bond that goes leave with it (the
    // kernel releases them when it deletes the bond).
    void ReleaseMembers() {
        for (auto& m : kernel_) {
            const Link* master = m.master ? ByIndex(m.master) : nullptr;
            if (master == nullptr || !owned_.Owns(master->name) || master->kind != "bond") continue;
            const bool bondGoes = deleteBonds_.count(master->name) != 0;
            const DesiredBond* target = BondWanting(m.name);
            if (!bondGoes && target && target->name == master->name) continue;
            // Marks adapters that change bonds as well as those that leave for good. If eth1 moves
            // between two bonds that both stay, it is released here and joins the other in
            // MakeBond.
            released_.insert(m.name);
            if (!bondGoes) Add(Master(m.name, ""));
        }
    }

    // A released member gets back the MTU, state and features it had before the machine first took it.
    void RestoreReleased() {
        for (auto& m : kernel_) {
            if (!released_.count(m.name)) continue;
            auto prior = owned_.members.find(m.name);
            if (prior == owned_.members.end()) continue;
            if (prior->second.mtu != 0 && prior->second.mtu != m.mtu) Add(Mtu(m.name, prior->second.mtu));
            // The bonding driver closes what it lets go.
            if (prior->second.up) Add(Up(m.name, true));
            if (!prior->second.features.empty()) Add(SetFeatures(m.name, prior->second.features));
            // kernel_ still shows the adapter as it was inside the bond, so its restored state is
            // noted here for MakeBond, which must take it down again before it joins another bond.
            upNow_[m.name] = prior->second.up;
        }
    }

    // The MTU a Vlan team gives its adapter; and back the one an adapter had before, once no team
    // of the machine holds it (those that left a bond got theirs back with the release).
    void SetAdapterMtus() {
        for (auto& want : desired_.adapters) {
            const Link* l = Find(want.name);
            if (l == nullptr) continue;
            // Values recorded earlier win over the present ones, which may be the machine's own
            // doing. An adapter recorded with 1500 and now at 9000 keeps 1500 in the record, so
            // that is what it gets back one day.
            auto prior = owned_.members.find(want.name);
            plan_.after.members[want.name] =
                prior != owned_.members.end() ? prior->second : MemberPrior{l->mtu, l->up(), {}};
            if (l->mtu != want.mtu) Add(Mtu(want.name, want.mtu));
        }
        // An adapter the machine took and no team holds now (a run that stopped before it joined, or
        // after it left) gets back all it had.
        for (auto& [name, prior] : owned_.members) {
            if (released_.count(name) || BondWanting(name) || WantedAdapter(name)) continue;
            const Link* l = Find(name);
            // An adapter that is in some bond now is left as it is, because it is in use there.
            if (l == nullptr || l->master != 0) continue;
            if (prior.mtu != 0 && prior.mtu != l->mtu) Add(Mtu(name, prior.mtu));
            if (prior.up != l->up()) Add(Up(name, prior.up));
            FeatureValues back;
            // Only features the driver still has, lets change and holds at another value are put
            // back. These adapters are not copied to plan_.after, so the new record no longer
            // names them.
            for (auto& [feature, on] : prior.features) {
                auto it = l->features.find(feature);
                if (it != l->features.end() && it->second.changeable && it->second.active != on) back[feature] = on;
            }
            if (!back.empty()) Add(SetFeatures(name, back));
        }
    }
    bool WantedAdapter(const std::string& name) const {
        return std::any_of(desired_.adapters.begin(), desired_.adapters.end(),
                           [&](const DesiredAdapter& a) { return a.name == name; });
    }

    void DeleteBonds() {
        for (const std::string& name : owned_.links) {
            if (!deleteBonds_.count(name)) continue;
            Add(MakeOp(Op::Kind::Delete, name));
        }
    }

    // Makes the bond or adjusts the one that is there, in an order the bonding driver accepts:
    // options, alias and address, then members, then what depends on the members, and last the
    // bond is brought up. Each step is added only for a difference, so a bond that already matches
    // adds none.
    void MakeBond(const DesiredBond& want) {
        const Link* cur = Gone(want.name) ? nullptr : Find(want.name);
        const bool fresh = cur == nullptr;
        bool bringUp = fresh || !cur->up();
        if (fresh) {
            // Made with its MTU: the members take the bond's when they join.
            Op create = Bond(want.name, want.options);
            create.mtu = want.mtu;
            Add(std::move(create));
        } else {
            // The options are present here: Classify marks an owned bond without them for deletion
            // and refuses a name that is not the machine's.
            BondChange delta = Difference(*cur->bond, want.options);
            // The wanted primary may be an adapter that has not joined yet, so it is set after the
            // member loop.
            delta.primary.reset();
            if (!delta.empty()) {
                // Some options can only be changed while the bond is down. bringUp puts off
                // raising it to the end, once its members are in.
                if (delta.needsDown() && cur->up()) {
                    Add(Up(want.name, false));
                    bringUp = true;
                }
                Add(Change(want.name, delta));
            }
        }
        std::string alias = fresh ? "" : cur->alias;
        if (alias != want.alias) Add(Alias(want.name, want.alias));
        if (want.mac) {
            if (fresh || cur->address != *want.mac) Add(Address(want.name, *want.mac));
            // Recorded even when no step was needed, because plan_.after is built from nothing;
            // without the entry a later plan could not tell that a static address had been
            // dropped.
            plan_.after.staticMacs[want.name] = *want.mac;
        }
        for (const std::string& member : want.members) {
            const Link* m = Find(member);
            if (m == nullptr) continue;
            auto prior = owned_.members.find(member);
            plan_.after.members[member] = prior != owned_.members.end() ? prior->second : MemberPrior{m->mtu, m->up()};
            // An adapter already in this bond stays in without interruption, but it has been
            // recorded above all the same.
            if (!fresh && m->master == cur->index && !released_.count(member)) continue;
            // m->master is the value from before the plan, so released_ tells whether the adapter
            // will be free by now. Without that test, one moving between two of the machine's
            // bonds would be refused.
            if (m->master != 0 && !released_.count(member)) {
                const Link* other = ByIndex(m->master);
                std::string name = other ? other->name : std::to_string(m->master);
                Refuse(EBUSY, member + " is a member of " + name + ", which this machine did not make");
                return;
            }
            // The bonding driver does not accept a member that is up. upNow_ goes before the
            // snapshot because a restore step may have changed the state since.
            bool up = upNow_.count(member) ? upNow_[member] : m->up();
            if (up) Add(Up(member, false));
            Add(Master(member, want.name));
        }
        // The members' offloads: only what their drivers let change, and only what differs.
        for (const std::string& member : want.members) {
            const Link* m = Find(member);
            if (m == nullptr) continue;
            FeatureValues to;
            for (auto& [feature, on] : want.features) {
                auto it = m->features.find(feature);
                if (it == m->features.end() || !it->second.changeable || it->second.active == on) continue;
                to[feature] = on;
                // try_emplace keeps a value recorded by an earlier change. If a feature was
                // recorded as on, is off now and is wanted on, the step turns it on and the record
                // still says on.
                plan_.after.members[member].features.try_emplace(feature, it->second.active);
            }
            if (!to.empty()) Add(SetFeatures(member, to));
        }
        if (want.options.mode == BOND_MODE_ACTIVEBACKUP) {
            std::string have = fresh ? "" : cur->bond->primary;
            // A new bond starts with no primary, so one is set only if wanted. On an existing bond
            // an empty wanted primary clears the old one.
            if (have != want.options.primary) {
                BondChange to;
                to.primary = want.options.primary;
                Add(Change(want.name, to));
            }
        }
        // A new bond was given its MTU when made. Changing an existing one comes after the joins,
        // because the bonding driver passes the new MTU on to the members, including those just
        // added.
        if (want.mtu != 0 && !fresh && cur->mtu != want.mtu) Add(Mtu(want.name, want.mtu));
        if (bringUp) Add(Up(want.name, true));
        plan_.after.links.push_back(want.name);
    }

    // A VLAN that is still there has the right parent and id, or Classify would have marked it, so
    // only its alias and state can differ. The parent must exist by now, which is why Make handles
    // the bonds first.
    void MakeVlan(const DesiredVlan& want) {
        const Link* cur = Gone(want.name) ? nullptr : Find(want.name);
        if (cur == nullptr) {
            Add(Vlan(want.name, want.parent, want.id));
            if (!want.alias.empty()) Add(Alias(want.name, want.alias));
            Add(Up(want.name, true));
        } else {
            if (cur->alias != want.alias) Add(Alias(want.name, want.alias));
            if (!cur->up()) Add(Up(want.name, true));
        }
        plan_.after.links.push_back(want.name);
    }

    std::vector<Link> kernel_;  // as the renames leave it
    // A copy whose names follow the renames; the caller's record is left as it was.
    OwnedRecord owned_;
    // Held by reference, so it must outlive the planner.
    const DesiredKernel& desired_;
    std::set<std::string> deleteBonds_, deleteVlans_, released_;
    // Holds only the adapters RestoreReleased has put back; for others the snapshot's state
    // counts.
    std::map<std::string, bool> upNow_;
    Plan plan_;
};

}  // namespace

// With nothing desired the plan takes everything down: owned links still in the kernel are deleted
// and recorded adapters get their earlier settings back. The after record describes the state once
// all steps have succeeded.
Plan MakePlan(const std::vector<Link>& kernel, const OwnedRecord& owned, const DesiredKernel& desired) {
    return Planner(kernel, owned, desired).Make();
}

// Stops at the first error, because later steps build on earlier ones, such as a member joining a
// bond that must exist. Steps already done are not undone, and failedStep is an index into
// plan.steps that has meaning only when ok is false.
RunResult RunPlan(KernelOps& ops, const Plan& plan) {
    RunResult result;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        KernelError error = plan.steps[i].op.Run(ops);
        if (!error) continue;
        result.ok = false;
        result.failedStep = i;
        result.error = error;
        break;
    }
    return result;
}

}  // namespace kernel
