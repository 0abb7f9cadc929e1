#include "kernel/machine.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "core/profile.h"
#include "core/state_store.h"
#include "kernel/plan.h"
#include "kernel/rtnl.h"
#include "kernel/status.h"
#include "platform/changelog.h"
#include "platform/com.h"
#include "platform/debugout.h"
#include "platform/text.h"
#include "tvvtapi/records.h"

namespace kernel {

namespace {

constexpr std::uint32_t kJumboMin = 1514, kJumboMax = 9014;
constexpr int kWatchPollMs = 200;
constexpr std::size_t kMaxLinkChanges = 65536;

// The teaming service's world on a real machine: what the simulated default machine has, but no
// adapters (the kernel gives them) and no teams yet.
core::Profile BaseProfile() {
    return core::ServiceProfile();
}

void Say(const std::string& line) {
    std::u16string text = win::Utf8ToUtf16("kernel machine: " + line + "\n");
    win::OutputDebugStringW(text.c_str());
}

// Six zero bytes count as no address, so that ReadView goes on to the next source.
bool NonZero(const Mac& mac) {
    return mac != Mac{};
}

// A kernel's refusal as the Apply reports it: the Windows error of the same meaning.
win::HRESULT AsHresult(int error) {
    // Errors without a case, such as EOPNOTSUPP, become E_FAIL. The reason in words travels
    // separately, in `why`.
    switch (error) {
        case 0:
            return win::S_OK;
        case EPERM:
        case EACCES:
            return win::HRESULT_FROM_WIN32(win::ERROR_ACCESS_DENIED);
        case EBUSY:
            return win::HRESULT_FROM_WIN32(170);  // ERROR_BUSY
        case EEXIST:
            return win::HRESULT_FROM_WIN32(win::ERROR_ALREADY_EXISTS);
        case ENODEV:
        case ENOENT:
            return win::HRESULT_FROM_WIN32(win::ERROR_FILE_NOT_FOUND);
        case EINVAL:
        case ERANGE:
            return win::HRESULT_FROM_WIN32(win::ERROR_INVALID_PARAMETER);
        case ENOMEM:
            return win::E_OUTOFMEMORY;
        default:
            return win::E_FAIL;
    }
}

}  // namespace

Hardware::Hardware(const std::string& stateDir, std::unique_ptr<KernelOps> ops, std::string sysRoot,
                   KernelConfig config, bool watch, std::unique_ptr<LinkEvents> events)
    : ops_(std::move(ops)),
      sysRoot_(std::move(sysRoot)),
      config_(std::move(config)),
      owned_(stateDir),
      facts_(sysRoot_) {
    if (watch) {
        events_ = events ? std::move(events) : OpenLinkEvents();
        if (events_) {
            // What the links are before the first notification: the first change is one.
            std::vector<Link> links;
            if (!ops_->Links(links))
                for (const Link& l : links)
                    if (l.up()) carriers_[l.index] = {l.name, l.carrier};
            watcher_ = std::thread([this] { Watch(); });
        }
    }
}

std::string DefaultStateDir() {
    if (::geteuid() == 0) return "/var/lib/mivora-team";
    return core::Machine::DefaultStateDir();
}

std::unique_ptr<core::Machine> Open(const std::string& stateDir, std::unique_ptr<KernelOps> ops,
                                    const std::string& sysRoot, bool watch, std::unique_ptr<LinkEvents> events) {
    if (!ops) {
        std::string why;
        ops = OpenRtnl(why);
        if (!ops) throw core::MachineError(why);
    }
    return core::Machine::Open(stateDir, BaseProfile(), [&](const std::string& dir) {
        KernelConfig config = LoadKernelConfig(dir + "/kernel.json");
        return std::make_unique<Hardware>(dir, std::move(ops), sysRoot, std::move(config), watch, std::move(events));
    });
}

Hardware::~Hardware() {
    Stop();
}

void Hardware::Stop() {
    stopping_ = true;
    if (watcher_.joinable()) watcher_.join();
}

// The watcher only counts: the next reader reads the kernel again, once however many
// notifications came, and none is read in the middle of a change.
void Hardware::Watch() {
    while (!stopping_)
        if (events_->Wait(kWatchPollMs)) TakeEvents(false);
}

void Hardware::TakeEvents(bool changed) const {
    std::lock_guard lock(eventsMutex_);
    if (events_ && events_->Drain()) {
        changed = true;
        bool lost = false;
        for (const Link& l : events_->TakeNotes(lost)) {
            if (l.index < 0) {
                carriers_.erase(-l.index);
                continue;
            }
            // Down by an administrator (a bond taking or giving back a member does so): its link
            // is compared again once it is up, with the last one told, so every event follows the
            // one before it.
            if (!l.up()) continue;
            auto [it, added] = carriers_.try_emplace(l.index, l.name, l.carrier);
            if (added || it->second.second == l.carrier) {
                it->second.first = l.name;
                continue;
            }
            it->second = {l.name, l.carrier};
            // Kept only for a reader that takes them (a monitor), and not without end.
            if (!wantLinks_) continue;
            if (linkChanges_.size() >= kMaxLinkChanges) {
                linkChanges_.erase(linkChanges_.begin());
                lost = true;
            }
            linkChanges_.push_back({l.name, l.carrier});
        }
        linksLost_ = linksLost_ || lost;
    }
    if (changed) ++generation_;
}

std::vector<core::LinkChange> Hardware::TakeLinkChanges(bool& lost) {
    {
        std::lock_guard lock(eventsMutex_);
        wantLinks_ = true;
    }
    TakeEvents(false);
    std::lock_guard lock(eventsMutex_);
    lost = std::exchange(linksLost_, false);
    return std::exchange(linkChanges_, {});
}

bool Hardware::Interrupted() const {
    try {
        return owned_.LoadIntent().has_value();
    } catch (const std::exception&) {
        return true;
    }
}

std::shared_ptr<const Hardware::View> Hardware::ReadView() const {
    auto view = std::make_shared<View>();
    if (KernelError e = ops_->Links(view->links)) Say("cannot read the kernel's links: " + e.reason);
    if (KernelError e = ops_->Addresses(view->addresses)) Say("cannot read the kernel's addresses: " + e.reason);
    OwnedRecord owned;
    try {
        owned = owned_.Load();
        if (auto intent = owned_.LoadIntent()) owned = OwnedRecord::Union(owned, *intent);
    } catch (const std::exception& e) {
        Say(e.what());
    }
    std::set<std::string> ours(owned.links.begin(), owned.links.end());

    struct Candidate {
        const Link* link;
        const InterfaceFacts* facts;
        std::string driver;
    };
    // Sysfs and the hardware database are read once per interface, not at every read of the kernel.
    facts_.Keep(view->links);
    std::vector<Candidate> candidates;
    for (auto& l : view->links) {
        if (!MayBeAdapter(l, config_, ours)) continue;
        const InterfaceFacts& facts = facts_.Of(l);
        if (!IsAdapter(l, facts.sysfs, config_, ours)) continue;
        std::string driver = !facts.sysfs.driver.empty() ? facts.sysfs.driver : l.kind;
        candidates.push_back({&l, &facts, std::move(driver)});
    }
    // Hardware first, in bus order, then the rest by name: an order that survives a reboot.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        const std::string &pathA = a.facts->sysfs.busPath, &pathB = b.facts->sysfs.busPath;
        if (pathA.empty() != pathB.empty()) return !pathA.empty();
        if (pathA != pathB) return pathA < pathB;
        return a.link->name < b.link->name;
    });
    std::vector<std::string> names;
    for (auto& c : candidates) {
        const std::string& name = c.facts->hwdbName;
        names.push_back(name.empty() ? c.driver + " " + c.link->name : name);
    }
    names = NumberDuplicates(names);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Link& l = *candidates[i].link;
        const SysfsFacts& facts = candidates[i].facts->sysfs;
        // A bond changes its members' addresses; the one before is in the slave data.
        Mac permanent = l.permanentAddress && NonZero(*l.permanentAddress) ? *l.permanentAddress
                        : l.slave.valid && NonZero(l.slave.permanentMac)   ? l.slave.permanentMac
                                                                           : l.address;
        core::AdapterProfile a;
        a.id = AdapterId(permanent, facts.busPath, l.name);
        a.name = win::Utf8ToUtf16(names[i]);
        a.hardwareId = HardwareId(facts, l.kind);
        a.location = Location(facts, l.name);
        a.maker = IsMaker(facts, candidates[i].driver, config_);
        a.enabled = l.up();
        a.cable = l.up() && !l.carrier ? core::Cable::Unplugged : core::Cable::Connected;
        a.connectionName = win::Utf8ToUtf16(l.name);
        std::memcpy(a.permanentMac, permanent.data(), 6);
        for (auto& address : view->addresses)
            if (address.index == l.index && a.ipAddress.empty()) {
                a.ipAddress = address.address;
                a.ipMask = address.mask;
            }
        if (l.mtu + 14 >= kJumboMin && l.mtu + 14 <= kJumboMax) a.properties[PropertyIds().jumboPacket] = l.mtu + 14;
        view->interfaces[a.id] = l.name;
        view->adapters.push_back(std::move(a));
    }
    return view;
}

