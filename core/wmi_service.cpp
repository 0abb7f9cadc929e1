#include "core/wmi_service.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/team_view.h"
#include "platform/guid.h"
#include "platform/machine.h"
#include "platform/text.h"

namespace core {

namespace {

using win::ComPtr;
using win::HRESULT;

// Polls per WITHIN interval, so that a change is delivered well inside it.
constexpr int kPollsPerInterval = 4;
constexpr double kMaxIntervalSeconds = 2;
constexpr double kMinPollSeconds = 0.01;

// Win32_NetworkAdapter instances, each with the text of what WMI reports of it.
using Instances = std::map<win::GUID, std::string>;

Instances TakeInstances(const Profile& state) {
    Instances instances;
    for (auto& a : state.adapters) {
        if (!a.present) continue;
        std::string status = a.connectionStatus ? std::to_string(*a.connectionStatus) : "-";
        instances[a.id] = win::Utf16ToUtf8(a.name) + "|" + win::Utf16ToUtf8(a.hardwareId) + "|" +
                          win::Utf16ToUtf8(a.connectionName) + (a.enabled ? "|on" : "|off") +
                          (a.cable == Cable::Connected ? "|cable" : "|unplugged") + (a.hasConnection ? "|nc" : "|-") +
                          "|" + status + "|" + std::string(reinterpret_cast<const char*>(a.permanentMac), 6);
    }
    for (auto& t : state.teams) {
        driver::TeamView view = driver::ViewTeam(state, t);
        // Reconfiguring a team reloads its virtual miniports: each of them is modified.
        std::string team = win::Utf16ToUtf8(t.name) + "|" + std::to_string(t.type) + "|" +
                           std::to_string(t.failbackType) + "|" + std::to_string(t.distributionType) + "|" +
                           std::to_string(t.lacpMode) + "|" + std::to_string(t.failbackDelay) + "|" +
                           (t.preferredPrimary ? win::GuidToUtf8(*t.preferredPrimary) : "-") + "|" +
                           (t.staticMac ? std::string(reinterpret_cast<const char*>(t.staticMac->data()), 6) : "-");
        // Appended piece by piece: GCC 12 at -O3 misreads "|" + a temporary as an overlapping copy.
        for (auto& m : t.members) {
            team += '|';
            team += win::GuidToUtf8(m);
        }
        for (auto& [property, value] : t.properties) {
            team += '|';
            team += std::to_string(property);
            team += '=';
            team += std::to_string(value);
        }
        for (auto& v : t.virtuals) {
            bool exists = driver::OpenError(state, v.id) == 0;
            instances[v.id] = win::Utf16ToUtf8(v.name) + "|" + std::to_string(v.vlanId) + "|" +
                              std::to_string(v.tagged) + (exists ? "|on" : "|off") + (view.link ? "|up" : "|down") +
                              "|" + team;
        }
    }
    return instances;
}

class WmiEvent final : public win::ComObject<win::IWbemClassObject, ISimWmiEvent> {
public:
    WmiEvent(WmiEventKind kind, const win::GUID& target) : kind_(kind), target_(target) {}
    WmiEventKind Kind() override { return kind_; }
    win::GUID Target() override { return target_; }

private:
    WmiEventKind kind_;
    win::GUID target_;
};

struct Subscription;

// One machine's WMI: what its services reach, and every live subscription.
struct Provider {
    std::mutex mutex;
    std::function<Profile()> snapshot;  // empty once the machine's classes are revoked
    std::vector<std::shared_ptr<Subscription>> subscriptions;
};

std::mutex g_providersMutex;
std::map<const void*, std::shared_ptr<Provider>> g_providers;

struct EventFilter {
    bool creation = true;
    bool deletion = true;
    bool modification = true;
    bool Wants(WmiEventKind kind) const {
        return kind == WmiEventKind::Creation ? creation : kind == WmiEventKind::Deletion ? deletion : modification;
    }
};

struct Subscription : std::enable_shared_from_this<Subscription> {
    Subscription(std::shared_ptr<Provider> p, const void* o, ComPtr<win::IWbemObjectSink> s, EventFilter f,
                 std::chrono::duration<double> period, Instances baseline)
        : provider(std::move(p)), owner(o), sink(std::move(s)), filter(f), poll(period), last(std::move(baseline)) {}

    ~Subscription() {
        if (thread.joinable()) thread.detach();
    }

    void Start() {
        thread = std::thread([self = shared_from_this()] { self->Run(); });
    }

