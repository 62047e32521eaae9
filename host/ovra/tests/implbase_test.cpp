// queryInterface, object identity and getTypes of the helper bases.

#include "testobjects.hpp"

#include <ovra/implbase.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace ovra;
using ovra_test::MutexHolder;

// Lists XServiceInfo; derives XInitialization directly without listing it.
class Service : public WeakImplHelper<XServiceInfo>, public XInitialization {
public:
    // The class inherits XInterface's methods twice, through the helper and through
    // XInitialization, so it overrides them once for both. Asking only the helper leaves
    // XInitialization unanswered, although the class implements it.
    Any queryInterface(const Type& type) override { return WeakImplHelper<XServiceInfo>::queryInterface(type); }
    // Both inheritance paths must count on the helper's single counter. Otherwise a reference
    // taken through one interface would not protect the object used through the other.
    void acquire() noexcept override { WeakImplHelper<XServiceInfo>::acquire(); }
    void release() noexcept override { WeakImplHelper<XServiceInfo>::release(); }
    String getImplementationName() override { return u"ovra.test.Service"; }
    bool supportsService(const String&) override { return false; }
    Sequence<String> getSupportedServiceNames() override { return {}; }
    void initialize(const Sequence<Any>&) override {}
};

// Both interfaces are listed with the helper, so unlike Service it needs no forwarding of its own.
class TwoInterfaces : public WeakImplHelper<XServiceInfo, XCancellable> {
public:
    String getImplementationName() override { return u"ovra.test.TwoInterfaces"; }
    bool supportsService(const String&) override { return false; }
    Sequence<String> getSupportedServiceNames() override { return {}; }
    void cancel() override {}
};

// MutexHolder comes first so that the mutex exists before the constructor passes it to the helper.
class Component : public MutexHolder, public WeakComponentImplHelper<XServiceInfo> {
public:
    Component() : WeakComponentImplHelper<XServiceInfo>(mutex) {}
    String getImplementationName() override { return u"ovra.test.Component"; }
    bool supportsService(const String&) override { return false; }
    Sequence<String> getSupportedServiceNames() override { return {}; }
};

// A weak base plus further interfaces through ImplHelper.
class Combined : public WeakImplHelper<XServiceInfo>, public ImplHelper<XInitialization, XCancellable> {
public:
    // Asks the added interfaces first and falls back to the weak base. XCancellable is answered by
    // the first step; XServiceInfo gets no value there and is answered by the second.
    Any queryInterface(const Type& type) override {
        Any answer = queryImplHelper(type);
        return answer.hasValue() ? answer : WeakImplHelper<XServiceInfo>::queryInterface(type);
    }
    void acquire() noexcept override { WeakImplHelper<XServiceInfo>::acquire(); }
    void release() noexcept override { WeakImplHelper<XServiceInfo>::release(); }
    // Joins both lists: the base gives XServiceInfo and XTypeProvider, then implHelperTypes
    // appends XInitialization and XCancellable, four in all. A type left out here would still be
    // answered by queryInterface but not be listed.
    Sequence<Type> getTypes() override {
        std::vector<Type> types = WeakImplHelper<XServiceInfo>::getTypes().vector();
        implHelperTypes(types);
        return Sequence<Type>(std::move(types));
    }
    String getImplementationName() override { return u"ovra.test.Combined"; }
    bool supportsService(const String&) override { return false; }
    Sequence<String> getSupportedServiceNames() override { return {}; }
    void initialize(const Sequence<Any>&) override { ++initialized; }
    void cancel() override { ++cancelled; }
    // The two counters tell apart which method a call through a queried reference really reached.
    int initialized = 0;
    int cancelled = 0;
};

// Lets the cases name interfaces as text, which also serves in failure messages. The result refers
// to the static type object, so callers may keep the reference.
const Type& typeOfName(const char* name) {
    static const std::pair<const char*, const Type*> all[] = {
        {"XInterface", &XInterface::staticType()},       {"XWeak", &XWeak::staticType()},
        {"XTypeProvider", &XTypeProvider::staticType()}, {"XComponent", &XComponent::staticType()},
        {"XServiceInfo", &XServiceInfo::staticType()},   {"XInitialization", &XInitialization::staticType()},
        {"XCancellable", &XCancellable::staticType()},   {"XEventListener", &XEventListener::staticType()},
        {"XNameAccess", &XNameAccess::staticType()},
    };
    for (const auto& [n, t] : all)
        if (std::string_view(n) == name) return *t;
    // A misspelled name in a case stops the test here instead of passing as an interface that is
    // not answered.
    throw std::logic_error(name);
}

