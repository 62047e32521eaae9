#pragma once

// Lifetime helpers mixed into the driver's objects: an object's own mutex, the
// child's one reference to its parent, the parent's weak list of children,
// one property array shared by all instances of a class, and the weak handle
// of an object whose own members are called.
//
// Who holds whom:
//
//   host ──strong──> KreloDriver ──weak list──> OConnection ──weak list──> OStatement, OPreparedStatement
//   OConnection ──strong (until destroyed)──> KreloDriver
//   OStatement  ──strong (until disposed)───> OConnection
//   OResultSet  ──weak──> its statement         (the caller owns a result set)
//   OPreparedStatement ──weak──> the result sets it handed out
//   ODatabaseMetaData  ──weak──> OConnection    (the connection ──weak──> its metadata object)
//   Connector/C++ objects: each owned by the host object that made it (result
//   rows and a prepared statement's column metadata shared with the objects
//   that read them), all deleted under their connection's client lock.
//
// Children hold their parents strongly so that a parent never dies under a
// child that still works; parents hold children weakly so that dropping a
// child frees it, and so that there is no cycle. The connection keeps its
// driver until it is destroyed, since a closed connection's metadata still
// reaches the host's services through the driver.
//
// Disposal (dispose, close, or the last release of an object never disposed)
// runs once and cascades down: a driver disposes its live connections, a
// connection its live statements, a prepared statement detaches the result
// sets it handed out (they stop serving), a statement deletes its
// Connector/C++ statement and gives up its connection. Plain result sets are
// never disposed by their statement. An object is freed when its count
// reaches zero; the one release that takes it there decides, so racing
// releases neither dispose nor free anything twice.
//
// Lock order: driver, connection, statement, result set, then the client lock
// (krelo_clientlock.hpp), which is a leaf.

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

// The one reference a child (connection, statement) holds on the object that
// created it. The child's release is its component base's: the one release
// that takes the count to zero disposes a child that was never disposed, so
// two racing releases can never both, or neither, dispose and free it.
template <typename Parent>
class OSubComponent {
protected:
    explicit OSubComponent(Parent* parent) : parentReference(parent) {}

    // Moves the parent out, under the child's mutex; the caller drops it
    // without that mutex, since the parent's disposal may follow and a parent
    // locks before its children.
    ovra::Reference<Parent> takeParent() noexcept { return std::move(parentReference); }

    // Empty once given up.
    ovra::Reference<Parent> parentReference;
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

// The types a property-bearing class (statement, result set) reports: the
// three property-set interfaces, then those of its component base.
inline ovra::Sequence<ovra::Type> withPropertySetTypes(const ovra::Sequence<ovra::Type>& componentTypes) {
    std::vector<ovra::Type> types;
    ovra::OPropertySetHelper::propertySetTypes(types);
    for (const ovra::Type& type : componentTypes) types.push_back(type);
    return ovra::Sequence<ovra::Type>(std::move(types));
}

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

// A weak reference with the object it names, for a holder that calls the
// object's own members (not only its interfaces): the pointer is handed out
// only together with a hard reference that keeps the object alive.
template <typename T>
class WeakObject {
public:
    WeakObject(T* object, ovra::XInterface* identity) : weak(identity), object(object) {}

    // The object, alive while the returned value lives; empty once it is gone.
    struct Held {
        ovra::Reference<ovra::XInterface> keepAlive;
        T* object = nullptr;
        explicit operator bool() const noexcept { return object != nullptr; }
        T* operator->() const noexcept { return object; }
    };
    Held get() const {
        Held held{weak.get(), nullptr};
        if (held.keepAlive.is()) held.object = object;
        return held;
    }

private:
    ovra::WeakReferenceHelper weak;
    T* object;
};

} // namespace connectivity::krelo