    // After it returns no Indicate is running or will run, unless it was called from inside one.
    void Cancel() {
        ComPtr<win::IWbemObjectSink> gone;
        {
            std::lock_guard lock(mutex);
            if (cancelled) return;
            cancelled = true;
            gone = std::move(sink);
        }
        wake.notify_all();
        if (thread.joinable()) {
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();  // ends when the Indicate it is in returns
            } else {
                thread.join();
            }
        }
        if (gone) gone->SetStatus(win::WBEM_STATUS_COMPLETE, win::WBEM_E_CALL_CANCELLED, nullptr, nullptr);
    }

    void Run() {
        win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED);
        for (;;) {
            {
                std::unique_lock lock(mutex);
                if (wake.wait_for(lock, poll, [this] { return cancelled; })) break;
            }
            Instances now;
            {
                std::lock_guard lock(provider->mutex);
                if (!provider->snapshot) break;
                now = TakeInstances(provider->snapshot());
            }
            std::vector<ComPtr<win::IWbemClassObject>> events = Changes(now);
            last = std::move(now);
            if (events.empty()) continue;
            ComPtr<win::IWbemObjectSink> target;
            {
                std::lock_guard lock(mutex);
                if (cancelled) break;
                target = sink;
            }
            std::vector<win::IWbemClassObject*> objects;
            for (auto& e : events) objects.push_back(e.Get());
            target->Indicate(static_cast<win::LONG>(objects.size()), objects.data());
        }
        win::CoUninitialize();
    }

    std::vector<ComPtr<win::IWbemClassObject>> Changes(const Instances& now) const {
        std::vector<ComPtr<win::IWbemClassObject>> events;
        auto add = [&](WmiEventKind kind, const win::GUID& id) {
            if (filter.Wants(kind)) events.push_back(ComPtr<win::IWbemClassObject>::Attach(new WmiEvent(kind, id)));
        };
        for (auto& [id, text] : now) {
            auto before = last.find(id);
            if (before == last.end()) {
                add(WmiEventKind::Creation, id);
            } else if (before->second != text) {
                add(WmiEventKind::Modification, id);
            }
        }
        for (auto& [id, text] : last)
            if (!now.count(id)) add(WmiEventKind::Deletion, id);
        return events;
    }

    std::shared_ptr<Provider> provider;
    const void* owner;  // the services the subscription was made on
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
    ComPtr<win::IWbemObjectSink> sink;
    EventFilter filter;
    std::chrono::duration<double> poll;
    Instances last;  // touched by the delivery thread only, once it runs
    std::thread thread;
};

std::vector<std::u16string> Tokens(std::u16string_view query) {
    std::vector<std::u16string> tokens;
    std::size_t i = 0;
    while (i < query.size()) {
        char16_t c = query[i];
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            ++i;
        } else if (c == u'\'' || c == u'"') {
            std::size_t end = query.find(c, i + 1);
            if (end == std::u16string_view::npos) return {};  // an unterminated text: nothing parses
            tokens.emplace_back(query.substr(i, end - i + 1));
            i = end + 1;
        } else {
            std::size_t end = i;
            while (end < query.size() && query[end] != u' ' && query[end] != u'\t' && query[end] != u'\r' &&
                   query[end] != u'\n')
                ++end;
            tokens.emplace_back(query.substr(i, end - i));
            i = end;
        }
    }
    return tokens;
}

bool Same(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && (a.empty() || win::WideCompareNoCase(a.data(), b.data(), a.size()) == 0);
}

// SELECT * FROM <instance event> WITHIN <seconds> WHERE TargetInstance ISA '<class>'
HRESULT ParseQuery(std::u16string_view query, EventFilter& filter, double& within) {
    std::vector<std::u16string> t = Tokens(query);
    if (t.size() != 10 || !Same(t[0], u"SELECT") || t[1] != u"*" || !Same(t[2], u"FROM") || !Same(t[4], u"WITHIN") ||
        !Same(t[6], u"WHERE") || !Same(t[7], u"TargetInstance") || !Same(t[8], u"ISA") || t[9].size() < 2 ||
        t[9].front() != t[9].back() || (t[9].front() != u'\'' && t[9].front() != u'"'))
        return win::WBEM_E_INVALID_QUERY;
    if (Same(t[3], u"__InstanceCreationEvent")) {
        filter = {true, false, false};
    } else if (Same(t[3], u"__InstanceDeletionEvent")) {
        filter = {false, true, false};
    } else if (Same(t[3], u"__InstanceModificationEvent")) {
        filter = {false, false, true};
    } else if (Same(t[3], u"__InstanceOperationEvent")) {
        filter = {};
    } else {
        return win::WBEM_E_INVALID_CLASS;
    }
    std::string seconds = win::Utf16ToUtf8(t[5]);
    char* end = nullptr;
    within = std::strtod(seconds.c_str(), &end);
    if (seconds.empty() || end == nullptr || *end != 0 || !(within > 0)) return win::WBEM_E_INVALID_QUERY;
    if (!Same(std::u16string_view(t[9]).substr(1, t[9].size() - 2), u"Win32_NetworkAdapter"))
        return win::WBEM_E_INVALID_CLASS;
    return win::WBEM_S_NO_ERROR;
}

