#pragma once

#include <ovra/any.hpp>

#include <atomic>
#include <mutex>

namespace ovra {

class OWeakObject;

// The link between an object and its weak references; it outlives the object.
class OVRA_PUBLIC WeakConnectionPoint {
public:
    explicit WeakConnectionPoint(OWeakObject* object) noexcept : object_(object) {}
    void acquire() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept;
    // A hard reference to the object, or empty once it is being destroyed.
    Reference<XInterface> queryAdapted();
    // Whether the object is gone or on its way to destruction; takes no
    // reference, so asking can never make the caller the object's last owner.
    bool expired() noexcept;
    // Called by the object when its count has reached zero.
    void dispose() noexcept;

private:
    std::atomic<std::int32_t> refs_{1};
    std::mutex mutex_;
    OWeakObject* object_;
};

class OVRA_PUBLIC XWeak : public XInterface {
    OVRA_INTERFACE("lang", XWeak)
    // The object's connection point, with one reference for the caller.
    virtual WeakConnectionPoint* queryAdapter() = 0;
};

// Reference counting with weak references. The object is destroyed when its
// count reaches zero; weak references then come back empty.
class OVRA_PUBLIC OWeakObject : public XWeak {
public:
    OWeakObject() = default;
    OWeakObject(const OWeakObject&) = delete;
    OWeakObject& operator=(const OWeakObject&) = delete;

    Any queryInterface(const Type& type) override;
    void acquire() noexcept override { refCount.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept override;
    WeakConnectionPoint* queryAdapter() override;

    std::atomic<std::int32_t> refCount{0};

protected:
    virtual ~OWeakObject();
    // Cuts the object off from its weak references: from now on they come back
    // empty. Called on the way to destruction, before anything else is undone.
    void disposeWeakConnectionPoint() noexcept;

private:
    std::mutex adapterMutex_;
    WeakConnectionPoint* connectionPoint_ = nullptr;
    friend class WeakConnectionPoint;
};

class OVRA_PUBLIC WeakReferenceHelper {
public:
    WeakReferenceHelper() noexcept = default;
    explicit WeakReferenceHelper(XInterface* object);
    WeakReferenceHelper(const WeakReferenceHelper& other) noexcept;
    WeakReferenceHelper& operator=(const WeakReferenceHelper& other) noexcept;
    ~WeakReferenceHelper();
    Reference<XInterface> get() const;
    bool isBound() const noexcept { return point_ != nullptr; }
    // True once get() can only come back empty; holds the object at no point.
    bool expired() const noexcept { return !point_ || point_->expired(); }
    void clear() noexcept;

private:
    WeakConnectionPoint* point_ = nullptr;
};

// A weak reference: does not keep the object alive; get() yields a hard
// reference while the object lives and an empty one afterwards.
template <typename T>
class WeakReference {
public:
    WeakReference() = default;
    WeakReference(const Reference<T>& object) : helper_(static_cast<XInterface*>(object.get())) {}
    WeakReference(T* object) : helper_(static_cast<XInterface*>(object)) {}
    Reference<T> get() const {
        Reference<XInterface> hard = helper_.get();
        return Reference<T>(hard, Query);
    }
    void clear() noexcept { helper_.clear(); }
    bool isBound() const noexcept { return helper_.isBound(); }

private:
    WeakReferenceHelper helper_;
};

} // namespace ovra
