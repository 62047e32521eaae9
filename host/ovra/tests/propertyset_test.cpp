// OPropertySetHelper over a small property set, and the array helper.

#include "testobjects.hpp"

#include <ovra/propertyset.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace ovra;
using ovra_test::MutexHolder;
using ovra_test::u16;

// Exercises a property set with three properties by storing and reading values through its
// interfaces and watching which hooks run and which listeners hear of it. A store goes from the
// interface into the helper, which asks Settings to convert the value, then to store it if it
// changed, and then tells the listeners if the property is bound. Settings logs its hooks and
// ChangeListener its events, so the tests compare whole sequences. The last part tests the array
// helper, which finds properties by name or handle, on its own.
enum Handle : std::int32_t { NAME = 0, SIZE = 1, VERSION = 2 };

Sequence<Property> settingsProperties() {
    // Deliberately not in name order.
    return {Property{u"Version", VERSION, typeOf<String>(), PropertyAttribute::READONLY},
            Property{u"Name", NAME, typeOf<String>(), PropertyAttribute::BOUND},
            Property{u"Size", SIZE, typeOf<std::int32_t>(), 0}};
}

// Three properties: Name (bound), Size (plain, takes any integer that widens to
// int32), Version (read-only). The hooks log what they are asked.
class Settings : public MutexHolder, public WeakComponentImplHelper<>, public OPropertySetHelper {
public:
    // The order of the bases matters: the mutex passed to the component helper and the
    // broadcastHelper passed to the property set helper must already be constructed, and bases are
    // built in the order they are listed.
    Settings() : WeakComponentImplHelper<>(mutex), OPropertySetHelper(broadcastHelper) {}

    // The property set interfaces are tried first. An empty answer means the type is not one of
    // them, and the component helper then decides.
    Any queryInterface(const Type& type) override {
        Any answer = queryPropertySetInterfaces(type);
        return answer.hasValue() ? answer : WeakComponentImplHelper<>::queryInterface(type);
    }
    // Both bases bring interfaces with acquire and release. Sending them all to the component
    // helper keeps a single reference count for the object.
    void acquire() noexcept override { WeakComponentImplHelper<>::acquire(); }
    void release() noexcept override { WeakComponentImplHelper<>::release(); }
    Reference<XPropertySetInfo> getPropertySetInfo() override { return createPropertySetInfo(getInfoHelper()); }

    // Tests compare this log exactly, so a hook that runs once too often fails them as much as a
    // missing one.
    std::vector<std::string> hooks;
    // The type of each value the store hook was handed.
    std::vector<Type> storedTypes;
    String name = u"first";
    std::int32_t size = 10;
    String version = u"1.0";

protected:
    void disposing() override {
        hooks.push_back("disposing");
        // Passed on so that the helper can tell its listeners and let them go; without this call
        // they would stay referenced after dispose().
        OPropertySetHelper::disposing();
    }

    void getFastPropertyValue(Any& value, std::int32_t handle) const override {
        // A handle without a case leaves the value as it came.
        switch (handle) {
        case NAME: value = Any(name); break;
        case SIZE: value = Any(size); break;
        case VERSION: value = Any(version); break;
        }
    }
    IPropertyArrayHelper& getInfoHelper() override {
        // Built on the first call and shared by all Settings objects, so the returned reference
        // stays valid after any one of them is gone.
        static OPropertyArrayHelper helper(settingsProperties(), false);
        return helper;
    }
    // Has three outcomes: true with both out parameters filled for a change, false with them
    // untouched when the value is the same, and an exception when the type doesn't fit. Only the
    // first leads to the store hook.
    bool convertFastPropertyValue(Any& converted, Any& old, std::int32_t handle, const Any& value) override {
        hooks.push_back("convert " + std::to_string(handle));
        if (handle == NAME) {
            String v;
            if (!(value >>= v)) throw IllegalArgumentException(u"Name takes a string", nullptr, 1);
            if (v == name) return false;
            converted = Any(v);
            old = Any(name);
            return true;
        }
        // Any handle other than NAME is treated as SIZE here. That holds because VERSION is
        // read-only and is refused before this hook is called.
        std::int32_t v = 0;
        // Extraction into int32 also accepts narrower integers, so an int16 of -7 becomes an int32
        // of -7, while a string fails and is refused.
        if (!(value >>= v)) throw IllegalArgumentException(u"Size takes an integer", nullptr, 1);
        if (v == size) return false;
        converted = Any(v);
        old = Any(size);
        return true;
    }
    void setFastPropertyValue_NoBroadcast(std::int32_t handle, const Any& value) override {
        hooks.push_back("set " + std::to_string(handle));
        storedTypes.push_back(value.getValueType());
        // Reads the property's own type without a check of its own, relying on the value being the
        // one that the conversion hook produced.
        if (handle == NAME) name = value.get<String>();
        else size = value.get<std::int32_t>();
    }
};