class Services final : public win::ComObject<win::IWbemServices, win::IClientSecurity> {
public:
    explicit Services(std::shared_ptr<Provider> provider) : provider_(std::move(provider)) {}

    HRESULT ExecNotificationQueryAsync(const char16_t* language, const char16_t* query, win::LONG flags,
                                       win::IWbemContext*, win::IWbemObjectSink* sink) override {
        if (HRESULT hr = win::InjectedHresult("IWbemServices::ExecNotificationQueryAsync")) return hr;
        if (language == nullptr || query == nullptr || sink == nullptr || (flags & ~win::WBEM_FLAG_SEND_STATUS) != 0)
            return win::WBEM_E_INVALID_PARAMETER;
        if (!Same(language, u"WQL")) return win::WBEM_E_INVALID_QUERY_TYPE;
        EventFilter filter;
        double within = 0;
        if (HRESULT hr = ParseQuery(query, filter, within); hr != win::WBEM_S_NO_ERROR) return hr;
        double poll = std::max(std::min(within, kMaxIntervalSeconds) / kPollsPerInterval, kMinPollSeconds);
        std::lock_guard lock(provider_->mutex);
        if (!provider_->snapshot) return win::WBEM_E_TRANSPORT_FAILURE;
        sink->AddRef();
        auto subscription =
            std::make_shared<Subscription>(provider_, this, ComPtr<win::IWbemObjectSink>::Attach(sink), filter,
                                           std::chrono::duration<double>(poll), TakeInstances(provider_->snapshot()));
        provider_->subscriptions.push_back(subscription);
        subscription->Start();
        return win::WBEM_S_NO_ERROR;
    }

    HRESULT CancelAsyncCall(win::IWbemObjectSink* sink) override {
        if (sink == nullptr) return win::WBEM_E_INVALID_PARAMETER;
        std::vector<std::shared_ptr<Subscription>> gone =
            Take([&](const Subscription& s) { return s.owner == this && s.sink.Get() == sink; });
        if (gone.empty()) return win::WBEM_E_NOT_FOUND;
        for (auto& s : gone) s->Cancel();
        return win::WBEM_S_NO_ERROR;
    }