std::shared_ptr<const Hardware::View> Hardware::CurrentView(Freshness freshness) const {
    std::lock_guard lock(viewMutex_);
    if (freshness == Freshness::kCurrent) TakeEvents(false);
    std::uint64_t generation = generation_.load();
    if (freshness == Freshness::kFresh || !view_ || generation != viewGeneration_ || !events_) {
        view_ = ReadView();
        viewGeneration_ = generation;
    }
    return view_;
}

bool Hardware::Overlay(core::Profile& state, bool replaced) {
    std::uint64_t generation = generation_.load();
    // Without notifications every read asks the kernel again.
    if (!replaced && generation == overlaidGeneration_ && events_) return false;
    auto view = CurrentView();
    std::vector<core::AdapterProfile> adapters = view->adapters;
    // An adapter that left the kernel stays known while a team names it.
    for (auto& old : state.adapters) {
        bool live = std::any_of(adapters.begin(), adapters.end(), [&](auto& a) { return a.id == old.id; });
        bool teamed = std::any_of(state.teams.begin(), state.teams.end(), [&](auto& t) {
            return std::find(t.members.begin(), t.members.end(), old.id) != t.members.end();
        });
        if (!live && teamed) {
            core::AdapterProfile gone = old;
            gone.present = false;
            adapters.push_back(std::move(gone));
        }
    }
    overlaidGeneration_ = generation;
    state.adapters = std::move(adapters);
    return true;
}

