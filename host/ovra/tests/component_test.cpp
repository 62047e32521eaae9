// WeakComponentImplHelper: disposal runs once (its beginning marked under the
// mutex), listeners are told first, and the last release disposes a component
// that nobody disposed.

#include "testobjects.hpp"

#include <ovra/implbase.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

namespace {

using namespace ovra;
using ovra_test::EventListener;
using ovra_test::MutexHolder;

// Counts its disposings and destruction into counters the test owns, and logs
// the order of events.
class Component : public MutexHolder, public WeakComponentImplHelper<XServiceInfo> {
public:
    // The counters belong to the test and not to the component, so they can still be read after
    // the component is gone. They are atomic because some tests dispose or release from several
    // threads.
    struct Counters {
        std::atomic<int> disposings{0};
        std::atomic<int> beginnings{0};
        std::atomic<int> destroyed{0};
        std::atomic<int> destroyedUndisposed{0};
    };

    // MutexHolder is the first base, so its mutex is already constructed when it is passed to the
    // helper. The counters, and the log if one is given, must outlive the component, since the
    // destructor still writes to the counters.
    explicit Component(Counters& counters, std::vector<std::string>* log = nullptr)
        : WeakComponentImplHelper<XServiceInfo>(mutex), counters_(counters), log_(log) {}

    String getImplementationName() override { return u"ovra.test.Component"; }
    bool supportsService(const String&) override { return false; }
    Sequence<String> getSupportedServiceNames() override { return {}; }

