#pragma once

// Small objects shared by the runtime's tests.

#include <ovra/implbase.hpp>

#include <atomic>
#include <string>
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
    }

    std::vector<ovra::Reference<ovra::XInterface>> sources;
    bool throwRuntime = false;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

inline ovra::String u16(const char* ascii) { return ovra::String::fromAscii(ascii); }

} // namespace ovra_test