class ChangeListener : public WeakImplHelper<XPropertyChangeListener> {
public:
    void propertyChange(const PropertyChangeEvent& event) override {
        // Recorded before the callback runs, so an event counts even if the callback throws. The
        // disposing method below keeps the same order, and the test with failing listeners needs
        // it.
        events.push_back(event);
        if (onChange) onChange(event);
    }
    void disposing(const EventObject& source) override {
        disposings.push_back(source);
        if (onDisposing) onDisposing();
    }
    std::vector<PropertyChangeEvent> events;
    std::vector<EventObject> disposings;
    std::function<void(const PropertyChangeEvent&)> onChange;
    std::function<void()> onDisposing;
};

struct PropertySetTest : ::testing::Test {
    // Events kept by the listeners refer back to the set; disposing breaks the cycle.
    ~PropertySetTest() override { Reference<XComponent>(set, Query)->dispose(); }

    // A plain pointer for looking inside; the reference in the next member owns the object. The
    // members are initialised from top to bottom, so the set has to come before the two references
    // queried from it.
    Settings* settings = new Settings;
    Reference<XPropertySet> set{settings};
    Reference<XFastPropertySet> fast{set, Query};
    Reference<XMultiPropertySet> multi{set, Query};
};

// The three ways of storing a value.
struct Store {
    const char* how;
    std::function<void(PropertySetTest&, const char* name, std::int32_t handle, const Any& value)> store;
};
// The entries reach the same object through three different interfaces. The fixture is passed in
// because the table lives outside it, and each entry leaves the parameter it has no use for
// unnamed.
const Store stores[] = {
    {"by name", [](PropertySetTest& t, const char* name, std::int32_t, const Any& v) { t.set->setPropertyValue(u16(name), v); }},
    {"by handle", [](PropertySetTest& t, const char*, std::int32_t handle, const Any& v) { t.fast->setFastPropertyValue(handle, v); }},
    {"several at once",
     [](PropertySetTest& t, const char* name, std::int32_t, const Any& v) { t.multi->setPropertyValues({u16(name)}, {v}); }},
};

TEST_F(PropertySetTest, AnswersThePropertySetInterfaces) {
    ASSERT_TRUE(fast.is());
    ASSERT_TRUE(multi.is());
    EXPECT_TRUE(Reference<XComponent>(set, Query).is());
    // The interface pointers may differ in address, so identity is checked through sameObject and
    // not by comparing them directly.
    EXPECT_TRUE(sameObject(fast.get(), multi.get()));
}

TEST_F(PropertySetTest, UnknownNamesAndHandlesThrow) {
    EXPECT_THROW(set->setPropertyValue(u"Colour", Any(std::int32_t(1))), UnknownPropertyException);
    EXPECT_THROW(set->getPropertyValue(u"Colour"), UnknownPropertyException);
    EXPECT_THROW(fast->setFastPropertyValue(42, Any(std::int32_t(1))), UnknownPropertyException);
    EXPECT_THROW(fast->getFastPropertyValue(42), UnknownPropertyException);
    Reference<ChangeListener> listener(new ChangeListener);
    EXPECT_THROW(set->addPropertyChangeListener(u"Colour", listener.get()), UnknownPropertyException);
    // None of the calls above got as far as the conversion hook: an unknown name or handle is
    // turned away first.
    EXPECT_TRUE(settings->hooks.empty());
}

TEST_F(PropertySetTest, ReadOnlyRefusesEveryStoreWithoutCallingTheHooks) {
    for (const Store& s : stores) {
        SCOPED_TRACE(s.how);
        EXPECT_THROW(s.store(*this, "Version", VERSION, Any(String(u"2.0"))), PropertyVetoException);
    }
    // Even the conversion hook stays silent, so the refusal comes from the property's attribute
    // and not from Settings.
    EXPECT_TRUE(settings->hooks.empty());
    EXPECT_TRUE(set->getPropertyValue(u"Version").get<String>().equalsAscii("1.0"));
}

