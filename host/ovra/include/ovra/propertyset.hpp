/*
 * Provides property access by name, by handle and in groups for objects that describe their
 * properties in a table. An IPropertyArrayHelper maps names to handles and attributes, and
 * OPropertySetHelper builds the public interfaces on it and on hooks that the using class fills in
 * by handle. The helper borrows the component's BroadcastHelper, so both work with one mutex and
 * one disposal state. When the component is disposed, the using class has to pass that on to the
 * helper's own disposing.
 */
#pragma once

// Property sets: descriptions, the array helper, and OPropertySetHelper, which
// implements the three property-set interfaces over four hooks by handle.

#include <ovra/implbase.hpp>

#include <vector>

namespace ovra {

namespace PropertyAttribute {
// Each attribute is a separate bit, so they combine with | and are tested with &: BOUND | READONLY
// is 2 + 16 = 18, and 18 & CONSTRAINED is 0.
inline constexpr std::int16_t MAYBEVOID = 1;
inline constexpr std::int16_t BOUND = 2;
inline constexpr std::int16_t CONSTRAINED = 4;
inline constexpr std::int16_t TRANSIENT = 8;
inline constexpr std::int16_t READONLY = 16;
} // namespace PropertyAttribute

struct Property {
    OVRA_STRUCT_TYPE("beans", Property)
    String Name;
    // The same -1 that getHandleByName returns for an unknown name, so a real property must not
    // use it as its handle.
    std::int32_t Handle = -1;
    // Qualified because the member has the same name as its type and hides it inside this struct.
    ovra::Type Type;
    std::int16_t Attributes = 0;
};

struct PropertyChangeEvent {
    OVRA_STRUCT_TYPE("beans", PropertyChangeEvent)
    Reference<XInterface> Source;
    String PropertyName;
    bool Further = false;
    std::int32_t PropertyHandle = -1;
    Any OldValue;
    Any NewValue;
};

class XPropertyChangeListener : public XInterface {
    OVRA_INTERFACE("beans", XPropertyChangeListener)
    virtual void propertyChange(const PropertyChangeEvent& event) = 0;
    // XVetoableChangeListener declares the same signature, so in a class that implements both
    // interfaces one override serves both.
    virtual void disposing(const EventObject& source) = 0;
};

class XVetoableChangeListener : public XInterface {
    // The call returns nothing and the event is const, so a listener can object only by throwing.
    OVRA_INTERFACE("beans", XVetoableChangeListener)
    virtual void vetoableChange(const PropertyChangeEvent& event) = 0;
    virtual void disposing(const EventObject& source) = 0;
};

class XPropertySetInfo : public XInterface {
    OVRA_INTERFACE("beans", XPropertySetInfo)
    virtual Sequence<Property> getProperties() = 0;
    virtual Property getPropertyByName(const String& name) = 0;
    virtual bool hasPropertyByName(const String& name) = 0;
};

class XPropertySet : public XInterface {
    OVRA_INTERFACE("beans", XPropertySet)
    virtual Reference<XPropertySetInfo> getPropertySetInfo() = 0;
    virtual void setPropertyValue(const String& name, const Any& value) = 0;
    virtual Any getPropertyValue(const String& name) = 0;
    virtual void addPropertyChangeListener(const String& name, const Reference<XPropertyChangeListener>& l) = 0;
    virtual void removePropertyChangeListener(const String& name, const Reference<XPropertyChangeListener>& l) = 0;
    virtual void addVetoableChangeListener(const String& name, const Reference<XVetoableChangeListener>& l) = 0;
    virtual void removeVetoableChangeListener(const String& name, const Reference<XVetoableChangeListener>& l) = 0;
};

class XFastPropertySet : public XInterface {
    OVRA_INTERFACE("beans", XFastPropertySet)
    virtual void setFastPropertyValue(std::int32_t handle, const Any& value) = 0;
    virtual Any getFastPropertyValue(std::int32_t handle) = 0;
};

class XMultiPropertySet : public XInterface {
    OVRA_INTERFACE("beans", XMultiPropertySet)
    virtual Reference<XPropertySetInfo> getPropertySetInfo() = 0;
    virtual void setPropertyValues(const Sequence<String>& names, const Sequence<Any>& values) = 0;
    virtual Sequence<Any> getPropertyValues(const Sequence<String>& names) = 0;
};

class OVRA_PUBLIC IPropertyArrayHelper {
public:
    // Unlike the interfaces, this class has no reference count and a public virtual destructor, so
    // an owner may delete it through this type.
    virtual ~IPropertyArrayHelper();
    // Name and attributes of the property with this handle; false when none has it.
    virtual bool fillPropertyMembersByHandle(String* name, std::int16_t* attributes, std::int32_t handle) = 0;
    virtual Sequence<Property> getProperties() = 0;
    // Throws UnknownPropertyException for a name it does not list.
    virtual Property getPropertyByName(const String& name) = 0;
    // A missing name gives false here, -1 from getHandleByName and an exception from
    // getPropertyByName, so choose the call by how the caller handles absence.
    virtual bool hasPropertyByName(const String& name) = 0;
    // The handle of the property, or -1.
    virtual std::int32_t getHandleByName(const String& name) = 0;
};

class OVRA_PUBLIC OPropertyArrayHelper : public IPropertyArrayHelper {
public:
    // With sorted true the descriptions are taken as already in ascending name order.
    explicit OPropertyArrayHelper(Sequence<Property> properties, bool sorted = true);
    bool fillPropertyMembersByHandle(String* name, std::int16_t* attributes, std::int32_t handle) override;
    Sequence<Property> getProperties() override;
    Property getPropertyByName(const String& name) override;
    bool hasPropertyByName(const String& name) override;
    std::int32_t getHandleByName(const String& name) override;

private:
    const Property* find(const String& name) const;
    Sequence<Property> properties_;
};

// The helper comes as a plain reference without a count, so the returned object cannot keep it
// alive.
OVRA_PUBLIC Reference<XPropertySetInfo> createPropertySetInfo(IPropertyArrayHelper& helper);

// A class using this must still implement getPropertySetInfo, where one override covers both
// interfaces that declare it, as well as queryInterface, acquire and release. Combined with a
// component helper base it inherits two functions called disposing, so the call to this one has to
// be qualified with the class name.
class OVRA_PUBLIC OPropertySetHelper : public XPropertySet, public XFastPropertySet, public XMultiPropertySet {
public:
    // Stores just the reference, so the BroadcastHelper must outlive this object. That holds when
    // the component base that owns it is listed before this class, since bases are destroyed in
    // reverse order.
    explicit OPropertySetHelper(BroadcastHelper& broadcastHelper) : broadcast_(broadcastHelper) {}

