// The adapter change watcher: a WMI event sink subscribed to the instance events of the network
// adapter class, which asks the page for a refresh whenever one arrives while posting is enabled.
//
// The sink's own thread hosts the subscription and waits; events are delivered on WMI's threads.
// Indicate checks its flags and posts under one lock, and the page detaches itself (Detach) before
// any of its windows goes, so a sink that outlives the page through WMI's references never reaches
// it. Every failure is silent: the page then refreshes on command only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/wmi.h"

// What the sink posts to: the page's refresh request, safe from any thread.
class RefreshRequestTarget {
public:
    virtual void PostRefreshRequest() = 0;
    // The refresh that follows comes from an adapter event (called before the request).
    virtual void NoteAdapterEvent() {}

protected:
    ~RefreshRequestTarget() = default;
};

class EventSink final : public win::IWbemObjectSink {
public:
    // The reference count starts at 0: the creator takes the first reference.
    EventSink(RefreshRequestTarget* page, std::atomic<std::uint32_t>* busy);

    win::HRESULT QueryInterface(win::REFIID iid, void** object) override;
    win::ULONG AddRef() override;
    win::ULONG Release() override;
    win::HRESULT Indicate(win::LONG objectCount, win::IWbemClassObject** objects) override;
    win::HRESULT SetStatus(win::LONG flags, win::HRESULT result, const char16_t* param,
                           win::IWbemClassObject* object) override;

    // 0 when the thread runs (posting enabled), 1 when it could not be started.
    int Start();
    void EnablePosting();
    void DisablePosting();
    // Ends the subscription and joins the thread, without dispatching any event meanwhile.
    void Stop();
    // No event reaches the page from now on.
    void Detach();

    bool PostingEnabled();
    bool ThreadRunning() const { return thread_.joinable(); }
    bool ComActive() const { return comActive_; }

    // The subscription the watcher makes.
    static constexpr char16_t kQuery[] =
        u"SELECT * FROM __InstanceOperationEvent WITHIN 2 WHERE TargetInstance ISA 'Win32_NetworkAdapter'";

private:
    ~EventSink();
    void Run();

    std::atomic<win::ULONG> references_{0};
    std::mutex postLock_;  // page_ and postingEnabled_ against Indicate
    RefreshRequestTarget* page_;
    std::atomic<std::uint32_t>* busy_;
    bool postingEnabled_ = false;
    // The stop event.
    std::mutex stopLock_;
    std::condition_variable stopSignal_;
    bool stop_ = false;
    std::thread thread_;
    std::atomic<bool> comActive_{false};
};
