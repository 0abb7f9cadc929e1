/*
 * Runs a WMI subscription on a thread of its own and turns its deliveries into refresh requests
 * for the page. Start launches Run, which subscribes and then sleeps until Stop wakes it to cancel
 * and end. Indicate comes in on other threads, so postLock_ guards the page pointer and the
 * posting switch, while stopLock_ guards just the stop flag. The reference count alone decides
 * when the object is deleted; Stop and Detach leave it alive.
 */
#include "page/event_sink.h"

#include <system_error>

#include "platform/com.h"

EventSink::EventSink(RefreshRequestTarget* page, std::atomic<std::uint32_t>* busy) : page_(page), busy_(busy) {}

EventSink::~EventSink() = default;

win::HRESULT EventSink::QueryInterface(win::REFIID iid, void** object) {
    if (object == nullptr) return win::E_POINTER;
    *object = nullptr;
    if (iid == win::IID_IUnknown || iid == win::IID_IWbemObjectSink) {
        *object = static_cast<win::IWbemObjectSink*>(this);
        AddRef();
        return win::S_OK;
    }
    return win::E_NOINTERFACE;
}

win::ULONG EventSink::AddRef() {
    return ++references_;
}

win::ULONG EventSink::Release() {
    // Kept in a local because the members are gone after the delete. With two references held, the
    // first Release returns 1 and the second deletes.
    win::ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

win::HRESULT EventSink::Indicate(win::LONG, win::IWbemClassObject**) {
    // Checked and posted under one lock: the page cannot disable or go in between. A change that
    // comes while the page is busy is still asked for; the page runs it once it is free.
    std::lock_guard<std::mutex> lock(postLock_);
    // The arguments are not read: a call that carries five objects posts one request.
    if (page_ != nullptr && postingEnabled_) {
        page_->NoteAdapterEvent();
        page_->PostRefreshRequest();
    }
    return win::WBEM_S_NO_ERROR;
}

win::HRESULT EventSink::SetStatus(win::LONG, win::HRESULT, const char16_t*, win::IWbemClassObject*) {
    return win::WBEM_S_NO_ERROR;
}

int EventSink::Start() {
    {
        // Cleared before the thread exists; a stop_ left true by an earlier Stop would end the new
        // wait at once.
        std::lock_guard<std::mutex> lock(stopLock_);
        stop_ = false;
    }
    try {
        thread_ = std::thread(&EventSink::Run, this);
    } catch (const std::system_error&) {
        return 1;
    }
    // A result of 0 says that the thread started, not that it subscribed: Run's failures are not
    // reported back.
    EnablePosting();
    return 0;
}

void EventSink::EnablePosting() {
    std::lock_guard<std::mutex> lock(postLock_);
    postingEnabled_ = true;
}

void EventSink::DisablePosting() {
    std::lock_guard<std::mutex> lock(postLock_);
    postingEnabled_ = false;
}

bool EventSink::PostingEnabled() {
    std::lock_guard<std::mutex> lock(postLock_);
    return postingEnabled_;
}

void EventSink::Detach() {
    std::lock_guard<std::mutex> lock(postLock_);
    postingEnabled_ = false;
    page_ = nullptr;
}

void EventSink::Stop() {
    // Makes a repeated Stop, or one without a started thread, do nothing.
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(stopLock_);
        stop_ = true;
    }
    stopSignal_.notify_all();
    // The thread cancels the subscription (which returns once delivery has stopped) and ends; it
    // needs nothing of this thread, so it is joined without handling events meanwhile.
    thread_.join();
}

void EventSink::Run() {
    win::HRESULT hr = win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED);
    if (hr == win::RPC_E_CHANGED_MODE) hr = win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED);
    if (win::FAILED(hr)) return;
    comActive_ = true;
    {
        // The inner block ends the pointers' lives before CoUninitialize, which must come after
        // the last interface is released.
        win::ComPtr<win::IWbemLocator> locator;
        win::ComPtr<win::IWbemServices> services;
        win::ComPtr<win::IUnsecuredApartment> apartment;
        win::ComPtr<win::IUnknown> stub;
        win::ComPtr<win::IWbemObjectSink> stubSink;
        bool subscribed = false;
        // Each step needs what the ones before it obtained, so the first failure skips the rest
        // and the thread ends without waiting. WMI is given the stub, which forwards to this
        // object.
        if (win::SUCCEEDED(win::CoCreateInstance(win::CLSID_WbemLocator, nullptr, win::CLSCTX_INPROC_SERVER,
                                                 win::IID_IWbemLocator, locator.PutVoid())) &&
            win::SUCCEEDED(locator->ConnectServer(u"ROOT\\CIMV2", nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                                  services.Put())) &&
            win::SUCCEEDED(win::CoSetProxyBlanket(services.Get(), win::RPC_C_AUTHN_WINNT, win::RPC_C_AUTHZ_NONE,
                                                  nullptr, win::RPC_C_AUTHN_LEVEL_CALL,
                                                  win::RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, win::EOAC_NONE)) &&
            win::SUCCEEDED(win::CoCreateInstance(win::CLSID_UnsecuredApartment, nullptr, win::CLSCTX_LOCAL_SERVER,
                                                 win::IID_IUnsecuredApartment, apartment.PutVoid())) &&
            win::SUCCEEDED(apartment->CreateObjectStub(static_cast<win::IWbemObjectSink*>(this), stub.Put())) &&
            win::SUCCEEDED(stub->QueryInterface(win::IID_IWbemObjectSink, stubSink.PutVoid())) &&
            win::SUCCEEDED(services->ExecNotificationQueryAsync(u"WQL", kQuery, win::WBEM_FLAG_SEND_STATUS, nullptr,
                                                                stubSink.Get())))
            subscribed = true;
        if (subscribed) {
            std::unique_lock<std::mutex> lock(stopLock_);
            // The predicate is tested before sleeping, so a Stop made while the subscription was
            // still being set up is not missed.
            stopSignal_.wait(lock, [this] { return stop_; });
            lock.unlock();
            services->CancelAsyncCall(stubSink.Get());
        }
        // The pointers release what exists as they go.
    }
    win::CoUninitialize();
    comActive_ = false;
}