    HRESULT SetBlanket(win::IUnknown* proxy, win::DWORD authnService, win::DWORD, char16_t*, win::DWORD authnLevel,
                       win::DWORD impersonationLevel, void*, win::DWORD) override {
        if (proxy == nullptr) return win::E_INVALIDARG;
        authnService_ = authnService;
        authnLevel_ = authnLevel;
        impersonationLevel_ = impersonationLevel;
        return win::S_OK;
    }

protected:
    ~Services() override {
        for (auto& s : Take([&](const Subscription& s) { return s.owner == this; })) s->Cancel();
    }

private:
    template <class Match>
    std::vector<std::shared_ptr<Subscription>> Take(Match match) {
        std::vector<std::shared_ptr<Subscription>> taken;
        std::lock_guard lock(provider_->mutex);
        auto& all = provider_->subscriptions;
        for (auto it = all.begin(); it != all.end();) {
            bool hit;
            {
                std::lock_guard inner((*it)->mutex);
                hit = match(**it);
            }
            if (hit) {
                taken.push_back(*it);
                it = all.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    std::shared_ptr<Provider> provider_;
    win::DWORD authnService_ = win::RPC_C_AUTHN_DEFAULT;
    win::DWORD authnLevel_ = win::RPC_C_AUTHN_LEVEL_DEFAULT;
    win::DWORD impersonationLevel_ = win::RPC_C_IMP_LEVEL_DEFAULT;
};

class Locator final : public win::ComObject<win::IWbemLocator> {
public:
    explicit Locator(std::shared_ptr<Provider> provider) : provider_(std::move(provider)) {}

    HRESULT ConnectServer(const char16_t* resource, const char16_t*, const char16_t*, const char16_t*, win::LONG,
                          const char16_t*, win::IWbemContext*, win::IWbemServices** services) override {
        if (services == nullptr) return win::WBEM_E_INVALID_PARAMETER;
        *services = nullptr;
        if (HRESULT hr = win::InjectedHresult("IWbemLocator::ConnectServer")) return hr;
        std::u16string_view name = resource ? resource : u"";
        if (name.substr(0, 4) == u"\\\\.\\") name.remove_prefix(4);
        if (!Same(name, u"ROOT\\CIMV2")) return win::WBEM_E_INVALID_NAMESPACE;
        {
            std::lock_guard lock(provider_->mutex);
            if (!provider_->snapshot) return win::WBEM_E_TRANSPORT_FAILURE;
        }
        *services = new Services(provider_);
        return win::WBEM_S_NO_ERROR;
    }

private:
    std::shared_ptr<Provider> provider_;
};

// Forwards the sink's calls from the delivery threads to the object it was made for.
class SinkStub final : public win::ComObject<win::IWbemObjectSink> {
public:
    explicit SinkStub(ComPtr<win::IWbemObjectSink> target) : target_(std::move(target)) {}
    HRESULT Indicate(win::LONG count, win::IWbemClassObject** objects) override {
        return target_->Indicate(count, objects);
    }
    HRESULT SetStatus(win::LONG flags, HRESULT result, const char16_t* param, win::IWbemClassObject* object) override {
        return target_->SetStatus(flags, result, param, object);
    }

private:
    ComPtr<win::IWbemObjectSink> target_;
};

class UnsecuredApartment final : public win::ComObject<win::IUnsecuredApartment> {
public:
    HRESULT CreateObjectStub(win::IUnknown* object, win::IUnknown** stub) override {
        if (stub == nullptr) return win::E_POINTER;
        *stub = nullptr;
        if (object == nullptr) return win::E_INVALIDARG;
        if (HRESULT hr = win::InjectedHresult("IUnsecuredApartment::CreateObjectStub")) return hr;
        ComPtr<win::IWbemObjectSink> target;
        if (HRESULT hr = object->QueryInterface(win::IID_IWbemObjectSink, target.PutVoid()); win::FAILED(hr)) return hr;
        *stub = static_cast<win::IWbemObjectSink*>(new SinkStub(std::move(target)));
        return win::S_OK;
    }
};

template <class T>
HRESULT Hand(T* object, win::REFIID iid, void** out) {
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

}  // namespace

void RegisterWmiClasses(const void* machine, std::function<Profile()> snapshot) {
    std::shared_ptr<Provider> provider;
    {
        // Installing again keeps the subscriptions the machine already has.
        std::lock_guard lock(g_providersMutex);
        auto& slot = g_providers[machine];
        if (!slot) {
            slot = std::make_shared<Provider>();
            slot->snapshot = std::move(snapshot);
        }
        provider = slot;
    }
    win::CoRegisterClass(win::CLSID_WbemLocator, [provider](win::REFIID iid, void** o) {
        if (HRESULT hr = win::InjectedHresult("CoCreateInstance(CLSID_WbemLocator)")) return hr;
        return Hand(new Locator(provider), iid, o);
    });
    win::CoRegisterClass(win::CLSID_UnsecuredApartment, [](win::REFIID iid, void** o) {
        if (HRESULT hr = win::InjectedHresult("CoCreateInstance(CLSID_UnsecuredApartment)")) return hr;
        return Hand(new UnsecuredApartment, iid, o);
    });
}

void RevokeWmiClasses(const void* machine) {
    std::shared_ptr<Provider> provider;
    {
        std::lock_guard lock(g_providersMutex);
        auto it = g_providers.find(machine);
        if (it == g_providers.end()) return;
        provider = it->second;
        g_providers.erase(it);
    }
    win::CoRevokeClass(win::CLSID_WbemLocator);
    win::CoRevokeClass(win::CLSID_UnsecuredApartment);
    std::vector<std::shared_ptr<Subscription>> subscriptions;
    {
        std::lock_guard lock(provider->mutex);
        provider->snapshot = nullptr;
        subscriptions = std::move(provider->subscriptions);
    }
    for (auto& s : subscriptions) s->Cancel();
}

}  // namespace core