TEST_F(PropertySetTest, EveryStoreConvertsFirstAndSetsOnlyOnChange) {
    for (const Store& s : stores) {
        SCOPED_TRACE(s.how);
        settings->hooks.clear();
        // The round before left -7 behind. Going back to 10 makes the next store one of an equal
        // value, so the conversion hook returns false and the log ends at "convert 1".
        settings->size = 10;
        s.store(*this, "Size", SIZE, Any(std::int32_t(10)));
        EXPECT_EQ(settings->hooks, (std::vector<std::string>{"convert 1"}));

        settings->hooks.clear();
        // The hook widens int16 to the property's int32.
        s.store(*this, "Size", SIZE, Any(std::int16_t(-7)));
        EXPECT_EQ(settings->hooks, (std::vector<std::string>{"convert 1", "set 1"}));
        EXPECT_EQ(settings->size, -7);
        const Any read = set->getPropertyValue(u"Size");
        // The stored value was an int16, yet it reads back as int32: the property keeps its own
        // type whatever width came in.
        EXPECT_EQ(read.getValueType(), typeOf<std::int32_t>());
        EXPECT_EQ(read.get<std::int32_t>(), -7);
    }
    // A value the hook refuses leaves the property as it was.
    settings->hooks.clear();
    EXPECT_THROW(set->setPropertyValue(u"Size", Any(String(u"7"))), IllegalArgumentException);
    // The hook threw during conversion, so no "set 1" follows and the size is still -7.
    EXPECT_EQ(settings->hooks, (std::vector<std::string>{"convert 1"}));
    EXPECT_EQ(settings->size, -7);
}

// The store hook gets what the conversion made of the value, never the value
// as it came: the hook may rely on the property's own type.
TEST_F(PropertySetTest, StoreHookIsHandedTheConvertedValue) {
    // The uint16 is the telling one: 65535 has to stay 65535 in the int32, where reading the same
    // bits as signed would give -1.
    const std::pair<const char*, Any> narrower[] = {
        {"int8", Any(std::int8_t(-3))}, {"int16", Any(std::int16_t(-7))}, {"uint16", Any(std::uint16_t(65535))}};
    for (const Store& s : stores) {
        for (const auto& [kind, value] : narrower) {
            SCOPED_TRACE(std::string(s.how) + ", " + kind);
            settings->storedTypes.clear();
            // None of the table's values is 10, so each store is a real change and reaches the
            // store hook exactly once.
            settings->size = 10;
            s.store(*this, "Size", SIZE, value);
            ASSERT_EQ(settings->storedTypes.size(), 1u);
            EXPECT_EQ(settings->storedTypes[0], typeOf<std::int32_t>());
            EXPECT_EQ(settings->size, value.get<std::int32_t>());
        }
    }
}