std::string Hardware::InterfaceOf(const win::GUID& adapter) const {
    auto view = CurrentView();
    auto it = view->interfaces.find(adapter);
    return it == view->interfaces.end() ? std::string{} : it->second;
}

win::HRESULT Hardware::MakeKernelMatch(const std::vector<core::TeamProfile>& teams, std::string& why,
                                       Freshness freshness, std::size_t* steps) {
    auto view = CurrentView(freshness);
    OwnedRecord owned = owned_.Load();
    if (auto intent = owned_.LoadIntent()) owned = OwnedRecord::Union(owned, *intent);
    DesiredKernel desired = MapTeams(teams, view->interfaces);
    // The features of the adapters whose offloads the plan sets or puts back, and of no other.
    std::set<std::string> featuresOf;
    for (auto& bond : desired.bonds)
        if (!bond.features.empty()) featuresOf.insert(bond.members.begin(), bond.members.end());
    for (auto& [member, prior] : owned.members)
        if (!prior.features.empty()) featuresOf.insert(member);
    std::vector<Link> links = view->links;
    for (auto& l : links)
        if (featuresOf.count(l.name)) ops_->ReadFeatures(l.name, l.features);
    Plan plan = MakePlan(links, owned, desired);
    if (plan.refused) {
        why = plan.refused.reason;
        return AsHresult(plan.refused.error);
    }
    if (steps) *steps = plan.steps.size();
    if (plan.steps.empty()) {
        if (plan.after != owned_.Load()) owned_.Save(plan.after);
        owned_.ClearIntent();
        return win::S_OK;
    }
    // Before acting: every name the change may leave behind, so that a killed run can be finished.
    owned_.SaveIntent(OwnedRecord::Union(owned, plan.after));
    RunResult result = RunPlan(*ops_, plan);
    // The kernel changed: read once more by the next reader, and not again for the notifications
    // of these very steps, which are all waiting now.
    TakeEvents(true);
    if (!result.ok) {
        const Step& failed = plan.steps[result.failedStep];
        why = failed.op.Describe() + ": " + result.error.reason;
        // The intent stays: it names every link the run may have left, for the plan that puts it back.
        return AsHresult(result.error.error);
    }
    owned_.Save(plan.after);
    return win::S_OK;
}

