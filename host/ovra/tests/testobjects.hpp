#pragma once

// Small objects shared by the runtime's tests.

#include <ovra/implbase.hpp>
#include <ovra/weak.hpp>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ovra_test {

// First base of a component, so that its mutex exists before the helper base
// that refers to it.
struct MutexHolder {
    ovra::Mutex mutex;
};

// A plain weak object that counts its destruction into a counter the test owns.
class Tracked : public ovra::WeakImplHelper<ovra::XServiceInfo, ovra::XCancellable> {
public:
    explicit Tracked(std::atomic<int>& destroyed) : destroyed_(destroyed) {}

    ovra::String getImplementationName() override { return u"ovra.test.Tracked"; }
    bool supportsService(const ovra::String& name) override { return name == ovra::String(u"ovra.test.Service"); }
    ovra::Sequence<ovra::String> getSupportedServiceNames() override { return {u"ovra.test.Service"}; }
    void cancel() override { ++cancelled; }

    int cancelled = 0;

protected:
    ~Tracked() override { destroyed_.fetch_add(1); }

private:
    std::atomic<int>& destroyed_;
};

// Records every disposing it is told of.
class EventListener : public ovra::WeakImplHelper<ovra::XEventListener> {
public:
    EventListener(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}

    void disposing(const ovra::EventObject& event) override {
        sources.push_back(event.Source);
        if (log_) log_->push_back(name_);
        if (throwRuntime) throw ovra::RuntimeException(u"listener fails", nullptr);
        if (fail) fail();
    }

    std::vector<ovra::Reference<ovra::XInterface>> sources;
    bool throwRuntime = false;
    // Run after recording, to fail in other ways than a RuntimeException.
    std::function<void()> fail;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

inline ovra::String u16(const char* ascii) { return ovra::String::fromAscii(ascii); }

// Releases `hard`, the last hard reference, in one thread while another calls
// weak.get() and uses what it gets until it gets nothing. Returns how many of
// the references it got came while `destroyed` already counted the object.
inline int raceLastReleaseWithWeakGet(ovra::Reference<ovra::XServiceInfo>& hard,
                                      const ovra::WeakReference<ovra::XServiceInfo>& weak,
                                      const std::atomic<int>& destroyed) {
    int handedOutDead = 0;
    std::atomic<bool> go{false};
    std::thread releaser([&] {
        while (!go.load(std::memory_order_acquire)) {
        }
        hard.clear();
    });
    std::thread getter([&] {
        while (!go.load(std::memory_order_acquire)) {
        }
        for (;;) {
            ovra::Reference<ovra::XServiceInfo> got = weak.get();
            if (!got.is()) break;
            if (destroyed.load() != 0) ++handedOutDead;
            got->getImplementationName();
        }
    });
    go.store(true, std::memory_order_release);
    releaser.join();
    getter.join();
    return handedOutDead;
}

} // namespace ovra_test
