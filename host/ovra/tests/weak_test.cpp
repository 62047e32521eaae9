// Reference counting and weak references.

#include "testobjects.hpp"

#include <ovra/weak.hpp>

#include <gtest/gtest.h>

namespace {

using namespace ovra;
using ovra_test::Tracked;

TEST(WeakObjectLifetime, DestroyedExactlyWhenTheCountReachesZero) {
    std::atomic<int> destroyed{0};
    Reference<XServiceInfo> first(new Tracked(destroyed));
    Reference<XCancellable> second(first, Query);
    Any held(first);
    EXPECT_EQ(static_cast<Tracked*>(first.get())->refCount.load(), 3);

    first.clear();
    second.clear();
    EXPECT_EQ(destroyed.load(), 0);
    held.clear();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(WeakObjectLifetime, NoAcquireTakesOverTheCallersReference) {
    std::atomic<int> destroyed{0};
    Tracked* object = new Tracked(destroyed);
    object->acquire();
    {
        Reference<XServiceInfo> owner(object, NoAcquire);
        EXPECT_EQ(object->refCount.load(), 1);
    }
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(WeakReference, HardWhileAliveEmptyAfterwards) {
    std::atomic<int> destroyed{0};
    WeakReference<XCancellable> weak;
    EXPECT_FALSE(weak.isBound());
    EXPECT_FALSE(weak.get().is());
    {
        Reference<XServiceInfo> hard(new Tracked(destroyed));
        weak = WeakReference<XCancellable>(Reference<XCancellable>(hard, Query));
        EXPECT_TRUE(weak.isBound());

        Reference<XCancellable> again = weak.get();
        ASSERT_TRUE(again.is());
        EXPECT_TRUE(sameObject(again.get(), hard.get()));
        // A weak reference does not count.
        again.clear();
        EXPECT_EQ(static_cast<Tracked*>(hard.get())->refCount.load(), 1);

        // Weak references as a different interface of the same object.
        WeakReference<XServiceInfo> asInfo(hard);
        EXPECT_EQ(asInfo.get().get(), hard.get());
    }
    EXPECT_EQ(destroyed.load(), 1);
    // The object is gone; its weak references stay safe to use, copy and drop.
    EXPECT_FALSE(weak.get().is());
    WeakReference<XCancellable> copy = weak;
    EXPECT_FALSE(copy.get().is());
    EXPECT_TRUE(copy.isBound());
    weak.clear();
    EXPECT_FALSE(weak.isBound());
    EXPECT_FALSE(copy.get().is());
}

TEST(WeakReference, ManyWeakReferencesShareOneConnection) {
    std::atomic<int> destroyed{0};
    std::vector<WeakReference<XServiceInfo>> weaks;
    {
        Reference<XServiceInfo> hard(new Tracked(destroyed));
        for (int i = 0; i < 10; ++i) weaks.emplace_back(hard);
        for (auto& w : weaks) EXPECT_EQ(w.get().get(), hard.get());
    }
    EXPECT_EQ(destroyed.load(), 1);
    for (auto& w : weaks) EXPECT_FALSE(w.get().is());
}

// A weak get() racing the last release: it either gets the still-living
// object or nothing, never one that is being or has been destroyed.
TEST(WeakReference, ConcurrentGetNeverResurrectsADestroyedObject) {
    int handedOutDead = 0;
    for (int round = 0; round < 2000; ++round) {
        std::atomic<int> destroyed{0};
        Reference<XServiceInfo> hard(new Tracked(destroyed));
        WeakReference<XServiceInfo> weak(hard);
        handedOutDead += ovra_test::raceLastReleaseWithWeakGet(hard, weak, destroyed);
        ASSERT_EQ(destroyed.load(), 1) << "round " << round;
        ASSERT_FALSE(weak.get().is());
    }
    EXPECT_EQ(handedOutDead, 0);
}

} // namespace
