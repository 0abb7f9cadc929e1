// Adapter change events through the WMI stand-in, subscribed the way the page's watcher does it.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/wmi_service.h"
#include "platform/text.h"
#include "platform/wmi.h"
#include "sim/machine.h"
#include "tests/support/machine_fixture.h"

namespace {

using win::ComPtr;

// Subscribes sinks to adapter events, changes the simulated machine, and checks which events and
// statuses come back. Subscription walks through the COM steps and keeps every interface it
// obtains; its stub sink is both the target of the query and the handle that cancels it. Events
// reach RecordingSink on another thread, which stores them under a mutex and wakes a test sleeping
// in AwaitEvent. The sinks live on the test's stack, so a subscription has to end before its sink
// goes out of scope.
constexpr win::GUID kServer1{0x7E5A0001, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x01}};
// The control tool knows this adapter as number 2: the state directory test unplugs it by number
// and waits for this id.
constexpr win::GUID kServer2{0x7E5A0002, 0xF00D, 0x4C0D, {0x8E, 0, 0, 0, 0, 0, 0, 0x02}};
// WITHIN sets the polling interval in seconds, so a change may be reported up to about two seconds
// late. Tests that want faster rounds pass their own query with 0.2.
constexpr char16_t kWatcherQuery[] =
    u"SELECT * FROM __InstanceOperationEvent WITHIN 2 WHERE TargetInstance ISA 'Win32_NetworkAdapter'";
// Far beyond the 2-second window: only a guard against hanging when nothing comes.
constexpr auto kPatience = std::chrono::seconds(10);

// One Indicate call: the thread it ran on and the recognized events of its batch, in array order.
struct Delivery {
    std::thread::id thread;
    std::vector<std::pair<core::WmiEventKind, win::GUID>> events;
};

// A sink that counts its own references, as the watcher's does.
class RecordingSink final : public win::IWbemObjectSink {
public:
    // Follows the COM rules: an unknown interface nulls the out pointer, and a successful query
    // adds a reference that the caller must release.
    win::HRESULT QueryInterface(win::REFIID iid, void** object) override {
        if (iid != win::IID_IUnknown && iid != win::IID_IWbemObjectSink) {
            *object = nullptr;
            return win::E_NOINTERFACE;
        }
        *object = static_cast<win::IWbemObjectSink*>(this);
        AddRef();
        return win::S_OK;
    }
    win::ULONG AddRef() override { return ++refs; }
    // Reaching zero frees nothing; the count exists so that tests can compare it with its starting
    // value.
    win::ULONG Release() override { return --refs; }  // lives on the test's stack

    // Builds the record without the lock and takes the mutex only to store it, so no call into an
    // event object happens while a test is kept from reading.
    win::HRESULT Indicate(win::LONG count, win::IWbemClassObject** objects) override {
        Delivery d{std::this_thread::get_id(), {}};
        for (win::LONG i = 0; i < count; ++i) {
            ComPtr<core::ISimWmiEvent> e;
            // An object that does not offer this interface is skipped, but its batch still counts
            // as a delivery.
            if (win::SUCCEEDED(objects[i]->QueryInterface(core::IID_ISimWmiEvent, e.PutVoid())))
                d.events.emplace_back(e->Kind(), e->Target());
        }
        std::lock_guard lock(mutex);
        deliveries.push_back(std::move(d));
        changed.notify_all();
        return win::WBEM_S_NO_ERROR;
    }
    // Keeps only the result code and does not signal the condition variable, so nothing can wait
    // for a status. Tests read the list after the call that ends the subscription has returned.
    win::HRESULT SetStatus(win::LONG, win::HRESULT result, const char16_t*, win::IWbemClassObject*) override {
        std::lock_guard lock(mutex);
        statuses.push_back(result);
        return win::WBEM_S_NO_ERROR;
    }

    // Waits for a delivery that names `target` with `kind`.
    bool AwaitEvent(core::WmiEventKind kind, const win::GUID& target, std::thread::id* thread = nullptr) {
        std::unique_lock lock(mutex);
        // The predicate runs before the first sleep and scans every delivery so far, so an event
        // that came before this call counts too. Nothing is consumed, and after the timeout the
        // result is false.
        return changed.wait_for(lock, kPatience, [&] {
            for (auto& d : deliveries)
                for (auto& [k, id] : d.events)
                    if (k == kind && id == target) {
                        // Written only on a match, from the earliest delivery that fits; after a
                        // timeout the caller's value is unchanged.
                        if (thread) *thread = d.thread;
                        return true;
                    }
            return false;
        });
    }
    // Counts Indicate calls, not events: one batch of three events adds 1.
    std::size_t Deliveries() {
        std::lock_guard lock(mutex);
        return deliveries.size();
    }

