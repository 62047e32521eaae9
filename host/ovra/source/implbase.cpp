#include <ovra/implbase.hpp>

#include <algorithm>
#include <cstring>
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
    if (refCount.load(std::memory_order_acquire) == 1) {
        bool dispose = false;
        {
            MutexGuard guard(broadcastHelper.mutex);
            dispose = !broadcastHelper.disposed && !broadcastHelper.inDispose;
        }
        if (dispose) {
            acquire();
            try {
                this->dispose();
            } catch (...) {
                // A failing disposal must not keep the object alive for ever.
            }
            OWeakObject::release();
        }
    }
    OWeakObject::release();
}

void WeakComponentImplHelperBase::dispose() {
    std::vector<Reference<XEventListener>> listeners;
    {
        MutexGuard guard(broadcastHelper.mutex);
        if (broadcastHelper.disposed || broadcastHelper.inDispose) return;
        broadcastHelper.inDispose = true;
        listeners.swap(broadcastHelper.listeners);
    }
    Reference<XInterface> holdAlive(static_cast<XComponent*>(this));
    try {
        EventObject event{holdAlive};
        for (auto& listener : listeners) {
            try {
                listener->disposing(event);
            } catch (const RuntimeException&) {
                // A listener that fails does not stop the others from being told.
            }
        }
        listeners.clear();
        disposing();
    } catch (...) {
        MutexGuard guard(broadcastHelper.mutex);
        broadcastHelper.inDispose = false;
        throw;
    }
    MutexGuard guard(broadcastHelper.mutex);
    broadcastHelper.disposed = true;
    broadcastHelper.inDispose = false;
}

void WeakComponentImplHelperBase::addEventListener(const Reference<XEventListener>& listener) {
    if (!listener.is()) return;
    ClearableGuard guard(broadcastHelper.mutex);
    if (broadcastHelper.disposed || broadcastHelper.inDispose) {
        guard.unlock();
        // Too late to be told later: tell it now.
        listener->disposing(EventObject{Reference<XInterface>(static_cast<XComponent*>(this))});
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
