/*
 * Checks the COM layer: apartment counting per thread, creation of objects through registered
 * classes, and reference counting through ComPtr. A small object with two interfaces serves as the
 * subject, made either by a registered factory or directly with new. The tests compare reference
 * counts and the number of live objects with a baseline, so a leaked or doubly released reference
 * shows as a wrong number. Creation needs an initialised apartment on the calling thread, and the
 * fixture leaves that apartment again after each test.
 */
#include <thread>

#include <gtest/gtest.h>

#include "platform/com.h"

namespace {

using namespace win;

class ICounter : public IUnknown {
public:
    virtual int Next() = 0;

protected:
    // Protected and not virtual: deleting through an interface pointer does not compile, so a
    // holder has to give the object up with Release.
    ~ICounter() = default;
};
class INamed : public IUnknown {
public:
    virtual const char16_t* Name() = 0;

protected:
    ~INamed() = default;
};

constexpr CLSID CLSID_TestCounter{0x7e5a00c0, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr CLSID CLSID_Unregistered{0x7e5a00c0, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
// An interface that Counter does not list, used to make QueryInterface fail on a class that is
// registered.
constexpr IID IID_Unsupported{0x7e5a00c1, 0x00ff, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0xff}};

}  // namespace

// The unnamed namespace is closed first because a specialisation has to stand in a namespace that
// encloses its primary template. It also has to come before any use that would instantiate the
// primary for this interface.
template <>
struct win::InterfaceId<ICounter> {
    static constexpr IID value{0x7e5a00c1, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
};
template <>
struct win::InterfaceId<INamed> {
    static constexpr IID value{0x7e5a00c1, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
};

namespace {

// Defines the interfaces' own methods alone; AddRef, Release and QueryInterface come from
// ComObject.
class Counter : public ComObject<ICounter, INamed> {
public:
    int Next() override { return ++value_; }
    const char16_t* Name() override { return u"counter"; }

private:
    int value_ = 0;
};

// Every test starts and must end on a thread outside any apartment.
class Com : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoThreadInitCount(), 0); }
    // Leaves whatever a failed assertion left entered, so the next test on this thread still
    // starts at 0.
    void TearDown() override {
        while (CoThreadInitCount() > 0) CoUninitialize();
    }
};

TEST_F(Com, ApartmentInitialisationCountsOnlyMatchingModels) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // S_FALSE is a success: the repeated call still counts and needs its own CoUninitialize.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoThreadInitCount(), 2);
    // A change of model fails and is not to be balanced by the caller.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoThreadInitCount(), 2);

    CoUninitialize();
    EXPECT_EQ(CoThreadInitCount(), 1);
    CoUninitialize();
    EXPECT_EQ(CoThreadInitCount(), 0);
    CoUninitialize();  // unbalanced: no effect
    EXPECT_EQ(CoThreadInitCount(), 0);

    // Once left, the apartment may be re-entered with the other model.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    EXPECT_EQ(CoThreadInitCount(), 0);
}

TEST_F(Com, ApartmentsArePerThread) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // These starting values differ from the expected results, so a value the thread failed to set
    // would fail its check.
    HRESULT other = E_FAIL;
    int countBefore = -1;
    HRESULT createOnOther = S_OK;
    std::thread([&] {
        countBefore = CoThreadInitCount();
        void* object = nullptr;
        // The class is unregistered too, yet the missing apartment is what gets reported: it is
        // checked before the class is looked up.
        createOnOther = CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
        other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoUninitialize();
    }).join();
    EXPECT_EQ(countBefore, 0);
    EXPECT_EQ(createOnOther, CO_E_NOTINITIALIZED);
    EXPECT_EQ(other, S_OK);
    // The other thread's initialise and uninitialise left this thread's count alone.
    EXPECT_EQ(CoThreadInitCount(), 1);
    CoUninitialize();
}

TEST_F(Com, CreateInstanceFailures) {
    // The new object holds one reference for its creator. A successful query adds the caller's,
    // and Release then drops the creator's, leaving 1. If the query fails, that Release takes the
    // count to 0 and destroys the object.
    CoRegisterClass(CLSID_TestCounter, [](REFIID iid, void** object) {
        auto* counter = new Counter;
        HRESULT hr = counter->QueryInterface(iid, object);
        counter->Release();
        return hr;
    });
    // A non-null start value, so the null check below shows that the failed call cleared the
    // output.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);

    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);

    long live = ComLiveObjectCount();
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_Unsupported, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // The factory did build an object for the refused interface; an unchanged count shows that it
    // was destroyed again.
    EXPECT_EQ(ComLiveObjectCount(), live);

    ComPtr<ICounter> counter;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, InterfaceId<ICounter>::value,
                               counter.PutVoid()),
              S_OK);
    EXPECT_EQ(counter->Next(), 1);
    EXPECT_EQ(ComLiveObjectCount(), live + 1);
    counter.Reset();
    EXPECT_EQ(ComLiveObjectCount(), live);

    CoRevokeClass(CLSID_TestCounter);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
}

TEST(ComObjectRefs, ComPtrKeepsTheCountBalanced) {
    long live = ComLiveObjectCount();
    {
        // Attach takes over the reference that new gave, so the count stays 1; adding another here
        // would keep the object alive past the scope.
        auto counter = ComPtr<ICounter>::Attach(new Counter);
        EXPECT_EQ(ComLiveObjectCount(), live + 1);

        ComPtr<ICounter> copy = counter;           // 2
        ComPtr<ICounter> moved = std::move(copy);  // still 2
        EXPECT_FALSE(copy);
        EXPECT_EQ(counter->AddRef(), 3u);
        EXPECT_EQ(counter->Release(), 2u);

        ComPtr<INamed> named;
        ASSERT_EQ(counter->QueryInterface(InterfaceId<INamed>::value, named.PutVoid()), S_OK);  // 3
        EXPECT_EQ(std::u16string(named->Name()), u"counter");

        // One identity whichever interface is asked for IUnknown.
        ComPtr<IUnknown> a, b;
        ASSERT_EQ(counter->QueryInterface(IID_IUnknown, a.PutVoid()), S_OK);  // 4
        ASSERT_EQ(named->QueryInterface(IID_IUnknown, b.PutVoid()), S_OK);    // 5
        EXPECT_EQ(a.Get(), b.Get());

        moved = counter;  // self-referencing assignment of the same object: still 5
        a = nullptr;      // 4
        b.Reset();        // 3
        // Put releases the interface held before handing out the address, which is why a bare call
        // lowers the count.
        named.Put();      // 2
        EXPECT_EQ(counter->AddRef(), 3u);
        EXPECT_EQ(counter->Release(), 2u);

        ICounter* raw = moved.Detach();  // the reference moves out, count unchanged
        EXPECT_FALSE(moved);
        // Detach left this reference to be released by hand. The last one belongs to counter,
        // which frees the object at the end of the scope.
        EXPECT_EQ(raw->Release(), 1u);
        EXPECT_EQ(ComLiveObjectCount(), live + 1);
    }
    EXPECT_EQ(ComLiveObjectCount(), live);
}

}  // namespace
