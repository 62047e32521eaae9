#include "krelo_lifetime.hpp"

namespace connectivity::krelo {

void releaseSubComponent(std::atomic<std::int32_t>& refCount, ovra::BroadcastHelper& broadcastHelper,
                         ovra::Reference<ovra::XInterface>& parentReference, ovra::XComponent* component) {
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        // Not the last reference: the caller's base release does the real decrement.
        refCount.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    // The last reference: stay alive for the disposal below.
    refCount.fetch_add(1, std::memory_order_acq_rel);
    {
        ovra::MutexGuard guard(broadcastHelper.mutex);
        if (broadcastHelper.disposed || broadcastHelper.inDispose) return;
    }
    ovra::Reference<ovra::XInterface> holder;
    {
        ovra::MutexGuard guard(broadcastHelper.mutex);
        holder = std::move(parentReference);
        parentReference.clear();
    }
    try {
        component->dispose();
    } catch (...) {
        // Disposal runs on the way to destruction; nobody is left to tell.
    }
    if (holder.is()) {
        ovra::MutexGuard guard(broadcastHelper.mutex);
        parentReference = std::move(holder);
    }
}

} // namespace connectivity::krelo
