#pragma once

// Lifetime helpers mixed into the driver's objects: an object's own mutex, the
// child-to-parent link that disposes an unreleased child before it dies, and
// one property array shared by all instances of a class.

#include <ovra/implbase.hpp>
#include <ovra/propertyset.hpp>

#include <atomic>

namespace connectivity::krelo {

// First base of its class, so the mutex outlives the component base built on it.
class OBase_Mutex {
public:
    ovra::Mutex mutex;
};

// Drops the last reference of a child: when the child was never disposed it
// is disposed first, with its parent kept alive for the whole disposal.
void releaseSubComponent(std::atomic<std::int32_t>& refCount, ovra::BroadcastHelper& broadcastHelper,
                         ovra::Reference<ovra::XInterface>& parentReference, ovra::XComponent* component);

template <typename Derived, typename ComponentBase>
class OSubComponent {
protected:
    OSubComponent(const ovra::Reference<ovra::XInterface>& parent, Derived* derived)
        : parentReference(parent), derivedObject(derived) {}

    // From the derived class's disposing: give up the parent.
    void disposeChild() {
        ovra::Reference<ovra::XInterface> parent;
        {
            ovra::MutexGuard guard(derivedObject->broadcastHelper.mutex);
            parent = std::move(parentReference);
            parentReference.clear();
        }
    }

    void releaseChild() {
        releaseSubComponent(derivedObject->refCount, derivedObject->broadcastHelper, parentReference,
                            static_cast<ovra::XComponent*>(derivedObject));
    }

    ovra::Reference<ovra::XInterface> parentReference;
    Derived* derivedObject;
};

template <typename T>
class OPropertyArrayUsageHelper {
protected:
    OPropertyArrayUsageHelper() {
        ovra::MutexGuard guard(classMutex);
        ++instanceCount;
    }
    virtual ~OPropertyArrayUsageHelper() {
        ovra::MutexGuard guard(classMutex);
        if (--instanceCount == 0) {
            delete sharedArrayHelper.load(std::memory_order_relaxed);
            sharedArrayHelper.store(nullptr, std::memory_order_release);
        }
    }

    ovra::IPropertyArrayHelper* getSharedArrayHelper() {
        ovra::IPropertyArrayHelper* helper = sharedArrayHelper.load(std::memory_order_acquire);
        if (helper) return helper;
        ovra::MutexGuard guard(classMutex);
        helper = sharedArrayHelper.load(std::memory_order_relaxed);
        if (!helper) {
            helper = createArrayHelper();
            sharedArrayHelper.store(helper, std::memory_order_release);
        }
        return helper;
    }

    virtual ovra::IPropertyArrayHelper* createArrayHelper() const = 0;

public:
    // For tests of the sharing rule.
    static ovra::IPropertyArrayHelper* currentSharedArrayHelper() {
        return sharedArrayHelper.load(std::memory_order_acquire);
    }

private:
    static inline ovra::Mutex classMutex;
    static inline std::int32_t instanceCount = 0;
    static inline std::atomic<ovra::IPropertyArrayHelper*> sharedArrayHelper{nullptr};
};

} // namespace connectivity::krelo
