/*
 * Drops dead entries on each addition, so a long-lived parent's list does not keep growing, and
 * disposes the survivors on request.
 */
#include "krelo_lifetime.hpp"

#include <utility>

namespace connectivity::krelo {

void WeakChildren::remember(ovra::XInterface* child) {
    std::erase_if(entries, [](const ovra::WeakReferenceHelper& entry) { return entry.expired(); });
    entries.emplace_back(child);
}

void WeakChildren::disposeAll() {
    const std::vector<ovra::WeakReferenceHelper> listed = std::exchange(entries, {});
    for (const ovra::WeakReferenceHelper& entry : listed) {
        // Keeps the child alive through dispose(); empty, so skipped, if it is gone or has no
        // XComponent.
        const ovra::Reference<ovra::XComponent> child(entry.get(), ovra::Query);
        if (child.is()) child->dispose();
    }
}

} // namespace connectivity::krelo
