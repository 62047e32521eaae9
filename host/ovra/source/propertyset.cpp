/*
 * Serves property sets whose values are reached by name or by integer handle, described by a table
 * of properties kept in name order. Calls by name resolve the handle through getInfoHelper() and
 * continue in the calls by handle, which check it and then convert, store or read the value under
 * broadcast_.mutex. Change listeners are guarded by the same mutex, but they are copied out and
 * called after it is released, so a listener may call back into the set. disposing() takes the
 * whole listener list and tells each entry that the set is going away.
 */
#include <ovra/propertyset.hpp>

#include <algorithm>
#include <exception>

namespace ovra {

IPropertyArrayHelper::~IPropertyArrayHelper() = default;

// Passing sorted as true is a promise that the sequence already ascends by Name. It is not checked
// here, and the binary search in find() would miss entries in a sequence that breaks it.
OPropertyArrayHelper::OPropertyArrayHelper(Sequence<Property> properties, bool sorted)
    : properties_(std::move(properties)) {
    if (!sorted)
        std::sort(properties_.begin(), properties_.end(),
                  [](const Property& a, const Property& b) { return a.Name < b.Name; });
}

const Property* OPropertyArrayHelper::find(const String& name) const {
    // lower_bound stops at the first name not less than the one sought, which may be a different
    // name or the end, hence the second test. With entries A and C, a search for B lands on C and
    // yields null.
    auto it = std::lower_bound(properties_.begin(), properties_.end(), name,
                               [](const Property& p, const String& n) { return p.Name < n; });
    return (it != properties_.end() && it->Name == name) ? &*it : nullptr;
}

bool OPropertyArrayHelper::fillPropertyMembersByHandle(String* name, std::int16_t* attributes, std::int32_t handle) {
    // The table is ordered by name, so a handle needs a linear scan. Either output pointer may be
    // null, and on a miss neither target is written.
    for (const Property& p : properties_) {
        if (p.Handle != handle) continue;
        if (name) *name = p.Name;
        if (attributes) *attributes = p.Attributes;
        return true;
    }
    return false;
}

Sequence<Property> OPropertyArrayHelper::getProperties() { return properties_; }

Property OPropertyArrayHelper::getPropertyByName(const String& name) {
    const Property* p = find(name);
    if (!p) throw UnknownPropertyException(name, nullptr);
    return *p;
}

bool OPropertyArrayHelper::hasPropertyByName(const String& name) { return find(name) != nullptr; }

std::int32_t OPropertyArrayHelper::getHandleByName(const String& name) {
    const Property* p = find(name);
    // Callers take -1 as "no such property", so no description may use -1 as its real handle.
    return p ? p->Handle : -1;
}

namespace {

// A snapshot of the descriptions, so the information stays valid after the
// shared array helper it came from is gone.
class PropertySetInfo : public WeakImplHelper<XPropertySetInfo> {
public:
    // Skips the sort, so the sequence must arrive in name order, as
    // OPropertyArrayHelper::getProperties() returns it.
    explicit PropertySetInfo(Sequence<Property> properties) : helper_(std::move(properties), true) {}
    Sequence<Property> getProperties() override { return helper_.getProperties(); }
    Property getPropertyByName(const String& name) override { return helper_.getPropertyByName(name); }
    bool hasPropertyByName(const String& name) override { return helper_.hasPropertyByName(name); }

private:
    OPropertyArrayHelper helper_;
};

} // namespace

Reference<XPropertySetInfo> createPropertySetInfo(IPropertyArrayHelper& helper) {
    return Reference<XPropertySetInfo>(new PropertySetInfo(helper.getProperties()));
}

OPropertySetHelper::~OPropertySetHelper() = default;

// The cast through XPropertySet picks one XInterface base; the query then asks the object itself
// for its XInterface, which becomes the source of its events.
Reference<XInterface> OPropertySetHelper::identity() {
    return Reference<XInterface>(static_cast<XInterface*>(static_cast<XPropertySet*>(this)), Query);
}

Any OPropertySetHelper::queryPropertySetInterfaces(const Type& type) {
    if (type == XPropertySet::staticType()) return Any(Reference<XPropertySet>(static_cast<XPropertySet*>(this)));
    if (type == XFastPropertySet::staticType())
        return Any(Reference<XFastPropertySet>(static_cast<XFastPropertySet*>(this)));
    if (type == XMultiPropertySet::staticType())
        return Any(Reference<XMultiPropertySet>(static_cast<XMultiPropertySet*>(this)));
    // An empty Any says that the type is none of these three, which leaves the caller free to try
    // its other bases.
    return Any();
}

void OPropertySetHelper::propertySetTypes(std::vector<Type>& types) {
    types.push_back(XMultiPropertySet::staticType());
    types.push_back(XFastPropertySet::staticType());
    types.push_back(XPropertySet::staticType());
}

void OPropertySetHelper::setPropertyValue(const String& name, const Any& value) {
    const std::int32_t handle = getInfoHelper().getHandleByName(name);
    if (handle == -1) throw UnknownPropertyException(name, static_cast<XPropertySet*>(this));
    // The READONLY check and the notification live in the call by handle, so both ways of setting
    // obey the same rules.
    setFastPropertyValue(handle, value);
}

Any OPropertySetHelper::getPropertyValue(const String& name) {
    const std::int32_t handle = getInfoHelper().getHandleByName(name);
    if (handle == -1) throw UnknownPropertyException(name, static_cast<XPropertySet*>(this));
    return getFastPropertyValue(handle);
}

void OPropertySetHelper::setFastPropertyValue(std::int32_t handle, const Any& value) {
    String name;
    std::int16_t attributes = 0;
    if (!getInfoHelper().fillPropertyMembersByHandle(&name, &attributes, handle))
        throw UnknownPropertyException(String(), static_cast<XPropertySet*>(this));
    if (attributes & PropertyAttribute::READONLY) throw PropertyVetoException(name, static_cast<XPropertySet*>(this));

    Any converted, old;
    bool changed;
    {
        // One lock spans the change test and the store, so no other setter can come between them
        // and old really is the value that converted replaces.
        MutexGuard guard(broadcast_.mutex);
        changed = convertFastPropertyValue(converted, old, handle, value);
        if (changed) setFastPropertyValue_NoBroadcast(handle, converted);
    }
    if (!changed || !(attributes & PropertyAttribute::BOUND)) return;

    std::vector<Reference<XPropertyChangeListener>> toTell;
    {
        // Matching listeners are copied because calling them under the mutex could deadlock, or
        // change listeners_ during the loop. An entry with an empty name matches every property. A
        // listener removed after this copy can still receive this one event.
        MutexGuard guard(broadcast_.mutex);
        for (const Listener& l : listeners_)
            if (l.name.isEmpty() || l.name == name) toTell.push_back(l.listener);
    }
    if (toTell.empty()) return;
    PropertyChangeEvent event{identity(), name, false, handle, old, converted};
    for (auto& listener : toTell) listener->propertyChange(event);
}

Any OPropertySetHelper::getFastPropertyValue(std::int32_t handle) {
    if (!getInfoHelper().fillPropertyMembersByHandle(nullptr, nullptr, handle))
        throw UnknownPropertyException(String(), static_cast<XPropertySet*>(this));
    Any value;
    MutexGuard guard(broadcast_.mutex);
    getFastPropertyValue(value, handle);
    return value;
}

void OPropertySetHelper::setPropertyValues(const Sequence<String>& names, const Sequence<Any>& values) {
    // Checked before the first value is set, so a mismatch in count changes nothing.
    if (names.size() != values.size())
        throw IllegalArgumentException(String::fromAscii("names and values differ in count"),
                                       static_cast<XPropertySet*>(this), 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Names the helper does not know are skipped, as the multi-property contract asks.
        const std::int32_t handle = getInfoHelper().getHandleByName(names[i]);
        // Each value is set and announced on its own, not as one transaction: if the third of five
        // is read-only, the exception leaves the first two set and the last two untouched.
        if (handle != -1) setFastPropertyValue(handle, values[i]);
    }
}

Sequence<Any> OPropertySetHelper::getPropertyValues(const Sequence<String>& names) {
    Sequence<Any> values(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::int32_t handle = getInfoHelper().getHandleByName(names[i]);
        // An unknown name leaves its slot as a default Any, so the results stay aligned with
        // names.
        if (handle != -1) values[i] = getFastPropertyValue(handle);
    }
    return values;
}

void OPropertySetHelper::addPropertyChangeListener(const String& name, const Reference<XPropertyChangeListener>& l) {
    if (!l.is()) return;
    if (!name.isEmpty() && getInfoHelper().getHandleByName(name) == -1)
        throw UnknownPropertyException(name, static_cast<XPropertySet*>(this));
    MutexGuard guard(broadcast_.mutex);
    // Once disposal has begun, disposing() may already have taken the list, and an entry added now
    // would never be told or released by it.
    if (broadcast_.disposedOrDisposing()) return;
    listeners_.push_back({name, l});
}

void OPropertySetHelper::removePropertyChangeListener(const String& name,
                                                      const Reference<XPropertyChangeListener>& l) {
    MutexGuard guard(broadcast_.mutex);
    // Removes one entry per call and needs the same name as at registration: a listener added
    // twice needs two removals, and one added under the empty name is not found under a property's
    // name.
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [&](const Listener& x) { return x.name == name && x.listener == l; });
    if (it != listeners_.end()) listeners_.erase(it);
}

// Vetoable changes are not supported by these property sets: nothing is constrained.
void OPropertySetHelper::addVetoableChangeListener(const String&, const Reference<XVetoableChangeListener>&) {}
void OPropertySetHelper::removeVetoableChangeListener(const String&, const Reference<XVetoableChangeListener>&) {}

void OPropertySetHelper::disposing() {
    std::vector<Listener> released;
    {
        MutexGuard guard(broadcast_.mutex);
        // Taking the list under the lock and calling outside it lets listeners call back, for
        // instance to remove themselves, without disturbing the loop. A second call finds the list
        // empty and returns.
        released.swap(listeners_);
    }
    if (released.empty()) return;
    const EventObject event{identity()};
    for (auto& l : released) {
        try {
            l.listener->disposing(event);
        } catch (const Exception&) {
            // A failing listener must not cut the using class's disposing short.
        } catch (const std::exception&) {
        }
    }
}

} // namespace ovra