TEST_F(PropertySetTest, BoundListenersHearOfChangesAfterTheyHappen) {
    Reference<ChangeListener> onName(new ChangeListener);
    Reference<ChangeListener> onAll(new ChangeListener);
    Reference<ChangeListener> onSize(new ChangeListener);
    set->addPropertyChangeListener(u"Name", onName.get());
    // An empty name registers for all bound properties, not for one.
    set->addPropertyChangeListener(String(), onAll.get());
    set->addPropertyChangeListener(u"Size", onSize.get());
    String seenDuringEvent;
    // Reads the property back while the event is being delivered. It would see the old name if
    // listeners were told before the store, and it shows that a listener may call into the set.
    onName->onChange = [&](const PropertyChangeEvent&) { seenDuringEvent = set->getPropertyValue(u"Name").get<String>(); };

    for (const Store& s : stores) {
        SCOPED_TRACE(s.how);
        onName->events.clear();
        onAll->events.clear();
        const String before = settings->name;
        // The new name builds on the current one so that every way of storing makes a change:
        // "first" becomes "first+", then "first++", then "first+++".
        const String after = before.concat(String(u"+"));
        s.store(*this, "Name", NAME, Any(after));

        for (ChangeListener* l : {onName.get(), onAll.get()}) {
            ASSERT_EQ(l->events.size(), 1u);
            const PropertyChangeEvent& e = l->events[0];
            EXPECT_TRUE(e.PropertyName.equalsAscii("Name"));
            EXPECT_EQ(e.PropertyHandle, NAME);
            EXPECT_EQ(e.OldValue.get<String>(), before);
            EXPECT_EQ(e.NewValue.get<String>(), after);
            // Both sides are compared as XInterface, the form in which two references to one
            // object give the same pointer.
            EXPECT_EQ(e.Source.get(), Reference<XInterface>(set, Query).get());
        }
        EXPECT_EQ(seenDuringEvent, after);

        // No change, no event.
        s.store(*this, "Name", NAME, Any(after));
        EXPECT_EQ(onName->events.size(), 1u);
        EXPECT_EQ(onAll->events.size(), 1u);
    }
    // Size is not bound: nobody hears of it.
    set->setPropertyValue(u"Size", Any(std::int32_t(99)));
    EXPECT_TRUE(onSize->events.empty());
    // The listener for all properties doesn't hear of Size either; the one event is left from the
    // last round of the loop.
    EXPECT_EQ(onAll->events.size(), 1u);

    // A removed listener hears no more.
    set->removePropertyChangeListener(u"Name", onName.get());
    set->setPropertyValue(u"Name", Any(String(u"other")));
    EXPECT_EQ(onName->events.size(), 1u);
    // One event from the loop plus this change. Removing the listener for Name leaves the one
    // registered for all properties in place.
    EXPECT_EQ(onAll->events.size(), 2u);
}

TEST_F(PropertySetTest, DisposingReleasesTheListeners) {
    Reference<ChangeListener> listener(new ChangeListener);
    set->addPropertyChangeListener(u"Name", listener.get());
    set->addPropertyChangeListener(String(), listener.get());
    // One reference is the local variable's, and each of the two registrations holds another,
    // although the listener is the same.
    EXPECT_EQ(listener->refCount.load(), 3);

    Reference<XComponent>(set, Query)->dispose();
    EXPECT_EQ(settings->hooks, (std::vector<std::string>{"disposing"}));
    // Told once per registration and not once per listener, so two calls arrive.
    ASSERT_EQ(listener->disposings.size(), 2u);
    EXPECT_EQ(listener->disposings[0].Source.get(), Reference<XInterface>(set, Query).get());
    // Both registrations have been dropped and only the local reference is left.
    EXPECT_EQ(listener->refCount.load(), 1);

    // Later changes reach nobody; later listeners are not kept.
    set->setPropertyValue(u"Name", Any(String(u"after")));
    EXPECT_TRUE(listener->events.empty());
    set->addPropertyChangeListener(u"Name", listener.get());
    EXPECT_EQ(listener->refCount.load(), 1);
}

TEST_F(PropertySetTest, FailingListenerDoesNotCutDisposalShort) {
    // Two kinds of failure, because a handler for RuntimeException alone would let the second one
    // through.
    const std::pair<const char*, std::function<void()>> failures[] = {
        {"RuntimeException", [] { throw RuntimeException(u"listener fails", nullptr); }},
        {"an Exception that is no RuntimeException", [] { throw WrappedTargetException(u"wrapped", nullptr, Any()); }},
    };
    for (const auto& [how, failure] : failures) {
        SCOPED_TRACE(how);
        Settings* other = new Settings;
        Reference<XPropertySet> otherSet(other);
        Reference<ChangeListener> failing(new ChangeListener);
        Reference<ChangeListener> last(new ChangeListener);
        failing->onDisposing = failure;
        // The failing listener is registered ahead of the other, on the same property. The second
        // one has to be told all the same.
        otherSet->addPropertyChangeListener(u"Name", failing.get());
        otherSet->addPropertyChangeListener(u"Name", last.get());

        EXPECT_NO_THROW(Reference<XComponent>(otherSet, Query)->dispose());
        // The call is recorded before the listener throws, so it counts here as well.
        EXPECT_EQ(failing->disposings.size(), 1u);
        EXPECT_EQ(last->disposings.size(), 1u);
        // A listener that threw is released like any other, leaving just the local reference.
        EXPECT_EQ(failing->refCount.load(), 1);
        EXPECT_EQ(last->refCount.load(), 1);
        failing->disposings.clear();
        last->disposings.clear();
    }
}

