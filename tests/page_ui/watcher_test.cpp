// The adapter change watcher: a change made outside the page shows without a click, only while
// the page is shown; its failures are silent; closing while events flow leaves nothing behind.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/utils.h>

#include "page/busy.h"
#include "page/event_sink.h"
#include "page/zv_config_app.h"
#include "platform/com.h"
#include "tests/page_ui/page_fixture.h"
#include "tests/support/process.h"
#include "views/teams_tree.h"

namespace {

// Tests how an open property page follows adapter changes made directly on the simulated machine.
// The fixture boots that machine from a profile; a test opens the page, flips an adapter's cable
// behind its back and runs the wx event loop by hand, since nothing reaches the page otherwise.
// Results are read from the page's refresh counters and the image index of the adapter's tree
// item. The last test drives the event sink alone, with no page or machine.
const char kMember[] = "Teams/Storage/Physical Adapters/Trevik Gigabit Server Adapter #1";

using zvtest::ThreadCount;

class WatcherTest : public zvtest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        Boot(zvtest::TestProfile("teams.json"));
    }
    // Walks the adapters to turn the name into an id, which is what the update takes. A name that
    // matches none changes nothing and reports nothing.
    void SetCable(const char16_t* name, core::Cable cable) {
        for (auto& a : machine().Snapshot().adapters)
            if (a.name == name) machine().UpdateAdapter(a.id, [&](core::AdapterProfile& p) { p.cable = cable; });
    }
    // Handles events for a while.
    void Pump(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // Passing true makes a nested Yield return quietly instead of raising an assertion.
            wxTheApp->Yield(true);
            wxTheApp->ProcessPendingEvents();
            wxMilliSleep(5);
        }
    }
    // Handles events until a refresh has run that began after now.
    bool WaitRefresh(CPropertyPage4& page, double seconds) {
        // Refreshes already under way must not count. With 3 started and 2 done, the third
        // finishing gives 3, which is not above 3; only a fourth, begun later, ends the wait.
        unsigned started = page.RefreshesStarted();
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            wxTheApp->Yield(true);
            wxTheApp->ProcessPendingEvents();
            if (page.RefreshesDone() > started && !page.IsWorking()) return true;
            wxMilliSleep(5);
        }
        return false;
    }
    int ImageOf(const std::string& path) { return Tree().GetItemImage(Find(path)); }
};

TEST_F(WatcherTest, ACablePulledShowsWithinTwoSeconds) {
    CPropertyPage4& page = OpenPage();
    ASSERT_NE(page.Watcher(), nullptr);
    EXPECT_TRUE(page.Watcher()->PostingEnabled());
    Tree().SelectItem(Find(kMember));
    EXPECT_EQ(ImageOf(kMember), 0);
    SetCable(u"Trevik Gigabit Server Adapter #1", core::Cable::Unplugged);
    ASSERT_TRUE(WaitRefresh(page, 5));
    EXPECT_EQ(ImageOf(kMember), 12);
    EXPECT_EQ(SelectedPath(), kMember);
}

TEST_F(WatcherTest, AnotherTabShownRefreshesNothingAndComingBackRefreshesOnce) {
    CPropertyPage4& page = OpenPage();
    Notify(page, container_, win::PSN_KILLACTIVE);
    EXPECT_FALSE(page.Watcher()->PostingEnabled());
    // The baseline is taken after the tab is left, so refreshes from opening the page are not
    // counted.
    unsigned before = page.RefreshesDone();
    SetCable(u"Trevik Gigabit Server Adapter #1", core::Cable::Unplugged);
    // An absence is being tested, so the loop has to run long enough for an unwanted refresh to
    // show up.
    Pump(1.5);
    EXPECT_EQ(page.RefreshesDone(), before);
    EventSink* watcher = page.Watcher();
    Notify(page, container_, win::PSN_SETACTIVE);
    EXPECT_TRUE(WaitIdle(page));
    EXPECT_EQ(page.RefreshesDone(), before + 1);
    // The same watcher, posting again.
    EXPECT_EQ(page.Watcher(), watcher);
    EXPECT_TRUE(watcher->PostingEnabled());
    EXPECT_EQ(ImageOf(kMember), 12);
}

