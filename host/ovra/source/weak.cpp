/*
 * Lets weak references reach a counted object without keeping it alive. A WeakReferenceHelper
 * holds a connection point, which has its own count and may outlive the object; get() asks the
 * point for a strong reference. The object cuts the link before it is freed. Its adapterMutex_
 * guards the making and detaching of the point, while the point's mutex_ guards the pointer back
 * to the object.
 */
#include <ovra/weak.hpp>

namespace ovra {

void WeakConnectionPoint::release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

Reference<XInterface> WeakConnectionPoint::queryAdapted() {
    // Holding the mutex keeps the object's memory valid while its count is read: the last
    // release() must pass through dispose(), which takes this same mutex, before it deletes.
    std::lock_guard<std::mutex> guard(mutex_);
    if (!object_) return {};
    // Only a count that is still above zero may grow: at zero the object is on
    // its way to destruction (or to a last disposal) and must not come back.
    std::int32_t count = object_->refCount.load(std::memory_order_relaxed);
    // A failed exchange reloads count, so the test for zero is repeated before each new attempt.
    do {
        if (count <= 0) return {};
    } while (!object_->refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                                      std::memory_order_relaxed));
    // The exchange above already took the reference, hence NoAcquire; acquiring again would leak
    // the object.
    return Reference<XInterface>(static_cast<XInterface*>(static_cast<XWeak*>(object_)), NoAcquire);
}

bool WeakConnectionPoint::expired() noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    return object_ == nullptr;
}

void WeakConnectionPoint::dispose() noexcept {
    std::lock_guard<std::mutex> guard(mutex_);
    object_ = nullptr;
}

Any OWeakObject::queryInterface(const Type& type) {
    // The cast goes through XWeak, as in queryAdapted(), because sameObject() needs one fixed
    // XInterface pointer per object.
    if (type == XInterface::staticType())
        return Any(Reference<XInterface>(static_cast<XInterface*>(static_cast<XWeak*>(this))));
    if (type == XWeak::staticType()) return Any(Reference<XWeak>(static_cast<XWeak*>(this)));
    return Any();
}

void OWeakObject::release() noexcept {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Weak references racing this release found the count at zero and gave up;
    // once the connection point is cut none can try again.
    disposeWeakConnectionPoint();
    delete this;
}

void OWeakObject::disposeWeakConnectionPoint() noexcept {
    WeakConnectionPoint* point;
    {
        std::lock_guard<std::mutex> guard(adapterMutex_);
        point = connectionPoint_;
        // Detaching under the lock makes a second call find null and do nothing, which matters
        // because release() and the destructor both come here.
        connectionPoint_ = nullptr;
    }
    if (point) {
        point->dispose();
        point->release();
    }
}

WeakConnectionPoint* OWeakObject::queryAdapter() {
    std::lock_guard<std::mutex> guard(adapterMutex_);
    if (!connectionPoint_) connectionPoint_ = new WeakConnectionPoint(this);
    // This reference belongs to the caller, who must release it; the object's own is given up in
    // disposeWeakConnectionPoint().
    connectionPoint_->acquire();
    return connectionPoint_;
}

// Also covers an object destroyed without release(), for example when a derived constructor
// throws.
OWeakObject::~OWeakObject() { disposeWeakConnectionPoint(); }

WeakReferenceHelper::WeakReferenceHelper(XInterface* object) {
    if (!object) return;
    Reference<XWeak> weak(object, Query);
    // queryAdapter() has already acquired for us. An object that does not answer for XWeak gets no
    // point, and get() then yields a null reference.
    if (weak.is()) point_ = weak->queryAdapter();
}

WeakReferenceHelper::WeakReferenceHelper(const WeakReferenceHelper& other) noexcept : point_(other.point_) {
    if (point_) point_->acquire();
}

WeakReferenceHelper& WeakReferenceHelper::operator=(const WeakReferenceHelper& other) noexcept {
    // Acquiring before releasing keeps the point alive on self-assignment, even when this helper
    // holds its last reference.
    if (other.point_) other.point_->acquire();
    if (point_) point_->release();
    point_ = other.point_;
    return *this;
}

WeakReferenceHelper::~WeakReferenceHelper() {
    if (point_) point_->release();
}

Reference<XInterface> WeakReferenceHelper::get() const { return point_ ? point_->queryAdapted() : Reference<XInterface>(); }

void WeakReferenceHelper::clear() noexcept {
    if (point_) point_->release();
    point_ = nullptr;
}

} // namespace ovra