    // Runs as the last step of disposing(), after the call has been counted and logged. What it
    // throws leaves disposing() as if the component itself had failed.
    std::function<void(Component&)> onDisposing;
    // This flag and sawDisposed start with the opposite of what disposing() should see. A check on
    // them therefore also fails when disposing() never ran.
    bool sawInDispose = false;
    bool sawDisposed = true;
    // What disposalBegins saw.
    bool begunInDispose = false;
    bool begunHoldingTheMutex = false;

protected:
    // Takes a snapshot of the flag and of the mutex ownership at the moment of the call, because
    // neither can be observed once dispose() has returned.
    void disposalBegins() noexcept override {
        counters_.beginnings.fetch_add(1);
        begunInDispose = broadcastHelper.inDispose();
        begunHoldingTheMutex = mutex.heldByCurrentThread();
        if (log_) log_->push_back("begins");
    }
    // Counts and logs before calling the hook, so a hook that throws or calls back into the
    // component still leaves a record of this run.
    void disposing() override {
        counters_.disposings.fetch_add(1);
        sawInDispose = broadcastHelper.inDispose();
        sawDisposed = broadcastHelper.disposed();
        if (log_) log_->push_back("disposing");
        if (onDisposing) onDisposing(*this);
    }
    // Protected, so a test cannot delete the component directly and has to let the reference count
    // do it. The flag is still readable here because the base that holds it is destroyed after
    // this body has run.
    ~Component() override {
        if (!broadcastHelper.disposed()) counters_.destroyedUndisposed.fetch_add(1);
        counters_.destroyed.fetch_add(1);
    }

private:
    Counters& counters_;
    std::vector<std::string>* log_;
};

// Takes the first counted reference to a new component. Tests that keep the raw pointer beside it
// may use that pointer only while some reference is still held.
Reference<XComponent> asComponent(Component* c) { return Reference<XComponent>(static_cast<XComponent*>(c)); }

// What the object answers for XInterface: the source its events must carry.
XInterface* identity(const Reference<XComponent>& c) { return Reference<XInterface>(c, Query).get(); }

// Follows the flags through their three states: neither set before dispose(), inDispose alone
// while disposing() runs, and disposed alone afterwards.
TEST(ComponentDispose, RunsDisposingOnceAndSetsTheFlags) {
    Component::Counters counters;
    Component* raw = new Component(counters);
    Reference<XComponent> component = asComponent(raw);
    EXPECT_FALSE(raw->broadcastHelper.disposed());
    EXPECT_FALSE(raw->broadcastHelper.inDispose());

    component->dispose();
    EXPECT_EQ(counters.disposings.load(), 1);
    EXPECT_EQ(counters.beginnings.load(), 1);
    // Both values were recorded inside disposalBegins: the flag was already set and the calling
    // thread held the mutex, so no other thread could find the disposal half begun.
    EXPECT_TRUE(raw->begunInDispose);
    EXPECT_TRUE(raw->begunHoldingTheMutex);
    EXPECT_TRUE(raw->sawInDispose);
    EXPECT_FALSE(raw->sawDisposed);
    EXPECT_TRUE(raw->broadcastHelper.disposed());
    EXPECT_FALSE(raw->broadcastHelper.inDispose());

    // A second call returns quietly, and both counts stay at 1.
    component->dispose();
    EXPECT_EQ(counters.disposings.load(), 1);
    EXPECT_EQ(counters.beginnings.load(), 1);
    // A disposed component lives on while referenced.
    EXPECT_EQ(counters.destroyed.load(), 0);
    // The raw pointer is still valid here because component holds the last reference. It must not
    // be used after the clear() that follows.
    EXPECT_TRUE(raw->getImplementationName().equalsAscii("ovra.test.Component"));
    component.clear();
    EXPECT_EQ(counters.destroyed.load(), 1);
    // The last release found the component already disposed and destroyed it without a second
    // disposing(), so the count is still 1.
    EXPECT_EQ(counters.disposings.load(), 1);
}

// Calls dispose() from within disposing(), when inDispose is set but disposed is not. The inner
// call has to stop on the first flag alone.
TEST(ComponentDispose, ReentrantDisposeIsIgnored) {
    Component::Counters counters;
    Component* raw = new Component(counters);
    Reference<XComponent> component = asComponent(raw);
    int inner = 0;
    raw->onDisposing = [&](Component& self) {
        ++inner;
        // If this call started another disposal, the hook would run again and call itself without
        // end. An inner count of 1 shows that it returned at once.
        self.dispose();
    };
    component->dispose();
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(counters.disposings.load(), 1);
    EXPECT_TRUE(raw->broadcastHelper.disposed());
}

// Four threads call dispose() on one component in each of 200 rounds. The repetition gives the
// calls many chances to overlap.
TEST(ComponentDispose, ConcurrentDisposeRunsDisposingOnce) {
    for (int round = 0; round < 200; ++round) {
        Component::Counters counters;
        Reference<XComponent> component = asComponent(new Component(counters));
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                // The threads spin here so that they reach dispose() close together. Without the
                // gate the first thread could be finished before the last one was started.
                while (!go.load(std::memory_order_acquire)) {
                }
                component->dispose();
            });
        // This release store pairs with the acquire load in the waiting threads.
        go.store(true, std::memory_order_release);
        // The threads use component, go and the counters by reference, so they must all have ended
        // before the checks, the clear() and the end of the round.
        for (auto& t : threads) t.join();
        ASSERT_EQ(counters.disposings.load(), 1) << "round " << round;
        ASSERT_EQ(counters.beginnings.load(), 1) << "round " << round;
        component.clear();
        ASSERT_EQ(counters.destroyed.load(), 1);
    }
}

TEST(ComponentDispose, ListenersAreToldBeforeTheComponentsOwnDisposing) {
    // The counters and the log are declared before the component so that they are destroyed after
    // it, as its destructor still counts into them.
    Component::Counters counters;
    std::vector<std::string> log;
    Component* raw = new Component(counters, &log);
    Reference<XComponent> component = asComponent(raw);

    Reference<EventListener> first(new EventListener(&log, "first"));
    Reference<EventListener> removed(new EventListener(&log, "removed"));
    Reference<EventListener> failing(new EventListener(&log, "failing"));
    Reference<EventListener> last(new EventListener(&log, "last"));
    // The failing listener stands between two others, so the log shows that the one after it was
    // still called.
    failing->throwRuntime = true;
    component->addEventListener(first.get());
    component->addEventListener(removed.get());
    component->addEventListener(failing.get());
    component->addEventListener(last.get());
    // The removed listener was registered second of four. Its name must be missing from the log
    // while the others keep the order in which they were added.
    component->removeEventListener(removed.get());

    component->dispose();
    // A failing listener does not keep the others from being told.
    EXPECT_EQ(log, (std::vector<std::string>{"begins", "first", "failing", "last", "disposing"}));
    // One event for each listener, even though it was registered before disposal and the component
    // has since finished disposing.
    ASSERT_EQ(first->sources.size(), 1u);
    // Plain pointers can be compared because both sides are the object's answer for XInterface,
    // which is the same pointer whichever interface is asked.
    EXPECT_EQ(first->sources[0].get(), identity(component));
    EXPECT_TRUE(removed->sources.empty());

    // The component let go of its listeners.
    EXPECT_EQ(first->refCount.load(), 1);

    // Too late to be told later: told at once.
    Reference<EventListener> late(new EventListener(&log, "late"));
    component->addEventListener(late.get());
    ASSERT_EQ(late->sources.size(), 1u);
    EXPECT_EQ(late->sources[0].get(), identity(component));
    EXPECT_EQ(log.back(), "late");
    // Only the test's own reference is left, so the component told the late listener without
    // storing it. A stored one would never be told again.
    EXPECT_EQ(late->refCount.load(), 1);
}