    // Starts at 1 for the test's own reference, so a sink that everyone else has let go of reads 1
    // again. Atomic because other threads may add and release references.
    std::atomic<win::ULONG> refs{1};
    // Guards deliveries and statuses, which are written from the callbacks.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Delivery> deliveries;
    std::vector<win::HRESULT> statuses;
};

// The watcher's steps: locator, services, blanket, unsecured apartment, stub, query.
struct Subscription {
    // Members are destroyed in reverse order of declaration, which is the order Release uses as
    // well.
    ComPtr<win::IWbemLocator> locator;
    ComPtr<win::IWbemServices> services;
    ComPtr<win::IUnsecuredApartment> apartment;
    ComPtr<win::IUnknown> stub;
    ComPtr<win::IWbemObjectSink> stubSink;

    // Stops at the first failing step and returns its code. Interfaces obtained up to then stay
    // held until Release or destruction.
    win::HRESULT Start(RecordingSink& sink, const char16_t* query = kWatcherQuery) {
        win::HRESULT hr = win::CoCreateInstance(win::CLSID_WbemLocator, nullptr, win::CLSCTX_INPROC_SERVER,
                                                win::IID_IWbemLocator, locator.PutVoid());
        if (win::FAILED(hr)) return hr;
        hr = locator->ConnectServer(u"ROOT\\CIMV2", nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Put());
        if (win::FAILED(hr)) return hr;
        hr = win::CoSetProxyBlanket(services.Get(), win::RPC_C_AUTHN_WINNT, win::RPC_C_AUTHZ_NONE, nullptr,
                                    win::RPC_C_AUTHN_LEVEL_CALL, win::RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                    win::EOAC_NONE);
        if (win::FAILED(hr)) return hr;
        hr = win::CoCreateInstance(win::CLSID_UnsecuredApartment, nullptr, win::CLSCTX_LOCAL_SERVER,
                                   win::IID_IUnsecuredApartment, apartment.PutVoid());
        if (win::FAILED(hr)) return hr;
        // From here on only the stub is handed to the WMI service, never the address of the sink
        // itself.
        hr = apartment->CreateObjectStub(&sink, stub.Put());
        if (win::FAILED(hr)) return hr;
        hr = stub->QueryInterface(win::IID_IWbemObjectSink, stubSink.PutVoid());
        if (win::FAILED(hr)) return hr;
        // Returns without waiting for an event; success means only that the query was accepted.
        return services->ExecNotificationQueryAsync(u"WQL", query, win::WBEM_FLAG_SEND_STATUS, nullptr, stubSink.Get());
    }
    // Lets go of everything before the end of the scope, so a test can check the sink's reference
    // count while the sink still exists.
    void Release() {
        stubSink.Reset();
        stub.Reset();
        apartment.Reset();
        services.Reset();
        locator.Reset();
    }
};

class WmiTest : public zvtest::MachineTest {
protected:
    // In the multithreaded apartment callbacks need no message loop on this thread, which matters
    // because AwaitEvent blocks it. As a fixture member it also outlives the COM pointers local to
    // a test body.
    zvtest::ComScope com{win::COINIT_MULTITHREADED};
};

TEST_F(WmiTest, AnAdapterChangeArrivesOnADeliveryThreadUntilTheCallIsCancelled) {
    RecordingSink sink;
    Subscription s;
    ASSERT_EQ(s.Start(sink), win::WBEM_S_NO_ERROR);
    EXPECT_EQ(sink.Deliveries(), 0u) << "nothing changed yet";

    machine().UpdateAdapter(kServer2, [](auto& a) { a.enabled = false; });
    std::thread::id thread;
    ASSERT_TRUE(sink.AwaitEvent(core::WmiEventKind::Modification, kServer2, &thread));
    EXPECT_NE(thread, std::this_thread::get_id());

    ASSERT_EQ(s.services->CancelAsyncCall(s.stubSink.Get()), win::WBEM_S_NO_ERROR);
    // Exactly one status is expected, and it must already be there when CancelAsyncCall returns.
    EXPECT_EQ(sink.statuses, std::vector<win::HRESULT>{win::WBEM_E_CALL_CANCELLED});
    // The first cancel removed the call, so the same stub sink no longer identifies one.
    EXPECT_EQ(s.services->CancelAsyncCall(s.stubSink.Get()), win::WBEM_E_NOT_FOUND);
    s.Release();
    EXPECT_EQ(sink.refs, 1u) << "the stand-in gave back every reference to the sink";
}

