#pragma once

// Lifetime helpers mixed into the driver's objects: an object's own mutex, the
// child-to-parent link that disposes an unreleased child before it dies, and
// one property array shared by all instances of a class.

#include <ovra/implbase.hpp>
#include <ovra/propertyset.hpp>

#include <atomic>
#include <vector>

namespace connectivity::krelo {

// First base of its class, so the mutex outlives the component base built on it.
class OBase_Mutex {
public:
    ovra::Mutex mutex;
};

// The link of a child (connection, statement) to the object that created it.
// The child's release is its component base's: the one release that takes
// the count to zero disposes a child that was never disposed, so two racing
// releases can never both, or neither, dispose and free it.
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

    ovra::Reference<ovra::XInterface> parentReference;
    Derived* derivedObject;
};

// The children a parent created, held weakly, so that the parent can dispose
// those still alive when it is disposed itself. Not locked: the parent
// guards it with its own mutex.
class WeakChildren {
public:
    // Records a new child (which the caller holds), forgetting those already
    // gone. Only looks at the others, never holds them: a held child whose
    // owner let go meanwhile would die on this thread, under the parent's lock.
    void remember(ovra::XInterface* child);
    // Disposes every child still alive, in creation order. The list is taken
    // out first: a disposal listener may create children, which go into a new list.
    void disposeAll();

private:
    std::vector<ovra::WeakReferenceHelper> entries;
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