// However a listener fails, the others are told and the component still
// releases its resources: a skipped disposing() would leak what it holds.
TEST(ComponentDispose, NoListenerFailureKeepsDisposingFromRunning) {
    // The failures are callables and not exception objects, so each one throws its own exact type.
    // The last is not derived from the ovra exceptions at all.
    const std::pair<const char*, std::function<void()>> failures[] = {
        {"RuntimeException", [] { throw RuntimeException(u"listener fails", nullptr); }},
        {"an Exception that is no RuntimeException", [] { throw WrappedTargetException(u"wrapped", nullptr, Any()); }},
        {"std::exception", [] { throw std::runtime_error("listener fails"); }},
    };
    // Each kind of failure gets a new component, log and pair of listeners, so no state passes
    // from one to the next.
    for (const auto& [how, failure] : failures) {
        SCOPED_TRACE(how);
        Component::Counters counters;
        std::vector<std::string> log;
        Component* raw = new Component(counters, &log);
        Reference<XComponent> component = asComponent(raw);
        Reference<EventListener> failing(new EventListener(&log, "failing"));
        Reference<EventListener> last(new EventListener(&log, "last"));
        failing->fail = failure;
        component->addEventListener(failing.get());
        component->addEventListener(last.get());

        EXPECT_NO_THROW(component->dispose());
        EXPECT_EQ(log, (std::vector<std::string>{"begins", "failing", "last", "disposing"}));
        EXPECT_EQ(counters.disposings.load(), 1);
        EXPECT_TRUE(raw->broadcastHelper.disposed());
        // The events that listeners keep refer to the component. Unless they are dropped first,
        // component.clear() would not be the last release and destroyed would stay 0.
        failing->sources.clear();
        last->sources.clear();
        component.clear();
        EXPECT_EQ(counters.destroyed.load(), 1);
    }
}

// An exception from disposing() reaches the caller of dispose(), yet the component ends in the
// disposed state and is not tried again.
TEST(ComponentDispose, FailingDisposingStillCountsAsDisposed) {
    Component::Counters counters;
    {
        Component* raw = new Component(counters);
        Reference<XComponent> component = asComponent(raw);
        raw->onDisposing = [](Component&) { throw RuntimeException(u"cannot close", nullptr); };
        EXPECT_THROW(component->dispose(), RuntimeException);
        EXPECT_TRUE(raw->broadcastHelper.disposed());
        EXPECT_FALSE(raw->broadcastHelper.inDispose());
        // The hook is still set and would throw again, so this call also shows that disposing() is
        // not entered a second time.
        component->dispose();
    }
    // Neither the second dispose nor the last release ran it again.
    EXPECT_EQ(counters.disposings.load(), 1);
    EXPECT_EQ(counters.destroyed.load(), 1);
}

TEST(ComponentDispose, ListenerAddedWhileDisposingIsToldAtOnce) {
    Component::Counters counters;
    std::vector<std::string> log;
    Component* raw = new Component(counters, &log);
    Reference<XComponent> component = asComponent(raw);
    Reference<EventListener> during(new EventListener(&log, "during"));
    // The listener is added while inDispose is set and disposed is not yet. By now the other
    // listeners have been told, so storing this one would mean it never hears of the disposal.
    raw->onDisposing = [&](Component& self) { self.addEventListener(during.get()); };
    component->dispose();
    // "during" comes after "disposing" because the hook runs once disposing() has logged itself,
    // and the listener is called from inside addEventListener.
    EXPECT_EQ(log, (std::vector<std::string>{"begins", "disposing", "during"}));
}

