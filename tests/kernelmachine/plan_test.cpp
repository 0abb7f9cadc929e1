// The kernel machine's pure parts: the team -> bond mapping, kernel names, and the planner on a
// fake kernel (what is created, changed and deleted; nothing for an identical configuration; a
// refused step is put back by a plan to the teams the kernel had; someone else's links are never touched).
#include <gtest/gtest.h>

#include <sstream>

#include "kernel/plan.h"
#include "tests/kernelmachine/fake_kernel.h"
#include "tvvtapi/records.h"

namespace kernel {
namespace {

using testing::FakeKernel;

// Follows team profiles on their way into the kernel: MapTeams turns them into the links wanted,
// MakePlan compares those with the present links and the record of what the machine owns, and
// RunPlan carries out the steps on a FakeKernel. The Machine struct below ties these together as a
// commit does, including the way back after a refusal. Shape writes the links as text, so that a
// test can compare the kernel before and after. Tests of refusals walk through the steps of a plan
// and let each one fail in turn.
const win::GUID kA0{0xa0, 0, 0, {}}, kA1{0xa1, 0, 0, {}}, kA2{0xa2, 0, 0, {}};
const win::GUID kTeamId{0x7ea, 0, 0, {}};

// Teams name their members by id; this map leads from the id to the kernel's name. An adapter not
// listed here cannot be resolved by the mapping.
std::map<win::GUID, std::string> Interfaces() {
    return {{kA0, "a0"}, {kA1, "a1"}, {kA2, "a2"}};
}

// A team of a0 and a1 with default properties. Teams made here share one id unless a test sets
// another.
core::TeamProfile Team(std::uint32_t type, std::u16string name = u"Uplink") {
    core::TeamProfile t;
    t.id = kTeamId;
    t.type = type;
    t.name = std::move(name);
    t.members = {kA0, kA1};
    t.properties = core::DefaultPropertySettings();
    // The virtual adapter without a VLAN tag is the bond itself, so this team asks for no VLAN
    // link.
    t.virtuals.push_back({win::GUID{0x1, 0, 0, {}}, u"Vlan0", 0, 0});
    return t;
}

// The kernel as a text that ignores interface numbers, so that two kernels compare.
std::string Shape(const std::vector<Link>& links) {
    // Index 0 gives "-", no link; an index missing from the list gives "?". A caller passing only
    // some links must include their masters and parents to see the names.
    auto nameOf = [&](int index) {
        for (auto& l : links)
            if (l.index == index) return l.name;
        return std::string(index ? "?" : "-");
    };
    std::vector<std::string> lines;
    for (auto& l : links) {
        std::ostringstream s;
        // Neither the MAC address nor the bond's updelay is part of the text, so a test about
        // those has to look at the link itself.
        s << l.name << " " << (l.kind.empty() ? "hw" : l.kind) << " master=" << nameOf(l.master) << " mtu=" << l.mtu
          << (l.up() ? " up" : " down") << " alias=" << l.alias;
        if (l.bond)
            s << " mode=" << BondModeName(l.bond->mode) << " miimon=" << l.bond->miimon
              << " primary=" << l.bond->primary << " reselect=" << PrimaryReselectName(l.bond->primaryReselect)
              << " hash=" << XmitHashPolicyName(l.bond->xmitHashPolicy)
              << " lacp=" << LacpActiveName(l.bond->lacpActive) << "/" << LacpRateName(l.bond->lacpRate);
        if (l.kind == "vlan") s << " on=" << nameOf(l.parent) << " id=" << l.vlanId;
        for (auto& [name, f] : l.features) s << " " << name << (f.active ? "+" : "-");
        lines.push_back(s.str());
    }
    // Sorted, because a link that was deleted and made again sits at the end of the kernel's list.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (auto& line : lines) out += line + "\n";
    return out;
}

// A fake kernel together with the record of what the machine owns in it. The two must stay in
// step: a plan made with a stale record would take the machine's own links for someone else's.
// Apply updates both.
struct Machine {
    FakeKernel kernel;
    OwnedRecord owned;
    Machine() {
        for (const char* name : {"a0", "a1", "a2"}) kernel.Add(name).flags = 0;
        // a0 and a2 are up and a1 stays down, so a test can tell whether an adapter gets back its
        // own earlier state or just a fixed one.
        kernel.Find("a2")->flags = IFF_UP;
        kernel.Find("a0")->flags = IFF_UP;  // an adapter in use before it joins a team
        // a0 has no features at all, so the default team mixes a member that has the offload with
        // one that does not.
        for (const char* name : {"a1", "a2"}) kernel.Find(name)->features = {{"tx-tcp-segmentation", {true, true}}};
    }
    // Only computes: the kernel and the record stay as they are, so tests can count or read the
    // steps before applying them.
    Plan PlanFor(const std::vector<core::TeamProfile>& teams) {
        return MakePlan(kernel.links, owned, MapTeams(teams, Interfaces()));
    }
    std::vector<core::TeamProfile> committed;
    // What a commit does: plan, run, keep the record when it worked; when a step is refused, a
    // plan from where the run stopped (knowing every link it may have made) to the teams it had.
    RunResult Apply(const std::vector<core::TeamProfile>& teams) {
        Plan plan = PlanFor(teams);
        EXPECT_FALSE(plan.refused) << plan.refused.reason;
        RunResult r = RunPlan(kernel, plan);
        if (r.ok) {
            owned = plan.after;
            committed = teams;
            return r;
        }
        // The union covers both ends of a run that stopped halfway. A bond just created is only in
        // `plan.after`, and a link not yet deleted may be only in `owned`. A link in neither would
        // count as someone else's and be left alone.
        Plan back = MakePlan(kernel.links, OwnedRecord::Union(owned, plan.after), MapTeams(committed, Interfaces()));
        EXPECT_FALSE(back.refused) << back.refused.reason;
        // Passes because `failAt` matches a single change, and the counter is already beyond it.
        RunResult again = RunPlan(kernel, back);
        EXPECT_TRUE(again.ok) << "the kernel could not be put back: " << again.error.reason;
        // The record comes from the plan back, not from before the commit, since it may keep a
        // prior value more. The caller still gets the first run's result, with the refused step
        // and its error.
        owned = back.after;
        return r;
    }
};

// Each row sets the team's type, failback, distribution and LACP mode and names the bond options
// they must give. Columns that mean nothing for a row's mode are filled in but not compared.
TEST(KernelMapping, EachTeamTypeGivesItsBondOptions) {
    struct Row {
        const char* quirk;
        std::uint32_t type, failback, distribution, lacp;
        std::uint8_t mode, reselect, hash, lacpActive;
    };
    constexpr std::uint8_t kL2 = BOND_XMIT_POLICY_LAYER2, kL34 = BOND_XMIT_POLICY_LAYER34;
    const Row rows[] = {
        {"failsafe, failback to the preferred primary", tvvt::kTeamFailsafe, tvvt::kFailbackPreferredPrimary, 0, 0,
         BOND_MODE_ACTIVEBACKUP, kReselectAlways, kL2, kLacpActiveOn},
        {"failsafe, auto select", tvvt::kTeamFailsafe, tvvt::kFailbackAutoSelect, 0, 0, BOND_MODE_ACTIVEBACKUP,
         kReselectBetter, kL2, kLacpActiveOn},
        {"failsafe, no failback", tvvt::kTeamFailsafe, tvvt::kFailbackNone, 0, 0, BOND_MODE_ACTIVEBACKUP,
         kReselectFailure, kL2, kLacpActiveOn},
        {"802.3ad static, MAC based", tvvt::kTeam8023adStatic, 0, tvvt::kDistributionMacBased, 0, BOND_MODE_XOR,
         kReselectAlways, kL2, kLacpActiveOn},
        {"802.3ad static, auto select", tvvt::kTeam8023adStatic, 0, tvvt::kDistributionAutoSelect, 0, BOND_MODE_XOR,
         kReselectAlways, kL34, kLacpActiveOn},
        {"802.3ad dynamic, active", tvvt::kTeam8023adDynamic, 0, tvvt::kDistributionAutoSelect, tvvt::kLacpActive,
         BOND_MODE_8023AD, kReselectAlways, kL34, kLacpActiveOn},
        {"802.3ad dynamic, passive", tvvt::kTeam8023adDynamic, 0, tvvt::kDistributionMacBased, tvvt::kLacpPassive,
         BOND_MODE_8023AD, kReselectAlways, kL2, kLacpActiveOff},
        {"switch independent, auto select", tvvt::kTeamSwitchIndependent, 0, tvvt::kDistributionAutoSelect, 0,
         BOND_MODE_ALB, kReselectAlways, kL34, kLacpActiveOn},
        {"switch independent, MAC based", tvvt::kTeamSwitchIndependent, 0, tvvt::kDistributionMacBased, 0,
         BOND_MODE_TLB, kReselectAlways, kL2, kLacpActiveOn},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        core::TeamProfile t = Team(row.type);
        t.failbackType = row.failback;
        t.distributionType = row.distribution;
        t.lacpMode = row.lacp;
        // Seconds in the profile become milliseconds in the bond: 7 gives an updelay of 7000.
        t.failbackDelay = row.type == tvvt::kTeamFailsafe ? 7 : 0;
        // Set for every row, but compared only in the active-backup ones, where the id must come
        // out as the interface name a1.
        t.preferredPrimary = kA1;
        BondOptions o = BondOptionsOf(t, Interfaces());
        EXPECT_EQ(o.mode, row.mode);
        EXPECT_EQ(o.miimon, kMiimonMs);  // every team watches its links
        // The primary, its reselection and the updelay are checked for active-backup alone; the
        // other modes are checked for their transmit hash.
        if (row.mode == BOND_MODE_ACTIVEBACKUP) {
            EXPECT_EQ(o.primaryReselect, row.reselect);
            EXPECT_EQ(o.primary, "a1");
            EXPECT_EQ(o.updelay, 7000u);
        } else {
            EXPECT_EQ(o.xmitHashPolicy, row.hash);
        }
        // LACP settings matter to 802.3ad alone, so a static team's row says nothing about them.
        if (row.mode == BOND_MODE_8023AD) {
            EXPECT_EQ(o.lacpActive, row.lacpActive);
            EXPECT_EQ(o.lacpRate, kLacpFast);
        }
    }
}

// One bonded team and one Vlan team mapped together. Jumbo Packet counts the 14 bytes of the
// Ethernet header and the MTU does not: 9014 gives 9000, and 4088 gives 4074.
TEST(KernelMapping, JumboPacketVlansAndVlanTeams) {
    core::TeamProfile t = Team(tvvt::kTeamFailsafe);
    t.properties[PropertyIds().jumboPacket] = 9014;
    t.virtuals.push_back({win::GUID{0x2, 0, 0, {}}, u"Voice", 1, 20});
    t.virtuals.push_back({win::GUID{0x3, 0, 0, {}}, u"Off", 1, 30, false});
    core::TeamProfile vlanTeam = Team(tvvt::kTeamVlan, u"VLANs of a2");
    vlanTeam.members = {kA2};
    // Replaces the list, dropping the untagged adapter that Team adds, so VLAN 40 is all that this
    // team has.
    vlanTeam.virtuals = {{win::GUID{0x4, 0, 0, {}}, u"Storage", 1, 40}};
    vlanTeam.properties[PropertyIds().jumboPacket] = 4088;
    DesiredKernel d = MapTeams({t, vlanTeam}, Interfaces());
    ASSERT_EQ(d.adapters.size(), 1u);  // the Vlan team's Jumbo Packet is its adapter's MTU
    EXPECT_EQ(d.adapters[0].name, "a2");
    EXPECT_EQ(d.adapters[0].mtu, 4074u);
    ASSERT_EQ(d.bonds.size(), 1u);  // a Vlan team has no bond
    EXPECT_EQ(d.bonds[0].mtu, 9000u);
    EXPECT_EQ(d.bonds[0].alias, "Uplink");
    EXPECT_EQ(d.bonds[0].members, (std::vector<std::string>{"a0", "a1"}));
    ASSERT_EQ(d.vlans.size(), 2u);  // the untagged one is the bond; a disabled one has no link
    EXPECT_EQ(d.vlans[0].parent, d.bonds[0].name);
    EXPECT_EQ(d.vlans[0].id, 20);
    EXPECT_EQ(d.vlans[0].alias, "Voice");
    EXPECT_EQ(d.vlans[1].parent, "a2");
    EXPECT_EQ(d.vlans[1].id, 40);
}

// The kernel keeps at most 255 bytes of an alias and refuses more: a name of 259 units that
// are not ASCII is cut at a character, never refused or replaced.
TEST(KernelMapping, AliasesFitTheKernelsLimitWholeCharacters) {
    struct Row {
        const char* quirk;
        std::u16string name;
        std::string alias;
    } rows[] = {
        {"ASCII at the limit", std::u16string(259, u'A'), std::string(255, 'A')},
        {"two bytes each", std::u16string(259, u'\u00E9'),
         [] {
             std::string a;
             // 127 characters of two bytes make 254 bytes; one more would make 256 and pass the
             // limit of 255, so one byte stays unused.
             for (int i = 0; i < 127; ++i) a += "\xC3\xA9";
             return a;
         }()},
        {"three bytes each", std::u16string(259, u'\u6F22'),
         [] {
             std::string a;
             // 85 characters of three bytes fill the 255 bytes exactly.
             for (int i = 0; i < 85; ++i) a += "\xE6\xBC\xA2";
             return a;
         }()},
        {"short", u"Voice", "Voice"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quirk);
        core::TeamProfile t = Team(tvvt::kTeamFailsafe, row.name);
        // The same name goes to a VLAN as well, so the cut is checked for both kinds of link.
        t.virtuals.push_back({win::GUID{0x2, 0, 0, {}}, row.name, 1, 20});
        DesiredKernel d = MapTeams({t}, Interfaces());
        ASSERT_EQ(d.bonds.size(), 1u);
        ASSERT_EQ(d.vlans.size(), 1u);
        EXPECT_EQ(d.bonds[0].alias, row.alias);
        EXPECT_EQ(d.vlans[0].alias, row.alias);
    }
}

// The teams share one id, so their names have to tell them apart. "Uplink", "Uplink!" and "uplink"
// look the same once only lower-case letters and digits are left, yet each needs a bond name of
// its own.
TEST(KernelNames, FitFifteenBytesAndDifferBetweenTeams) {
    std::vector<core::TeamProfile> teams;
    for (auto name : {u"Uplink", u"Uplink!", u"A very long team name indeed", u"Ünïcödé", u"uplink"})
        teams.push_back(Team(tvvt::kTeamFailsafe, name));
    std::vector<std::string> names = BondNames(teams);
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
    std::set<std::string> vlans;
    for (auto& n : names) {
        EXPECT_LE(n.size(), kMaxInterfaceName) << n;
        EXPECT_EQ(n.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << n;
        // 4094 is the highest usable VLAN id and has four digits, the longest suffix a VLAN name
        // must find room for.
        std::string v = VlanName(n, 4094);
        EXPECT_LE(v.size(), kMaxInterfaceName) << v;
        vlans.insert(v);
    }
    // Making room for the VLAN id must not make two bonds' VLAN names equal.
    EXPECT_EQ(vlans.size(), names.size());
    // The same team names give the same kernel names: a restore finds its bonds again.
    EXPECT_EQ(BondNames(teams), names);
}

// After a successful commit, the same configuration must give an empty plan. Otherwise each commit
// would disturb running links for nothing.
TEST(KernelPlan, CreatesTheBondThenChangesNothingForTheSameConfiguration) {
    Machine m;
    core::TeamProfile t = Team(tvvt::kTeamFailsafe);
    t.preferredPrimary = kA1;
    t.failbackType = tvvt::kFailbackPreferredPrimary;
    t.virtuals.push_back({win::GUID{0x2, 0, 0, {}}, u"Voice", 1, 20});
    ASSERT_TRUE(m.Apply({t}).ok);
    std::string bond = BondNames({t})[0];
    const Link* b = m.kernel.Find(bond);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->up());
    EXPECT_EQ(b->alias, "Uplink");
    EXPECT_EQ(b->bond->primary, "a1");
    EXPECT_EQ(m.kernel.Find("a0")->master, b->index);
    EXPECT_EQ(m.kernel.Find("a1")->master, b->index);
    EXPECT_EQ(m.kernel.Find("a2")->master, 0);
    const Link* v = m.kernel.Find(VlanName(bond, 20));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->parent, b->index);
    EXPECT_EQ(v->alias, "Voice");