win::HRESULT Hardware::Commit(const std::vector<core::TeamProfile>& teams,
                              const std::vector<core::TeamProfile>& before) {
    std::string why;
    try {
        auto hold = owned_.LockKernel();
        win::HRESULT hr = MakeKernelMatch(teams, why, Freshness::kCurrent);
        if (win::SUCCEEDED(hr)) return hr;
        Say("the kernel refused the change: " + why);
        // Put back the way any change is made: a plan from where the refused run left the kernel
        // to the teams it had. When that fails too, the intent stays and the next start finishes it.
        std::string again;
        if (win::FAILED(MakeKernelMatch(before, again, Freshness::kFresh)))
            why += "; the kernel could not be put back as it was: " + again;
        else
            owned_.ClearIntent();
        std::lock_guard lock(refusalMutex_);
        lastRefusal_ = why;
        return hr;
    } catch (const std::exception& e) {
        Say(std::string("the change could not be recorded: ") + e.what());
        return win::E_FAIL;
    }
}

void Hardware::Committed() {
    try {
        auto hold = owned_.LockKernel();
        owned_.ClearIntent();
    } catch (const std::exception& e) {
        Say(std::string("the record of the change could not be closed: ") + e.what());
    }
}

std::string Hardware::RefusalCause() const {
    std::lock_guard lock(refusalMutex_);
    return lastRefusal_;
}

win::HRESULT Hardware::Reconcile(const std::vector<core::TeamProfile>& teams, std::string& why) {
    try {
        auto hold = owned_.LockKernel();
        std::size_t steps = 0;
        win::HRESULT hr = MakeKernelMatch(teams, why, Freshness::kFresh, &steps);
        if (win::SUCCEEDED(hr)) owned_.ClearIntent();
        // The change log says when the kernel had drifted from the committed teams.
        if (steps > 0 || win::FAILED(hr)) {
            win::ChangeEntry entry;
            entry.event = "reconcile";
            entry.message = win::SUCCEEDED(hr) ? "the kernel was made to match the committed teams (" +
                                                     std::to_string(steps) + " steps)"
                                               : "the kernel could not be made to match the committed teams: " + why;
            win::RecordChange(std::move(entry));
        }
        ++generation_;
        return hr;
    } catch (const std::exception& e) {
        why = e.what();
        return win::E_FAIL;
    }
}

win::DWORD Hardware::OpenDevice(const core::Profile& state, const win::GUID& id) {
    auto view = CurrentView();
    StatusContext context;
    context.state = &state;
    context.links = &view->links;
    context.interfaces = view->interfaces;
    context.sysRoot = sysRoot_;
    AddVirtualInterfaces(state, context.interfaces);
    return kernel::OpenError(context, id);
}

win::DWORD Hardware::DeviceControl(const core::Profile& state, const win::GUID& id, win::DWORD controlCode,
                                   const void* in, win::DWORD inSize, void* out, win::DWORD outSize,
                                   win::DWORD* returned) {
    // Counters and LACP state move without notifications.
    auto view = CurrentView(MovesWithoutNotice(controlCode, in, inSize, out, outSize) ? Freshness::kFresh
                                                                                      : Freshness::kCurrent);
    StatusContext context;
    context.state = &state;
    context.links = &view->links;
    context.interfaces = view->interfaces;
    context.sysRoot = sysRoot_;
    AddVirtualInterfaces(state, context.interfaces);
    return kernel::Control(context, id, controlCode, in, inSize, out, outSize, returned);
}

std::vector<win::MachineBackend::IpInterface> Hardware::IpInterfaces(const core::Profile& state) {
    auto view = CurrentView();
    std::map<win::GUID, std::string> interfaces = view->interfaces;
    AddVirtualInterfaces(state, interfaces);
    std::vector<win::MachineBackend::IpInterface> out;
    auto add = [&](const win::GUID& id, const std::u16string& description) {
        auto it = interfaces.find(id);
        if (it == interfaces.end()) return;
        for (auto& l : view->links) {
            if (l.name != it->second) continue;
            win::MachineBackend::IpInterface i{win::GuidToUtf8(id), win::Utf16ToUtf8(description), {}, {}, {}};
            std::memcpy(i.mac, l.address.data(), 6);
            for (auto& a : view->addresses)
                if (a.index == l.index && i.ipAddress.empty()) {
                    i.ipAddress = a.address;
                    i.ipMask = a.mask;
                }
            out.push_back(std::move(i));
        }
    };
    // A member's interface is its team's.
    for (auto& a : state.adapters) {
        bool member = std::any_of(state.teams.begin(), state.teams.end(), [&](auto& t) {
            return t.type != tvvt::kTeamVlan && std::find(t.members.begin(), t.members.end(), a.id) != t.members.end();
        });
        if (!member) add(a.id, a.name);
    }
    for (auto& t : state.teams)
        for (auto& v : t.virtuals) add(v.id, v.name);
    return out;
}

}  // namespace kernel
