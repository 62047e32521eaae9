#include <ovra/implbase.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>

namespace ovra {

Sequence<std::int8_t> implementationIdOf(const std::type_info& type) {
    // FNV-1a over the mangled name, spread over 16 bytes.
    Sequence<std::int8_t> id(16);
    std::uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull;
    for (const char* p = type.name(); *p; ++p) {
        h1 = (h1 ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
        h2 = (h2 ^ static_cast<unsigned char>(*p)) * 14695981039346656037ull + 1;
    }
    std::memcpy(id.data(), &h1, 8);
    std::memcpy(id.data() + 8, &h2, 8);
    return id;
}

WeakComponentImplHelperBase::~WeakComponentImplHelperBase() = default;

void WeakComponentImplHelperBase::disposing() {}

Any WeakComponentImplHelperBase::queryInterface(const Type& type) {
    if (type == XComponent::staticType()) return Any(Reference<XComponent>(static_cast<XComponent*>(this)));
    return OWeakObject::queryInterface(type);
}

void WeakComponentImplHelperBase::release() noexcept {
    // Only the release that takes the count to zero decides; a check of the
    // count before the decrement would let two racing releases both skip the
    // disposal.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Nobody can reach the object now: cut off the weak references before it
    // is held again for its disposal, so they cannot bring it back.
    disposeWeakConnectionPoint();
    refCount.fetch_add(1, std::memory_order_relaxed);
    bool needsDispose;
    {
        MutexGuard guard(broadcastHelper.mutex);
        needsDispose = !broadcastHelper.disposedOrDisposing();
    }
    if (needsDispose) {
        try {
            dispose();
        } catch (...) {
            // A failing disposal must not keep the object alive for ever.
        }
    }
    OWeakObject::release();
}

// The object's identity (what queryInterface answers for XInterface), as the
// source of its events.
static Reference<XInterface> identityOf(WeakComponentImplHelperBase* self) {
    return Reference<XInterface>(static_cast<XInterface*>(static_cast<XWeak*>(self)));
}

void WeakComponentImplHelperBase::dispose() {
    std::vector<Reference<XEventListener>> listeners;
    {
        MutexGuard guard(broadcastHelper.mutex);
        if (broadcastHelper.disposedOrDisposing()) return;
        broadcastHelper.disposal = BroadcastHelper::Disposal::Disposing;
        disposalBegins();
        listeners.swap(broadcastHelper.listeners);
    }
    // Also holds the object alive until the flags are set.
    const EventObject event{identityOf(this)};
    auto finished = [this] {
        MutexGuard guard(broadcastHelper.mutex);
        broadcastHelper.disposal = BroadcastHelper::Disposal::Disposed;
    };
    try {
        for (auto& listener : listeners) {
            try {
                listener->disposing(event);
            } catch (const Exception&) {
                // A listener that fails, however, does not stop the others from
                // being told, nor the component from releasing what it holds.
            } catch (const std::exception&) {
            }
        }
        listeners.clear();
        disposing();
    } catch (...) {
        // Disposed all the same: disposing() must never run a second time.
        finished();
        throw;
    }
    finished();
}

void WeakComponentImplHelperBase::addEventListener(const Reference<XEventListener>& listener) {
    if (!listener.is()) return;
    ClearableGuard guard(broadcastHelper.mutex);
    if (broadcastHelper.disposedOrDisposing()) {
        guard.unlock();
        // Too late to be told later: tell it now.
        listener->disposing(EventObject{identityOf(this)});
        return;
    }
    broadcastHelper.listeners.push_back(listener);
}

void WeakComponentImplHelperBase::removeEventListener(const Reference<XEventListener>& listener) {
    MutexGuard guard(broadcastHelper.mutex);
    auto& list = broadcastHelper.listeners;
    auto it = std::find(list.begin(), list.end(), listener);
    if (it != list.end()) list.erase(it);
}

} // namespace ovra