TEST_F(PropertySetTest, PropertyValuesReadSeveralAtOnce) {
    // Asked for in an order that is neither by name nor by handle; the answers have to follow the
    // request.
    const Sequence<Any> values = multi->getPropertyValues({u"Size", u"Name", u"Version"});
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].get<std::int32_t>(), 10);
    EXPECT_TRUE(values[1].get<String>().equalsAscii("first"));
    EXPECT_TRUE(values[2].get<String>().equalsAscii("1.0"));
    // One name with no value: lists of different lengths are refused as a bad argument.
    EXPECT_THROW(multi->setPropertyValues({u"Size"}, {}), IllegalArgumentException);
}

TEST(PropertyArrayHelper, LooksUpByNameAndHandle) {
    OPropertyArrayHelper helper(settingsProperties(), false);
    // The input starts with Version, so this order shows that the helper sorted the properties
    // itself.
    const Sequence<Property> sorted = helper.getProperties();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_TRUE(sorted[0].Name.equalsAscii("Name"));
    EXPECT_TRUE(sorted[1].Name.equalsAscii("Size"));
    EXPECT_TRUE(sorted[2].Name.equalsAscii("Version"));

    struct Case {
        const char* name;
        std::int32_t handle;
        std::int16_t attributes;
    };
    const Case cases[] = {{"Name", NAME, PropertyAttribute::BOUND},
                          {"Size", SIZE, 0},
                          {"Version", VERSION, PropertyAttribute::READONLY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(helper.hasPropertyByName(u16(c.name)));
        EXPECT_EQ(helper.getHandleByName(u16(c.name)), c.handle);
        EXPECT_EQ(helper.getPropertyByName(u16(c.name)).Handle, c.handle);
        String name;
        // Starts at a value that no case expects, so the 0 for Size has to be written by the call.
        std::int16_t attributes = -1;
        ASSERT_TRUE(helper.fillPropertyMembersByHandle(&name, &attributes, c.handle));
        EXPECT_TRUE(name.equalsAscii(c.name));
        EXPECT_EQ(attributes, c.attributes);
    }
    // Differs from an existing property only in case, so lookup by name has to be case-sensitive.
    EXPECT_FALSE(helper.hasPropertyByName(u"name"));
    EXPECT_FALSE(helper.hasPropertyByName(u"Zzz"));
    EXPECT_FALSE(helper.hasPropertyByName(String()));
    // Handles here start at 0, which leaves -1 free to mean not found. Looking up the property
    // itself throws instead.
    EXPECT_EQ(helper.getHandleByName(u"Colour"), -1);
    EXPECT_THROW(helper.getPropertyByName(u"Colour"), UnknownPropertyException);
    // An unknown handle is reported by the return value, and null is accepted for both out
    // parameters.
    EXPECT_FALSE(helper.fillPropertyMembersByHandle(nullptr, nullptr, 7));
}

TEST(PropertyArrayHelper, SetInfoOutlivesTheArrayHelper) {
    auto helper = std::make_unique<OPropertyArrayHelper>(settingsProperties(), false);
    const Reference<XPropertySetInfo> info = createPropertySetInfo(*helper);
    // Destroyed before the info object is first used, so the answers below can't come from the
    // helper and the info must hold the properties itself.
    helper.reset();

    const Sequence<Property> properties = info->getProperties();
    ASSERT_EQ(properties.size(), 3u);
    EXPECT_TRUE(info->hasPropertyByName(u"Size"));
    EXPECT_FALSE(info->hasPropertyByName(u"Colour"));
    const Property version = info->getPropertyByName(u"Version");
    EXPECT_EQ(version.Handle, VERSION);
    EXPECT_EQ(version.Type, typeOf<String>());
    EXPECT_EQ(version.Attributes, PropertyAttribute::READONLY);
    EXPECT_THROW(info->getPropertyByName(u"Colour"), UnknownPropertyException);
}

TEST_F(PropertySetTest, SetInfoListsTheProperties) {
    const Reference<XPropertySetInfo> info = set->getPropertySetInfo();
    ASSERT_TRUE(info.is());
    EXPECT_EQ(info->getProperties().size(), 3u);
    // The same attribute as in the table given to the array helper, this time reached through the
    // set's own interface.
    EXPECT_EQ(info->getPropertyByName(u"Name").Attributes, PropertyAttribute::BOUND);
}

} // namespace