TEST(ComponentLastRelease, DisposesANeverDisposedComponentFirst) {
    Component::Counters counters;
    std::vector<std::string> log;
    Reference<EventListener> listener(new EventListener(&log, "listener"));
    WeakReference<XServiceInfo> weak;
    {
        Component* raw = new Component(counters, &log);
        // This is the only lasting hard reference, so leaving the block is the last release. The
        // weak reference does not keep the component alive.
        Reference<XServiceInfo> info(static_cast<XServiceInfo*>(raw));
        weak = WeakReference<XServiceInfo>(info);
        raw->addEventListener(listener.get());
        // Taking and dropping a reference to itself while being disposed must
        // not destroy the component twice.
        raw->onDisposing = [](Component& self) {
            // The cast chooses one of the several paths from Component to XInterface, which would
            // otherwise be ambiguous.
            Reference<XInterface> self1(static_cast<XComponent*>(&self));
            self1.clear();
        };
    }
    EXPECT_EQ(log, (std::vector<std::string>{"begins", "listener", "disposing"}));
    ASSERT_EQ(listener->sources.size(), 1u);
    // The event taken during disposal kept the component alive beyond the block. Dropping it is a
    // second last release, which must destroy the component without disposing it again: disposings
    // stays 1 and destroyed becomes 1.
    listener->sources.clear(); // it held the component
    EXPECT_EQ(counters.disposings.load(), 1);
    EXPECT_EQ(counters.destroyed.load(), 1);
    EXPECT_EQ(counters.destroyedUndisposed.load(), 0);
    EXPECT_FALSE(weak.get().is());
}

TEST(ComponentLastRelease, AlreadyDisposedComponentIsNotDisposedAgain) {
    Component::Counters counters;
    Reference<XComponent> component = asComponent(new Component(counters));
    component->dispose();
    component.clear();
    EXPECT_EQ(counters.disposings.load(), 1);
    EXPECT_EQ(counters.destroyed.load(), 1);
}

// Two threads drop the last two references at once: exactly one of them
// disposes, and the component is disposed before it is destroyed.
TEST(ComponentLastRelease, SimultaneousLastReleasesDisposeOnce) {
    for (int round = 0; round < 2000; ++round) {
        Component::Counters counters;
        Reference<XComponent> a = asComponent(new Component(counters));
        Reference<XComponent> b = a;
        std::atomic<int> ready{0};
        // Each thread reports itself and waits until both have, so the two releases start as
        // nearly together as possible.
        auto drop = [&ready](Reference<XComponent>& r) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            r.clear();
        };
        // std::ref hands over the test's own reference. Clearing a copy would leave the original
        // holding the component.
        std::thread ta(drop, std::ref(a));
        std::thread tb(drop, std::ref(b));
        ta.join();
        tb.join();
        // Both references are empty by now, so the component must be gone. A count of 0 would mean
        // a leak and 2 a double destruction.
        ASSERT_EQ(counters.destroyed.load(), 1) << "round " << round;
        ASSERT_EQ(counters.disposings.load(), 1) << "round " << round;
        ASSERT_EQ(counters.beginnings.load(), 1) << "round " << round;
        ASSERT_EQ(counters.destroyedUndisposed.load(), 0) << "round " << round;
    }
}

// A weak get() racing the last release of a component: it gets the living
// component or nothing, and whichever release is last disposes it once.
TEST(ComponentLastRelease, ConcurrentWeakGetNeverReachesADestroyedComponent) {
    int handedOutDead = 0;
    for (int round = 0; round < 2000; ++round) {
        Component::Counters counters;
        Component* raw = new Component(counters);
        Reference<XServiceInfo> hard(static_cast<XServiceInfo*>(raw));
        WeakReference<XServiceInfo> weak(hard);
        // The destruction counter goes along so that the race can be judged against it. The
        // results are summed over the rounds and checked once at the end.
        handedOutDead += ovra_test::raceLastReleaseWithWeakGet(hard, weak, counters.destroyed);
        // Checked after the race is over, when no reference from either side may be left to keep
        // the component alive.
        ASSERT_EQ(counters.destroyed.load(), 1) << "round " << round;
        ASSERT_EQ(counters.disposings.load(), 1) << "round " << round;
        ASSERT_EQ(counters.beginnings.load(), 1) << "round " << round;
    }
    EXPECT_EQ(handedOutDead, 0);
}

} // namespace