TEST_F(WmiTest, NoEventIsDeliveredAfterCancelling) {
    RecordingSink sink;
    Subscription s;
    // Also covers lower-case keywords and a fractional interval.
    ASSERT_EQ(s.Start(sink,
                      u"select * from __InstanceOperationEvent within 0.2 "
                      u"where TargetInstance isa 'Win32_NetworkAdapter'"),
              win::WBEM_S_NO_ERROR);
    // Keep the machine changing while the call is cancelled.
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int i = 0; !stop; ++i) {
            // The counter gives the adapter a new name each time (0, 1, 2 and so on), so every
            // update is a real change.
            machine().UpdateAdapter(kServer1, [&](auto& a) { a.connectionName = win::Utf8ToUtf16(std::to_string(i)); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Proves that events are flowing before the cancel; without it, silence afterwards would show
    // nothing.
    ASSERT_TRUE(sink.AwaitEvent(core::WmiEventKind::Modification, kServer1));
    ASSERT_EQ(s.services->CancelAsyncCall(s.stubSink.Get()), win::WBEM_S_NO_ERROR);
    // Taken after the cancel has returned, so a delivery made during the cancel is included and a
    // later one breaks the comparison below.
    std::size_t delivered = sink.Deliveries();
    // Several polling rounds of the 0.2-second window.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Changes go on throughout the wait, so a call that was still active would have something to
    // report.
    stop = true;
    changer.join();
    EXPECT_EQ(sink.Deliveries(), delivered);
}

TEST_F(WmiTest, CreationAndDeletionAreReportedAsSuch) {
    RecordingSink all, creations;
    Subscription a, c;
    ASSERT_EQ(a.Start(all,
                      u"SELECT * FROM __InstanceOperationEvent WITHIN 0.2 WHERE TargetInstance ISA "
                      u"'Win32_NetworkAdapter'"),
              win::WBEM_S_NO_ERROR);
    // The narrower event class, with the class name in double quotes this time.
    ASSERT_EQ(c.Start(creations,
                      u"SELECT * FROM __InstanceCreationEvent WITHIN 0.2 WHERE TargetInstance ISA "
                      u"\"Win32_NetworkAdapter\""),
              win::WBEM_S_NO_ERROR);
    // Copying an existing adapter fills in all the other fields; the new id is what makes it a
    // separate one.
    core::AdapterProfile added = machine().Snapshot().adapters[0];
    added.id = {0x7E5A00FF, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0xFF}};
    machine().AddAdapter(added);
    // Clearing present counts as a deletion, whereas clearing enabled in the first test counts as
    // a modification.
    machine().UpdateAdapter(kServer2, [](auto& a) { a.present = false; });
    EXPECT_TRUE(all.AwaitEvent(core::WmiEventKind::Creation, added.id));
    EXPECT_TRUE(all.AwaitEvent(core::WmiEventKind::Deletion, kServer2));
    EXPECT_TRUE(creations.AwaitEvent(core::WmiEventKind::Creation, added.id));
    for (auto& d : creations.deliveries)
        for (auto& [kind, id] : d.events) EXPECT_EQ(kind, core::WmiEventKind::Creation);
    // Both calls end here, while the sinks they deliver to still exist.
    a.services->CancelAsyncCall(a.stubSink.Get());
    c.services->CancelAsyncCall(c.stubSink.Get());
}

TEST_F(WmiTest, RequestsWmiRefuses) {
    RecordingSink sink;
    Subscription s;
    // Supplies a working service and stub sink, so each refusal below comes from the one argument
    // that is wrong.
    ASSERT_EQ(s.Start(sink), win::WBEM_S_NO_ERROR);
    // Each row departs from an accepted request in one point: the language, a missing or zero
    // interval, an unclosed quote, the target class or the event class.
    struct Case {
        const char16_t* language;
        const char16_t* query;
        win::HRESULT expected;
    } cases[] = {
        {u"SQL", kWatcherQuery, win::WBEM_E_INVALID_QUERY_TYPE},
        {u"WQL", u"SELECT * FROM __InstanceOperationEvent WHERE TargetInstance ISA 'Win32_NetworkAdapter'",
         win::WBEM_E_INVALID_QUERY},
        {u"WQL", u"SELECT * FROM __InstanceOperationEvent WITHIN 0 WHERE TargetInstance ISA 'Win32_NetworkAdapter'",
         win::WBEM_E_INVALID_QUERY},
        {u"WQL", u"SELECT * FROM __InstanceOperationEvent WITHIN 2 WHERE TargetInstance ISA 'Win32_NetworkAdapter",
         win::WBEM_E_INVALID_QUERY},
        {u"WQL", u"SELECT * FROM __InstanceOperationEvent WITHIN 2 WHERE TargetInstance ISA 'Win32_Process'",
         win::WBEM_E_INVALID_CLASS},
        {u"WQL", u"SELECT * FROM __ClassOperationEvent WITHIN 2 WHERE TargetInstance ISA 'Win32_NetworkAdapter'",
         win::WBEM_E_INVALID_CLASS},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(win::Utf16ToUtf8(c.query));
        EXPECT_EQ(s.services->ExecNotificationQueryAsync(c.language, c.query, 0, nullptr, s.stubSink.Get()),
                  c.expected);
    }
    EXPECT_EQ(s.services->ExecNotificationQueryAsync(u"WQL", kWatcherQuery, 0, nullptr, nullptr),
              win::WBEM_E_INVALID_PARAMETER);
    // This sink was never subscribed, so there is no call to cancel for it.
    RecordingSink other;
    EXPECT_EQ(s.services->CancelAsyncCall(&other), win::WBEM_E_NOT_FOUND);
    ComPtr<win::IWbemServices> elsewhere;
    EXPECT_EQ(
        s.locator->ConnectServer(u"ROOT\\DEFAULT", nullptr, nullptr, nullptr, 0, nullptr, nullptr, elsewhere.Put()),
        win::WBEM_E_INVALID_NAMESPACE);
    EXPECT_EQ(
        win::CoSetProxyBlanket(s.locator.Get(), win::RPC_C_AUTHN_WINNT, win::RPC_C_AUTHZ_NONE, nullptr,
                               win::RPC_C_AUTHN_LEVEL_CALL, win::RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, win::EOAC_NONE),
        win::E_NOINTERFACE)
        << "the locator is no proxy";
    s.services->CancelAsyncCall(s.stubSink.Get());
}

TEST_F(WmiTest, AMachineThatGoesAwayEndsItsSubscriptions) {
    RecordingSink sink;
    Subscription s;
    ASSERT_EQ(s.Start(sink), win::WBEM_S_NO_ERROR);
    // Boots a new machine without cancelling first; the sink must still get the same status as
    // after a cancel.
    Boot(sim::DefaultProfile());
    EXPECT_EQ(sink.statuses, std::vector<win::HRESULT>{win::WBEM_E_CALL_CANCELLED});
    EXPECT_EQ(s.services->CancelAsyncCall(s.stubSink.Get()), win::WBEM_E_NOT_FOUND);
    // The old service pointer can still be called, but the machine behind it is gone.
    EXPECT_EQ(s.services->ExecNotificationQueryAsync(u"WQL", kWatcherQuery, 0, nullptr, s.stubSink.Get()),
              win::WBEM_E_TRANSPORT_FAILURE);
    s.Release();
    EXPECT_EQ(sink.refs, 1u);

    // A machine without WMI: the classes are not registered.
    machine().Uninstall();
    ComPtr<win::IWbemLocator> locator;
    EXPECT_EQ(win::CoCreateInstance(win::CLSID_WbemLocator, nullptr, win::CLSCTX_INPROC_SERVER, win::IID_IWbemLocator,
                                    locator.PutVoid()),
              win::REGDB_E_CLASSNOTREG);
}

// Another process changes the machine through its state directory.
TEST(WmiStateDirTest, AChangeMadeByZvsimFromAnotherProcessArrives) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    std::string dir = (std::filesystem::temp_directory_path() / ("zvsim-wmi-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);
    {
        // There is no fixture here, so the test installs the machine and enters COM itself. The
        // inner block destroys both before the directory is deleted.
        auto machine = sim::Open(dir);
        machine->Install();
        zvtest::ComScope com(win::COINIT_MULTITHREADED);
        RecordingSink sink;
        Subscription s;
        ASSERT_EQ(s.Start(sink), win::WBEM_S_NO_ERROR);
        std::string command = std::string(ZVSIM_PATH) + " --state " + dir + " adapter unplug 2 >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Pulling the cable leaves the adapter present, so this is a modification and not a
        // deletion.
        EXPECT_TRUE(sink.AwaitEvent(core::WmiEventKind::Modification, kServer2));
        s.services->CancelAsyncCall(s.stubSink.Get());
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