    // The three property-set interfaces, for the using class's queryInterface.
    Any queryPropertySetInterfaces(const Type& type);
    // Counterpart of the query above for getTypes: the using class has to add both, or the listed
    // types and the answered ones disagree.
    static void propertySetTypes(std::vector<Type>& types);

    void setPropertyValue(const String& name, const Any& value) override;
    Any getPropertyValue(const String& name) override;
    void addPropertyChangeListener(const String& name, const Reference<XPropertyChangeListener>& l) override;
    void removePropertyChangeListener(const String& name, const Reference<XPropertyChangeListener>& l) override;
    void addVetoableChangeListener(const String& name, const Reference<XVetoableChangeListener>& l) override;
    void removeVetoableChangeListener(const String& name, const Reference<XVetoableChangeListener>& l) override;
    void setFastPropertyValue(std::int32_t handle, const Any& value) override;
    // Shares its name with the protected hook below. A derived class that overrides only the hook
    // hides this overload, so calls on the derived type need a using-declaration or a base
    // reference.
    Any getFastPropertyValue(std::int32_t handle) override;
    void setPropertyValues(const Sequence<String>& names, const Sequence<Any>& values) override;
    Sequence<Any> getPropertyValues(const Sequence<String>& names) override;

    // Releases the listeners; the using class calls it from its own disposing.
    void disposing();

protected:
    ~OPropertySetHelper();

    // The hooks, in slot order.
    virtual void getFastPropertyValue(Any& value, std::int32_t handle) const = 0;
    virtual IPropertyArrayHelper& getInfoHelper() = 0;
    // convertedValue and oldValue are non-const references for the hook to fill in; value is the
    // caller's input and stays unchanged.
    virtual bool convertFastPropertyValue(Any& convertedValue, Any& oldValue, std::int32_t handle,
                                          const Any& value) = 0;
    // The listener list is private to this class, so an implementation of this hook stores the
    // value and cannot notify the listeners itself.
    virtual void setFastPropertyValue_NoBroadcast(std::int32_t handle, const Any& value) = 0;

private:
    // The using object's identity, the source of the events.
    Reference<XInterface> identity();

    struct Listener {
        String name; // empty: every property
        Reference<XPropertyChangeListener> listener;
    };
    BroadcastHelper& broadcast_;
    // These references keep the listeners alive. A listener that also holds this object forms a
    // cycle, which lasts until the listener is removed or disposing() lets go of it.
    std::vector<Listener> listeners_;
};

} // namespace ovra