    // A restore that deletes and re-creates the team identically (new ids, same settings).
    core::TeamProfile again = t;
    // Only the id differs. The plan has to recognise the bond by its name and settings, as the
    // kernel knows nothing of team ids.
    again.id = win::GUID{0xbeef, 0, 0, {}};
    Plan plan = m.PlanFor({again});
    // The message is built only when the check fails, so `front()` is not called on an empty list.
    EXPECT_TRUE(plan.steps.empty()) << plan.steps.front().op.Describe();
    // The record must not depend on the team's id either.
    EXPECT_EQ(plan.after, m.owned);
}

// Changes an option, the MTU and a member in one commit and expects the bond to survive it; then
// changes the mode, which it cannot survive.
TEST(KernelPlan, ChangesOnlyWhatDiffers) {
    Machine m;
    core::TeamProfile t = Team(tvvt::kTeam8023adDynamic);
    ASSERT_TRUE(m.Apply({t}).ok);
    // The number identifies the link: a bond deleted and made again under the same name would get
    // a higher one.
    int index = m.kernel.Find(BondNames({t})[0])->index;
    t.lacpMode = tvvt::kLacpPassive;  // taken by the bonding driver only while the bond is down
    t.properties[PropertyIds().jumboPacket] = 9014;
    // a1 leaves and a2 takes its place, so a single plan has to release one adapter and enslave
    // another.
    t.members = {kA0, kA2};
    ASSERT_TRUE(m.Apply({t}).ok);
    const Link* b = m.kernel.Find(BondNames({t})[0]);
    EXPECT_EQ(b->index, index);  // the same bond
    EXPECT_TRUE(b->up());
    EXPECT_EQ(b->bond->lacpActive, 0);
    EXPECT_EQ(b->mtu, 9000u);
    EXPECT_EQ(m.kernel.Find("a1")->master, 0);
    EXPECT_FALSE(m.kernel.Find("a1")->up());  // as it was before the machine took it
    EXPECT_EQ(m.kernel.Find("a1")->mtu, 1500u);
    EXPECT_EQ(m.kernel.Find("a2")->master, index);

    // A new mode is a new bond.
    t.type = tvvt::kTeamSwitchIndependent;
    // The fake's ChangeBond does not touch the mode, so this result is reached only by deleting
    // the bond and creating it. The team's name is the same, and so is the bond's.
    t.distributionType = tvvt::kDistributionAutoSelect;
    ASSERT_TRUE(m.Apply({t}).ok);
    EXPECT_EQ(m.kernel.Find(BondNames({t})[0])->bond->mode, BOND_MODE_ALB);
}

// A step names the bond's options as the bonding driver and `ip` do, never by their numbers.
TEST(KernelPlan, StepsNameTheBondsOptionsAsTheKernelDoes) {
    // Collects the texts of one kind of step, in the order of the plan.
    auto described = [](const Plan& plan, Op::Kind kind) {
        std::vector<std::string> out;
        for (auto& step : plan.steps)
            if (step.op.kind == kind) out.push_back(step.op.Describe());
        return out;
    };
    using Texts = std::vector<std::string>;
    Machine m;
    core::TeamProfile dynamic = Team(tvvt::kTeam8023adDynamic);
    dynamic.distributionType = tvvt::kDistributionAutoSelect;
    dynamic.properties[PropertyIds().jumboPacket] = 9014;
    const std::string bond = BondNames({dynamic})[0];
    EXPECT_EQ(described(m.PlanFor({dynamic}), Op::Kind::CreateBond),
              Texts{"create bond " + bond + " (mode 802.3ad, xmit_hash_policy layer3+4, MTU 9000)"});
    ASSERT_TRUE(m.Apply({dynamic}).ok);
    dynamic.lacpMode = tvvt::kLacpPassive;
    dynamic.distributionType = tvvt::kDistributionMacBased;
    // Two settings changed, so the text lists those two and leaves out the mode and the MTU.
    EXPECT_EQ(described(m.PlanFor({dynamic}), Op::Kind::ChangeBond),
              Texts{"change the options of bond " + bond + " (xmit_hash_policy layer2, lacp_active off)"});

    // A fresh kernel, because the first one already has a bond of this name with another mode.
    Machine f;
    core::TeamProfile failsafe = Team(tvvt::kTeamFailsafe);
    failsafe.preferredPrimary = kA1;
    EXPECT_EQ(described(f.PlanFor({failsafe}), Op::Kind::CreateBond),
              Texts{"create bond " + bond + " (mode active-backup, MTU 1500)"});
    // The primary is not part of the creation; it is set by a step of its own.
    EXPECT_EQ(described(f.PlanFor({failsafe}), Op::Kind::ChangeBond),
              Texts{"change the options of bond " + bond + " (primary a1)"});
    ASSERT_TRUE(f.Apply({failsafe}).ok);
    failsafe.failbackType = tvvt::kFailbackAutoSelect;
    // 3 seconds become an updelay of 3000, shown together with the new reselection in one step.
    failsafe.failbackDelay = 3;
    EXPECT_EQ(described(f.PlanFor({failsafe}), Op::Kind::ChangeBond),
              Texts{"change the options of bond " + bond + " (updelay 3000, primary_reselect better)"});

    // A value no table has (a newer kernel's) is shown as the number.
    Op unknown;
    // Built by hand, since no team type maps to mode 9 and the planner would not produce it.
    unknown.kind = Op::Kind::CreateBond;
    unknown.name = "x";
    unknown.options.mode = 9;
    EXPECT_EQ(unknown.Describe(), "create bond x (mode 9)");
}

// Switches offloads through a team and takes the team away again. The adapters must end with the
// features they had, which Shape shows as + or - behind each name.
TEST(KernelPlan, OffloadsAreTheMembersFeaturesAndComeBackWhenTheyLeave) {
    Machine m;
    for (const char* name : {"a0", "a1"}) {
        // The pair is the present value and whether it can be changed. Both members get the same
        // set, replacing what Machine gave them.
        m.kernel.Find(name)->features = {{"tx-tcp-segmentation", {true, true}},
                                         {"rx-checksum", {true, false}},  // the driver keeps it on
                                         {"tx-checksum-ip-generic", {true, true}}};
    }
    std::string before = Shape(m.kernel.links);
    core::TeamProfile t = Team(tvvt::kTeamFailsafe);
    // The defaults are what the drivers have: nothing to change.
    Plan plan = m.PlanFor({t});
    for (auto& step : plan.steps) EXPECT_NE(step.op.kind, Op::Kind::SetFeatures) << step.op.Describe();
    // Large send off must reach both members as tx-tcp-segmentation off.
    t.properties[PropertyIds().lsoV2Ipv4] = 0;
    t.properties[PropertyIds().tcpChecksumIpv4] = 1;  // TX only; RX cannot be switched here and stays as it is
    ASSERT_TRUE(m.Apply({t}).ok);
    for (const char* name : {"a0", "a1"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(m.kernel.Find(name)->features["tx-tcp-segmentation"].active);
        EXPECT_TRUE(m.kernel.Find(name)->features["tx-checksum-ip-generic"].active);
        EXPECT_TRUE(m.kernel.Find(name)->features["rx-checksum"].active);
    }
    // The receive checksum stays on although the team asks for transmit only. The planner must
    // accept this, or it would plan the same hopeless step at each commit.
    EXPECT_TRUE(m.PlanFor({t}).steps.empty());
    ASSERT_TRUE(m.Apply({}).ok);
    EXPECT_EQ(Shape(m.kernel.links), before);
}

// The team touches the MTU, the address, the bond and a VLAN, so that each kind of change has to
// be undone. Afterwards a0 must be up and a1 down, as Machine set them.
TEST(KernelPlan, DeletingEverythingPutsTheAdaptersBack) {
    Machine m;
    std::string before = Shape(m.kernel.links);
    core::TeamProfile t = Team(tvvt::kTeamFailsafe);
    t.properties[PropertyIds().jumboPacket] = 9014;
    t.staticMac = std::array<std::uint8_t, 6>{0x02, 0xaa, 0, 0, 0, 1};
    t.virtuals.push_back({win::GUID{0x2, 0, 0, {}}, u"Voice", 1, 20});
    ASSERT_TRUE(m.Apply({t}).ok);
    ASSERT_TRUE(m.Apply({}).ok);
    EXPECT_EQ(Shape(m.kernel.links), before);
    // An empty record means that the machine claims no link and holds no prior value any more.
    EXPECT_EQ(m.owned, OwnedRecord{});
}

// A Vlan team has no bond, so its Jumbo Packet goes to the adapter itself, and the prior MTU must
// be remembered for an adapter that is no bond's member.
TEST(KernelPlan, AVlanTeamSetsItsAdaptersMtuAndGivesItBack) {
    Machine m;
    std::string before = Shape(m.kernel.links);
    core::TeamProfile vlanTeam = Team(tvvt::kTeamVlan, u"VLANs of a2");
    vlanTeam.members = {kA2};
    vlanTeam.virtuals = {{win::GUID{0x4, 0, 0, {}}, u"Storage", 1, 40}};
    vlanTeam.properties[PropertyIds().jumboPacket] = 9014;
    Plan plan = m.PlanFor({vlanTeam});
    ASSERT_FALSE(plan.steps.empty());
    // On Linux a new VLAN link takes its MTU from its parent, hence this order.
    EXPECT_EQ(plan.steps.front().op.kind, Op::Kind::SetMtu) << "the VLAN is made before its adapter has the MTU";
    ASSERT_TRUE(m.Apply({vlanTeam}).ok);
    EXPECT_EQ(m.kernel.Find("a2")->mtu, 9000u);
    EXPECT_TRUE(m.PlanFor({vlanTeam}).steps.empty());

    // The adapter joins a bond, then leaves every team: its MTU is the one it had first.
    core::TeamProfile bond = Team(tvvt::kTeamFailsafe);
    bond.members = {kA1, kA2};
    ASSERT_TRUE(m.Apply({bond}).ok);
    // The bond asks for the default MTU, so the adapter goes from 9000 back to 1500 as its member.
    EXPECT_EQ(m.kernel.Find("a2")->mtu, 1500u);
    // The adapter changes teams once more before it is released. The prior value kept for it must
    // still be the first 1500, not a 9000 that the machine set itself.
    ASSERT_TRUE(m.Apply({vlanTeam}).ok);
    ASSERT_TRUE(m.Apply({}).ok);
    EXPECT_EQ(Shape(m.kernel.links), before);
    EXPECT_EQ(m.owned, OwnedRecord{});
}

// A new team name means new kernel names, but the links must be renamed in place: deleting and
// creating them would cut the traffic. The fake refuses to rename a link that is up, so the plan
// has to take the links down and bring them up again.
TEST(KernelPlan, ARenamedTeamKeepsItsBondAndVlanLinks) {
    core::TeamProfile t = Team(tvvt::kTeamFailsafe);
    t.virtuals.push_back({win::GUID{0x2, 0, 0, {}}, u"Voice", 1, 20});
    core::TeamProfile renamed = t;
    renamed.name = u"Edge";
    const std::string oldBond = BondNames({t})[0], newBond = BondNames({renamed})[0];
    ASSERT_NE(oldBond, newBond);

    Machine m;
    ASSERT_TRUE(m.Apply({t}).ok);
    // Both numbers are noted before the commit; finding them under the new names proves a rename
    // and not a new link.
    const int bondIndex = m.kernel.Find(oldBond)->index, vlanIndex = m.kernel.Find(VlanName(oldBond, 20))->index;
    // Counted now, because once the commit is through the plan for the same teams is empty.
    const std::size_t steps = m.PlanFor({renamed}).steps.size();
    ASSERT_TRUE(m.Apply({renamed}).ok);
    EXPECT_EQ(m.kernel.Find(oldBond), nullptr);
    ASSERT_NE(m.kernel.Find(newBond), nullptr);
    EXPECT_EQ(m.kernel.Find(newBond)->index, bondIndex);
    EXPECT_TRUE(m.kernel.Find(newBond)->up());
    EXPECT_EQ(m.kernel.Find(newBond)->alias, "Edge");
    ASSERT_NE(m.kernel.Find(VlanName(newBond, 20)), nullptr);
    EXPECT_EQ(m.kernel.Find(VlanName(newBond, 20))->index, vlanIndex);
    EXPECT_TRUE(m.kernel.Find(VlanName(newBond, 20))->up());
    // The record must follow the rename, or the next plan would take these links for someone
    // else's.
    EXPECT_EQ(m.owned.links, (std::vector<std::string>{newBond, VlanName(newBond, 20)}));
    EXPECT_TRUE(m.PlanFor({renamed}).steps.empty());

    // Whichever step is refused, the old names are back.
    for (std::size_t n = 1; n <= steps; ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        Machine r;
        ASSERT_TRUE(r.Apply({t}).ok);
        std::string before = Shape(r.kernel.links);
        OwnedRecord owned = r.owned;
        // Counts from the changes that the set-up has already used: had it taken 10, n = 3 would
        // refuse the 13th, the third step of the rename.
        r.kernel.failAt = r.kernel.changes + static_cast<int>(n);
        RunResult result = r.Apply({renamed});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(Shape(r.kernel.links), before);
        EXPECT_EQ(r.owned, owned);
    }
}

TEST(KernelPlan, ARefusedStepUndoesEveryStepBeforeIt) {
    // From nothing to a team, and from one team to another: whichever step is refused, the kernel
    // ends as it was before the change.
    core::TeamProfile first = Team(tvvt::kTeamFailsafe);
    first.virtuals.push_back({win::GUID{0x2, 0, 0, {}}, u"Voice", 1, 20});
    core::TeamProfile second = Team(tvvt::kTeam8023adDynamic, u"Other");
    // a1 is in both teams, so starting from the first one the plan must release it before the new
    // bond can take it. a0 changes from a bond's member to a VLAN's parent.
    second.members = {kA1, kA2};
    second.properties[PropertyIds().jumboPacket] = 9014;
    second.properties[PropertyIds().lsoV2Ipv4] = 0;  // the members' large send off
    second.virtuals.push_back({win::GUID{0x3, 0, 0, {}}, u"Data", 1, 30});
    core::TeamProfile vlans = Team(tvvt::kTeamVlan, u"VLANs of a0");  // with its adapter's MTU
    vlans.id = win::GUID{0x7eb, 0, 0, {}};
    vlans.members = {kA0};
    vlans.virtuals = {{win::GUID{0x4, 0, 0, {}}, u"Storage", 1, 40}};
    vlans.properties[PropertyIds().jumboPacket] = 9014;
    for (bool fromTeam : {false, true}) {
        // Serves only to learn the number of steps; each refusal below gets a kernel of its own.
        Machine probe;
        if (fromTeam) {
            ASSERT_TRUE(probe.Apply({first}).ok);
        }
        std::size_t steps = probe.PlanFor({second, vlans}).steps.size();
        // Guards the loop below: with an empty plan it would run no round and the test would pass
        // without checking anything.
        ASSERT_GT(steps, 5u);
        for (std::size_t n = 1; n <= steps; ++n) {
            SCOPED_TRACE((fromTeam ? "from a team, step " : "from nothing, step ") + std::to_string(n));
            Machine m;
            if (fromTeam) {
                ASSERT_TRUE(m.Apply({first}).ok);
            }
            std::string before = Shape(m.kernel.links);
            OwnedRecord owned = m.owned;
            m.kernel.failAt = m.kernel.changes + static_cast<int>(n);
            // Differs from the fake's default EINVAL, so the check below shows that the kernel's
            // own error reaches the caller.
            m.kernel.failError = EBUSY;
            RunResult r = m.Apply({second, vlans});
            EXPECT_FALSE(r.ok);
            // Steps are numbered from 0 and refusals from 1: n = 1 gives failedStep 0. This holds
            // only as long as each step makes exactly one counted change.
            EXPECT_EQ(r.failedStep, n - 1);
            EXPECT_EQ(r.error.error, EBUSY);
            EXPECT_EQ(Shape(m.kernel.links), before);
            // A feature prior the put-back run keeps is the value the adapter has: nothing to give back.
            OwnedRecord kept = m.owned;
            for (auto& [name, prior] : kept.members)
                std::erase_if(prior.features, [&, &name = name](const auto& f) {
                    const Link* l = m.kernel.Find(name);
                    return l && l->features.count(f.first) && l->features.at(f.first).active == f.second;
                });
            // Compared as JSON, so a failure prints both records in readable form.
            EXPECT_EQ(OwnedToJson(kept), OwnedToJson(owned));
        }
    }
}

// Sets up a bond with a member and a VLAN that the record does not list. Making and deleting a
// team beside them must leave all three as they were; a team that needs one of them must be
// refused.
TEST(KernelPlan, SomeoneElsesLinksAreNeverTouched) {
    Machine m;
    Link& foreign = m.kernel.Add("bond7", "bond");
    foreign.bond = BondOptions{};
    // Copied at once, because the next Add may move the links and leave `foreign` dangling.
    int foreignIndex = foreign.index;
    m.kernel.Add("a3").master = foreignIndex;
    Link& vlan = m.kernel.Add("bond7.5", "vlan");
    vlan.parent = foreignIndex;
    vlan.vlanId = 5;
    // bond7 is passed along with the other two, so that its name shows as their master and parent
    // instead of "?".
    std::string theirs = Shape({*m.kernel.Find("bond7"), *m.kernel.Find("a3"), *m.kernel.Find("bond7.5")});
    core::TeamProfile t = Team(tvvt::kTeamFailsafe);
    ASSERT_TRUE(m.Apply({t}).ok);
    ASSERT_TRUE(m.Apply({}).ok);
    EXPECT_EQ(Shape({*m.kernel.Find("bond7"), *m.kernel.Find("a3"), *m.kernel.Find("bond7.5")}), theirs);

    // A member in someone else's bond, or a name someone else took: refused before anything is done.
    auto interfaces = Interfaces();
    // The id kA2 now leads to a3, which is in bond7.
    interfaces[kA2] = "a3";
    core::TeamProfile taken = Team(tvvt::kTeamFailsafe);
    taken.members = {kA0, kA2};
    // Calls MakePlan directly, since PlanFor uses the unchanged interface map.
    Plan plan = MakePlan(m.kernel.links, m.owned, MapTeams({taken}, interfaces));
    // The refusal is in the plan itself, so no step has run, and the reason names the bond that
    // holds the adapter.
    EXPECT_EQ(plan.refused.error, EBUSY);
    EXPECT_NE(plan.refused.reason.find("bond7"), std::string::npos);
    // The name is the one the team's bond would get, but the record is empty after the last
    // commit, so the link counts as foreign and the plan gives EEXIST.
    m.kernel.Add(BondNames({t})[0], "bond").bond = BondOptions{};
    plan = m.PlanFor({t});
    EXPECT_EQ(plan.refused.error, EEXIST);
}

}  // namespace
}  // namespace kernel