// The names tried on every object. Each needs an entry in typeOfName. XEventListener and
// XNameAccess belong to none of the cases, so every object has something to refuse.
const char* const allInterfaces[] = {"XInterface",   "XWeak",           "XTypeProvider", "XComponent", "XServiceInfo",
                                     "XInitialization", "XCancellable", "XEventListener", "XNameAccess"};

// One helper combination with the results expected from it. The object comes from a function so
// that each test works on a new one.
struct QueryCase {
    const char* name;
    std::function<Reference<XInterface>()> make;
    std::vector<std::string> answers;    // queryInterface answers exactly these
    std::vector<std::string> typesListed; // getTypes lists exactly these
};

// The two lists differ on purpose: XInterface and XWeak are answered by every object here but
// listed by none. The component case, for example, answers five interfaces and lists three.
std::vector<QueryCase> queryCases() {
    return {
        {"WeakImplHelper<XServiceInfo> deriving XInitialization unlisted",
         [] { return Reference<XInterface>(Reference<XServiceInfo>(new Service), Query); },
         {"XInterface", "XWeak", "XTypeProvider", "XServiceInfo"},
         {"XServiceInfo", "XTypeProvider"}},
        {"WeakImplHelper<XServiceInfo, XCancellable>",
         [] { return Reference<XInterface>(Reference<XServiceInfo>(new TwoInterfaces), Query); },
         {"XInterface", "XWeak", "XTypeProvider", "XServiceInfo", "XCancellable"},
         {"XServiceInfo", "XCancellable", "XTypeProvider"}},
        {"WeakComponentImplHelper<XServiceInfo>",
         [] { return Reference<XInterface>(Reference<XServiceInfo>(new Component), Query); },
         {"XInterface", "XWeak", "XTypeProvider", "XComponent", "XServiceInfo"},
         {"XServiceInfo", "XComponent", "XTypeProvider"}},
        {"WeakImplHelper<XServiceInfo> with ImplHelper<XInitialization, XCancellable>",
         [] { return Reference<XInterface>(Reference<XServiceInfo>(new Combined), Query); },
         {"XInterface", "XWeak", "XTypeProvider", "XServiceInfo", "XInitialization", "XCancellable"},
         {"XServiceInfo", "XTypeProvider", "XInitialization", "XCancellable"}},
    };
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Tries all nine names on each of the four cases. For the first case four names must be answered
// and the other five, XInitialization among them, must give an empty Any.
TEST(QueryInterface, AnswersExactlyTheListedInterfaces) {
    for (const QueryCase& c : queryCases()) {
        SCOPED_TRACE(c.name);
        const Reference<XInterface> object = c.make();
        ASSERT_TRUE(object.is());
        for (const char* name : allInterfaces) {
            SCOPED_TRACE(name);
            const Any answer = object->queryInterface(typeOfName(name));
            if (!contains(c.answers, name)) {
                EXPECT_FALSE(answer.hasValue());
                continue;
            }
            // The answer holds a reference of the asked type.
            ASSERT_EQ(answer.getValueType(), typeOfName(name));
            // Extraction into the base interface works for every answer, so the loop needs no code
            // for each type.
            Reference<XInterface> asked;
            ASSERT_TRUE(answer >>= asked);
            // The extracted pointer may belong to another base of the object, so the check
            // compares identity and not addresses.
            EXPECT_TRUE(sameObject(asked.get(), object.get()));
        }
    }
}

// Goes from the object to each interface and back to XInterface. Every way back must end at the
// same address, since that address is what identifies an object.
TEST(QueryInterface, XInterfaceIsTheSamePointerFromEveryInterface) {
    for (const QueryCase& c : queryCases()) {
        SCOPED_TRACE(c.name);
        const Reference<XInterface> object = c.make();
        XInterface* const identity = object.get();
        EXPECT_EQ(Reference<XInterface>(object.get(), Query).get(), identity);
        for (const std::string& name : c.answers) {
            SCOPED_TRACE(name);
            const Any answer = object->queryInterface(typeOfName(name.c_str()));
            // The interface's own subobject, as stored in the Any.
            XInterface* const subobject = answer.heldInterface();
            // The pointer is borrowed from answer, which has to stay alive as long as the pointer
            // is used.
            ASSERT_NE(subobject, nullptr);
            const Any back = subobject->queryInterface(XInterface::staticType());
            Reference<XInterface> again;
            ASSERT_TRUE(back >>= again);
            // Compares the addresses directly. sameObject would hide a difference here if it did
            // its own query on both sides.
            EXPECT_EQ(again.get(), identity);
            EXPECT_TRUE(sameObject(subobject, identity));
        }
    }
}

// Calls methods through queried references. An answer that carried the pointer of the wrong base
// would reach another method or none, and the counters would show it.
TEST(QueryInterface, AnsweredReferencesCallTheRightInterface) {
    Combined* raw = new Combined;
    Reference<XServiceInfo> info(raw);
    Reference<XInitialization> init(info, Query);
    Reference<XCancellable> cancel(info, Query);
    ASSERT_TRUE(init.is());
    ASSERT_TRUE(cancel.is());
    init->initialize({});
    cancel->cancel();
    EXPECT_EQ(raw->initialized, 1);
    EXPECT_EQ(raw->cancelled, 1);
    // Queries from an interface added by ImplHelper back to one of the weak base, so the way
    // across works in both directions.
    Reference<XServiceInfo> info2(cancel, Query);
    EXPECT_TRUE(info2->getImplementationName().equalsAscii("ovra.test.Combined"));
    // The four references info, init, cancel and info2 share one count, although they point to
    // different bases. The temporary answers of the queries have given theirs back.
    EXPECT_EQ(raw->refCount.load(), 4);
}

// Two references to one object through different interfaces are the same object, while two objects
// of one class are not. Null equals only null, on either side.
TEST(QueryInterface, SameObjectComparesIdentity) {
    Reference<XServiceInfo> one(new TwoInterfaces);
    Reference<XServiceInfo> other(new TwoInterfaces);
    Reference<XCancellable> oneCancel(one, Query);
    EXPECT_TRUE(sameObject(one.get(), oneCancel.get()));
    EXPECT_FALSE(sameObject(one.get(), other.get()));
    EXPECT_FALSE(sameObject(one.get(), nullptr));
    EXPECT_FALSE(sameObject(nullptr, one.get()));
    EXPECT_TRUE(sameObject(nullptr, nullptr));
}

TEST(TypeProvider, GetTypesListsTheInterfaces) {
    for (const QueryCase& c : queryCases()) {
        SCOPED_TRACE(c.name);
        const Reference<XInterface> object = c.make();
        Reference<XTypeProvider> provider(object, Query);
        ASSERT_TRUE(provider.is());
        const Sequence<Type> types = provider->getTypes();
        // The expected names within a case are all different, so equal sizes together with finding
        // each name rule out extra and repeated types. The order is left open.
        ASSERT_EQ(types.size(), c.typesListed.size());
        for (const std::string& name : c.typesListed)
            EXPECT_NE(std::find(types.begin(), types.end(), typeOfName(name.c_str())), types.end()) << name;
        // Every listed type is answered.
        for (const Type& t : types) EXPECT_TRUE(object->queryInterface(t).hasValue()) << t.name().toAsciiLossy();
    }
}

// The first two objects share a class and the third has another, so the id must depend on the
// class and not on the object.
TEST(TypeProvider, ImplementationIdIsPerClass) {
    Reference<XTypeProvider> a(Reference<XServiceInfo>(new TwoInterfaces), Query);
    Reference<XTypeProvider> b(Reference<XServiceInfo>(new TwoInterfaces), Query);
    Reference<XTypeProvider> c(Reference<XServiceInfo>(new Service), Query);
    // The id is a sequence of 16 bytes. Checking the size first also keeps two empty ids from
    // passing as equal below.
    EXPECT_EQ(a->getImplementationId().size(), 16u);
    EXPECT_EQ(a->getImplementationId(), b->getImplementationId());
    EXPECT_NE(a->getImplementationId(), c->getImplementationId());
}

} // namespace