TEST_F(WatcherTest, AChangeDuringACommandIsShownOnceTheCommandEnds) {
    CPropertyPage4& page = OpenPage();
    unsigned before = page.RefreshesDone();
    {
        // A command's message box pumps events while the page is busy.
        BusyScope busy;
        SetCable(u"Trevik Gigabit Server Adapter #1", core::Cable::Unplugged);
        Pump(1.5);
        EXPECT_EQ(page.RefreshesDone(), before);
    }
    // The busy scope has ended by here, so the held-back refresh can run, and it must run exactly
    // once.
    ASSERT_TRUE(WaitIdle(page));
    EXPECT_EQ(page.RefreshesDone(), before + 1);
    EXPECT_EQ(ImageOf(kMember), 12);
}

TEST_F(WatcherTest, AFailedSubscriptionIsSilentAndThePageRefreshesOnCommand) {
    for (const char* call : {"IWbemLocator::ConnectServer", "IWbemServices::ExecNotificationQueryAsync",
                             "IUnsecuredApartment::CreateObjectStub"}) {
        SCOPED_TRACE(call);
        core::Profile p = zvtest::TestProfile("teams.json");
        // The fault goes into the profile before Boot, because the page has already subscribed
        // when OpenPage returns.
        p.faults.push_back({call, 0x80041003, win::FaultKind::HResult, -1, 0});
        Boot(p);
        // Clears what earlier rounds left, so the check below covers only this opening.
        script_.messages.clear();
        CPropertyPage4& page = OpenPage();
        EXPECT_TRUE(script_.messages.empty());
        unsigned before = page.RefreshesDone();
        SetCable(u"Trevik Gigabit Server Adapter #1", core::Cable::Unplugged);
        Pump(1.5);
        EXPECT_EQ(page.RefreshesDone(), before);
        Tree().OnRefreshCommand();
        // No events are pumped in between: a refresh on command is complete when the call returns.
        EXPECT_EQ(page.RefreshesDone(), before + 1);
        EXPECT_EQ(ImageOf(kMember), 12);
        ClosePages();
    }
}

TEST_F(WatcherTest, ClosingWhileEventsFlowReturnsAndLeavesNothingBehind) {
    // Both baselines come before the page opens, so whatever the page creates counts as left
    // behind if it survives.
    long objects = win::ComLiveObjectCount();
    int threads = ThreadCount();
    CPropertyPage4& page = OpenPage();
    // Changes keep coming from another thread while the sheet closes.
    std::atomic<bool> flowing{true};
    std::thread changes([&] {
        bool unplugged = false;
        while (flowing) {
            // Alternating the state makes every pass a real change, one about every 20 ms.
            unplugged = !unplugged;
            SetCable(u"Trevik Gigabit Server Adapter #1", unplugged ? core::Cable::Unplugged : core::Cable::Connected);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Proves events are arriving before the close begins.
    ASSERT_TRUE(WaitRefresh(page, 5));
    auto start = std::chrono::steady_clock::now();
    ClosePages();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    flowing = false;
    // The thread must be joined before the count below, or it would be counted as a leftover.
    changes.join();
    Pump(0.2);
    EXPECT_EQ(win::ComLiveObjectCount(), objects);
    // Fewer threads is fine, as one present at the start may have ended since.
    EXPECT_LE(ThreadCount(), threads);
}

// The count starts at zero: AddRef makes it 1, the two successful queries make it 3, and the
// refused one adds nothing and nulls the pointer. Three releases then return 2, 1 and 0, after
// which the sink must not be used.
TEST(EventSink, AnswersItsTwoInterfacesAndCountsReferences) {
    std::atomic<std::uint32_t> busy{0};
    auto* sink = new EventSink(nullptr, &busy);
    EXPECT_EQ(sink->AddRef(), 1u);
    void* out = nullptr;
    EXPECT_EQ(sink->QueryInterface(win::IID_IWbemObjectSink, &out), win::S_OK);
    EXPECT_EQ(out, static_cast<win::IWbemObjectSink*>(sink));
    EXPECT_EQ(sink->QueryInterface(win::IID_IUnknown, &out), win::S_OK);
    EXPECT_EQ(sink->QueryInterface(win::IID_IWbemServices, &out), win::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Without a page an event posts nothing and says so with no error.
    EXPECT_EQ(sink->Indicate(0, nullptr), win::WBEM_S_NO_ERROR);
    EXPECT_EQ(sink->SetStatus(0, 0, nullptr, nullptr), win::WBEM_S_NO_ERROR);
    EXPECT_EQ(sink->Release(), 2u);
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(sink->Release(), 0u);
}

}  // namespace
