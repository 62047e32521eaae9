// Any: the extraction table over every content kind and target kind, the
// widening of integers, exceptions by base, interfaces by queryInterface.

#include "testobjects.hpp"

#include <ovra/any.hpp>
#include <ovra/lang.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <variant>

namespace {

using namespace ovra;
using ovra_test::Tracked;

// Supplies a live XInitialization reference, used as a target that a failed extraction must leave
// alone.
class Initializable : public WeakImplHelper<XInitialization> {
public:
    void initialize(const Sequence<Any>&) override {}
};

// The order is load-bearing: the values index numbers, kindNames and both dimensions of
// extractionTable. Kinds below KString are the numeric ones, and content() and probeNumber() rely
// on that split. A new target kind must go before KEmpty and needs an entry in each of those
// places.
enum Kind {
    KBool, KInt8, KInt16, KUInt16, KInt32, KUInt32, KInt64, KUInt64, KFloat, KDouble,
    KString, KType, KEvent, KPropertyValue, KNamedValue, KSeqInt, KSeqString,
    KRuntime, KDisposed, KInterface,
    KEmpty, // content only
    KindCount
};
// KEmpty follows the last kind that can be a target, so its value, 20, is also the number of table
// columns.
constexpr int TargetCount = KEmpty;

// Used in the trace message that tells which content and target pair failed.
const char* const kindNames[KindCount] = {
    "boolean", "int8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "float", "double",
    "string", "Type", "EventObject", "PropertyValue", "NamedValue", "[]int32", "[]string",
    "RuntimeException", "DisposedException", "XInterface", "empty"};

using Number = std::variant<bool, std::int8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t, std::int64_t,
                            std::uint64_t, float, double>;

// Sample values chosen so that sign and zero extension show.
const Number numbers[] = {true,
                          std::int8_t(-5),
                          std::int16_t(-300),
                          std::uint16_t(65534),
                          std::int32_t(-70000),
                          std::uint32_t(0xFFFFFFFFu),
                          std::int64_t(-(std::int64_t(1) << 40)),
                          std::uint64_t(0xFFFFFFFFFFFFFFFFull),
                          1.5f,
                          2.25};

// Holds the original values next to the Anys made from them, so that probe() can compare what came
// out with what went in.
struct Samples {
    // Declared before object because members are destroyed in reverse order: the counter has to
    // exist still when the Tracked object goes away.
    std::atomic<int> destroyed{0};
    Reference<XServiceInfo> object{new Tracked(destroyed)};
    String text{u"Zeile"};
    Type type = typeOf<double>();
    // Built from object, so it must stay declared after it.
    EventObject event{Reference<XInterface>(object, Query)};
    PropertyValue propertyValue{u"Port", 7, Any(std::int32_t(3306)), 1};
    NamedValue namedValue{u"User", Any(String(u"root"))};
    Sequence<std::int32_t> ints{1, 2, 3};
    Sequence<String> strings{u"a", u"b"};
    RuntimeException runtime{u"runtime", nullptr};
    DisposedException disposed{u"disposed", nullptr};

    Any content(int kind) const {
        // The visitor receives the alternative in its own type, so the Any is made from an int8 or
        // a uint16, say, and not from a common number type.
        if (kind < KString) return std::visit([](auto v) { return Any(v); }, numbers[kind]);
        switch (kind) {
        case KString: return Any(text);
        case KType: return Any(type);
        case KEvent: return Any(event);
        case KPropertyValue: return Any(propertyValue);
        case KNamedValue: return Any(namedValue);
        case KSeqInt: return Any(ints);
        case KSeqString: return Any(strings);
        case KRuntime: return Any(runtime);
        case KDisposed: return Any(disposed);
        case KInterface: return Any(object);
        // KEmpty ends here and gives an Any without a value.
        default: return Any();
        }
    }
};

// What a probe found: whether extraction reported success, whether the target
// then held the right value (the content on success, the untouched sentinel on
// failure), and whether has<T>() said the same as the extraction.
struct Outcome {
    bool extracted;
    bool targetRight;
    bool hasAgrees;
};

template <typename T>
Outcome probeNumber(const Any& any, int content) {
    // 99 fits each numeric target, int8 included, and is exact in float and double, so an
    // untouched target can be recognised.
    T target = static_cast<T>(99);
    const bool ok = any >>= target;
    // has<T>() must give the same answer as the extraction, in failure as well as in success.
    const bool hasAgrees = any.has<T>() == ok;
    if (!ok) return {false, target == static_cast<T>(99), hasAgrees};
    // A non-numeric content has no expected number, so a success here is reported as a wrong
    // value. The check also keeps the index into numbers within its ten entries.
    if (content >= KString) return {true, false, hasAgrees};
    // The language's own conversion serves as the reference. For example, int16 -300 read as
    // uint16 should give 65236, and int32 -70000 read as uint32 should give 4294897296.
    const T expected = std::visit([](auto v) { return static_cast<T>(v); }, numbers[content]);
    return {true, target == expected, hasAgrees};
}

// The comparison is passed in because the structs and exceptions are compared by selected members.
// It serves for both outcomes: against the expected value on success, against the sentinel on
// failure.
template <typename T, typename Same>
Outcome probeValue(const Any& any, T sentinel, const T& expected, Same same) {
    T target = sentinel;
    const bool ok = any >>= target;
    return {ok, ok ? same(target, expected) : same(target, sentinel), any.has<T>() == ok};
}

Outcome probe(const Samples& s, const Any& any, int content, int target) {
    auto eq = [](const auto& a, const auto& b) { return a == b; };
    switch (target) {
    // Handled apart from probeNumber() because 99 converts to true, which is also the sample
    // value; starting from false lets a change show.
    case KBool: {
        bool b = false;
        const bool ok = any >>= b;
        return {ok, ok ? b == true : b == false, any.has<bool>() == ok};
    }
    case KInt8: return probeNumber<std::int8_t>(any, content);
    case KInt16: return probeNumber<std::int16_t>(any, content);
    case KUInt16: return probeNumber<std::uint16_t>(any, content);
    case KInt32: return probeNumber<std::int32_t>(any, content);
    case KUInt32: return probeNumber<std::uint32_t>(any, content);
    case KInt64: return probeNumber<std::int64_t>(any, content);
    case KUInt64: return probeNumber<std::uint64_t>(any, content);
    case KFloat: return probeNumber<float>(any, content);
    case KDouble: return probeNumber<double>(any, content);
    case KString: return probeValue(any, String(u"sentinel"), s.text, eq);
    case KType: return probeValue(any, typeOf<bool>(), s.type, eq);
    case KEvent:
        // Comparing Source is enough to tell the two apart: the sample's refers to a live object,
        // the default-constructed sentinel's does not.
        return probeValue(any, EventObject{}, s.event,
                          [](const EventObject& a, const EventObject& b) { return a.Source == b.Source; });
    case KPropertyValue:
        return probeValue(any, PropertyValue{u"sentinel", -1, Any(), 0}, s.propertyValue,
                          [](const PropertyValue& a, const PropertyValue& b) {
                              // Value is itself an Any, so this also goes through Any's
                              // operator==, where int32 3306 matches by type and then by number.
                              return a.Name == b.Name && a.Handle == b.Handle && a.Value == b.Value && a.State == b.State;
                          });
    case KNamedValue:
        return probeValue(any, NamedValue{u"sentinel", Any()}, s.namedValue,
                          [](const NamedValue& a, const NamedValue& b) { return a.Name == b.Name && a.Value == b.Value; });
    case KSeqInt: return probeValue(any, Sequence<std::int32_t>{9}, s.ints, eq);
    case KSeqString: return probeValue(any, Sequence<String>{u"sentinel"}, s.strings, eq);
    case KRuntime: {
        // A DisposedException also extracts as a RuntimeException and brings its own message
        // along, so the expected text depends on the content: "disposed" for KDisposed, otherwise
        // "runtime".
        const String& expected = content == KDisposed ? s.disposed.Message : s.runtime.Message;
        return probeValue(any, RuntimeException(u"sentinel", nullptr), RuntimeException(expected, nullptr),
                          [](const RuntimeException& a, const RuntimeException& b) { return a.Message == b.Message; });
    }
    case KDisposed:
        return probeValue(any, DisposedException(u"sentinel", nullptr), s.disposed,
                          [](const DisposedException& a, const DisposedException& b) { return a.Message == b.Message; });
    case KInterface: {
        // Declared before the references so that it outlives the sentinel object that counts into
        // it.
        std::atomic<int> otherDestroyed{0};
        // The sentinel is a second live object, so a failed extraction that cleared or replaced
        // the target would be noticed.
        Reference<XInterface> sentinel(Reference<XServiceInfo>(new Tracked(otherDestroyed)), Query);
        Reference<XInterface> expected(s.object, Query);
        return probeValue(any, sentinel, expected, [](const Reference<XInterface>& a, const Reference<XInterface>& b) {
            return a.get() == b.get();
        });
    }
    }
    // Reached for a target without a case above; the false hasAgrees makes the calling test fail
    // instead of passing silently.
    return {false, false, false};
}

// One row per content kind, one column per target kind, 'x' where it extracts.
// Columns in Kind order: b boolean, 8 int8, s int16, S uint16, l int32,
// L uint32, h int64, H uint64, f float, d double, $ string, T Type,
// E EventObject, P PropertyValue, N NamedValue, i []int32, z []string,
// R RuntimeException, D DisposedException, X XInterface.
//                      "b8sSlLhHfd$TEPNizRDX"
const char* const extractionTable[KindCount] = {
    /* boolean       */ "x...................",
    /* int8          */ ".xxxxxxxxx..........",
    /* int16         */ "..xxxxxxxx..........",
    /* uint16        */ "..xxxxxxxx..........",
    /* int32         */ "....xxxx.x..........",
    /* uint32        */ "....xxxx.x..........",
    /* int64         */ "......xx............",
    /* uint64        */ "......xx............",
    /* float         */ "........xx..........",
    /* double        */ ".........x..........",
    /* string        */ "..........x.........",
    /* Type          */ "...........x........",
    /* EventObject   */ "............x.......",
    /* PropertyValue */ ".............x......",
    /* NamedValue    */ "..............x.....",
    /* []int32       */ "...............x....",
    /* []string      */ "................x...",
    /* Runtime       */ ".................x..",
    /* Disposed      */ ".................xx.",
    /* XInterface    */ "...................x",
    /* empty         */ "....................",
};

// Checks 21 contents against 20 targets, 420 pairs in all. Pairs that must not extract count as
// much as those that must, since they show that nothing is converted by accident and that a
// refused target keeps its value.
TEST(AnyExtraction, FollowsTheWideningTableForEveryContentAndTarget) {
    Samples samples;
    for (int content = 0; content < KindCount; ++content) {
        // This has to be a fatal check, because a row that is too short would be read past its end
        // below.
        ASSERT_EQ(std::strlen(extractionTable[content]), static_cast<std::size_t>(TargetCount));
        // One Any serves the whole row; probe() takes it as const, so the columns share the same
        // content.
        const Any any = samples.content(content);
        for (int target = 0; target < TargetCount; ++target) {
            // Puts a text such as "int8 as int16" on each failure of this round, since the line
            // number alone would not tell the pairs apart.
            SCOPED_TRACE(std::string(kindNames[content]) + " as " + kindNames[target]);
            const bool expected = extractionTable[content][target] == 'x';
            const Outcome outcome = probe(samples, any, content, target);
            EXPECT_EQ(outcome.extracted, expected);
            // Checked on refusal too, where it means that the sentinel survived.
            EXPECT_TRUE(outcome.targetRight) << (outcome.extracted ? "wrong value" : "target was changed");
            EXPECT_TRUE(outcome.hasAgrees);
        }
    }
}

// The integer widenings whose sign or zero extension matters, as literal results.
TEST(AnyExtraction, WidensIntegersWithTheRightExtension) {
    // Each check is a lambda of its own type, so std::function is needed to keep them in one
    // array.
    struct Case {
        const char* name;
        Any content;
        std::function<bool(const Any&)> check;
    };
    // Makes a predicate whose target type is the type of the expected value:
    // as(std::int32_t(0xFFFE)) extracts into an int32 and compares it with 65534. The casts in the
    // table below therefore select the conversion under test.
    auto as = [](auto expected) {
        return [expected](const Any& any) {
            // Starts at zero, which none of the cases expects, so a reported success that wrote
            // nothing fails as well.
            decltype(expected) value{};
            return (any >>= value) && value == expected;
        };
    };
    // Signed sources keep their sign and unsigned ones are filled with zeros: int32 -1 stays -1 as
    // int64, while uint32 0xFFFFFFFF becomes 4294967295. At equal width the bits are
    // reinterpreted, so uint16 0xFFFE, or 65534, reads as 65534 - 65536 = -2 in an int16. The
    // double cases can demand exact equality because a double holds each 32-bit integer exactly.
    const Case cases[] = {
        {"int8 -1 as int16", Any(std::int8_t(-1)), as(std::int16_t(-1))},
        {"int8 -1 as int32", Any(std::int8_t(-1)), as(std::int32_t(-1))},
        {"int16 -300 as int32", Any(std::int16_t(-300)), as(std::int32_t(-300))},
        {"int16 -300 as int64", Any(std::int16_t(-300)), as(std::int64_t(-300))},
        {"uint16 0xFFFE as int32", Any(std::uint16_t(0xFFFE)), as(std::int32_t(0xFFFE))},
        {"uint16 0xFFFE as int64", Any(std::uint16_t(0xFFFE)), as(std::int64_t(0xFFFE))},
        {"uint16 0xFFFE as int16", Any(std::uint16_t(0xFFFE)), as(std::int16_t(-2))},
        {"uint32 max as int32", Any(std::uint32_t(0xFFFFFFFFu)), as(std::int32_t(-1))},
        {"uint32 max as int64", Any(std::uint32_t(0xFFFFFFFFu)), as(std::int64_t(0xFFFFFFFFll))},
        {"uint32 max as uint64", Any(std::uint32_t(0xFFFFFFFFu)), as(std::uint64_t(0xFFFFFFFFull))},
        {"int32 -1 as int64", Any(std::int32_t(-1)), as(std::int64_t(-1))},
        {"int32 -1 as uint32", Any(std::int32_t(-1)), as(std::uint32_t(0xFFFFFFFFu))},
        {"int32 min as double", Any(std::int32_t(INT32_MIN)), as(double(INT32_MIN))},
        {"uint32 max as double", Any(std::uint32_t(0xFFFFFFFFu)), as(4294967295.0)},
        {"int64 min as int64", Any(std::int64_t(INT64_MIN)), as(std::int64_t(INT64_MIN))},
        {"int16 -300 as float", Any(std::int16_t(-300)), as(-300.0f)},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.check(c.content)) << c.name;
}

// An exception may be extracted as its own type or as one further up the base chain, but not as a
// sibling that merely shares a base.
TEST(AnyExtraction, ExceptionExtractsAsItsTypeOrABase) {
    const DisposedException disposed(u"gone", nullptr);
    struct Case {
        const char* name;
        Any any;
    };
    // However the exception was handed to the Any, it keeps its most derived type.
    const RuntimeException& asRuntime = disposed;
    // The reference has a base as its static type but still refers to the DisposedException, so
    // the Any has to find the type from the object itself.
    const Exception& asBase = disposed;
    const Case cases[] = {{"as itself", Any(disposed)}, {"through RuntimeException&", Any(asRuntime)},
                          {"through Exception&", Any(asBase)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.any.getValueType(), DisposedException::staticType());

        DisposedException exact;
        // Fatal, because the message read next would mean nothing if the extraction had failed.
        ASSERT_TRUE(c.any >>= exact);
        EXPECT_TRUE(exact.Message.equalsAscii("gone"));
        RuntimeException runtime;
        EXPECT_TRUE(c.any >>= runtime);
        Exception base;
        EXPECT_TRUE(c.any >>= base);
        EXPECT_TRUE(base.Message.equalsAscii("gone"));

        // The distinctive message and the position 7 would reveal a refused extraction that had
        // already written part of the target.
        IllegalArgumentException sibling(u"untouched", nullptr, 7);
        EXPECT_FALSE(c.any >>= sibling);
        EXPECT_TRUE(sibling.Message.equalsAscii("untouched"));
        EXPECT_EQ(sibling.ArgumentPosition, 7);
        WrappedTargetException unrelated;
        EXPECT_FALSE(c.any >>= unrelated);
    }

    // The derived members survive too.
    const IllegalArgumentException illegal(u"bad", nullptr, 3);
    // ArgumentPosition does not exist in RuntimeException, so a copy made through the static type
    // would slice it off; getting 3 back shows that the whole object was kept.
    const RuntimeException& illegalAsRuntime = illegal;
    IllegalArgumentException back;
    ASSERT_TRUE(Any(illegalAsRuntime) >>= back);
    EXPECT_EQ(back.ArgumentPosition, 3);
}

TEST(AnyExtraction, InterfaceExtractsAsWhateverTheObjectAnswers) {
    std::atomic<int> destroyed{0};
    {
        // The inner scope ends the life of all references taken here before the final count is
        // checked.
        Reference<XServiceInfo> info(new Tracked(destroyed));
        const Any any(info);
        // The value type is that of the reference handed in, not the class of the object behind
        // it.
        EXPECT_EQ(any.getValueType(), XServiceInfo::staticType());

        Reference<XServiceInfo> same;
        ASSERT_TRUE(any >>= same);
        EXPECT_EQ(same.get(), info.get());

        // The content is typed XServiceInfo, yet this succeeds because the object itself is asked
        // and Tracked answers for XCancellable.
        Reference<XCancellable> other;
        ASSERT_TRUE(any >>= other);
        other->cancel();
        // The two pointers have different interface types, so identity is settled by sameObject()
        // and not by comparing them directly.
        EXPECT_TRUE(sameObject(other.get(), info.get()));

        // Tracked does not list XInitialization: no answer, target untouched.
        Reference<XInitialization> init(new Initializable);
        // Remembered so that a refused extraction which cleared or swapped the reference would
        // show.
        XInitialization* const before = init.get();
        EXPECT_FALSE(any >>= init);
        EXPECT_EQ(init.get(), before);
        Reference<XEventListener> listener;
        EXPECT_FALSE(any >>= listener);

        // An XInterface held in an Any is asked the same way.
        const Any asInterface(Reference<XInterface>(info, Query));
        // Going through XInterface loses nothing: the object answers with the same XServiceInfo
        // pointer as before.
        Reference<XServiceInfo> back;
        ASSERT_TRUE(asInterface >>= back);
        EXPECT_EQ(back.get(), info.get());
    }
    // Extraction took no reference it did not give back.
    EXPECT_EQ(destroyed.load(), 1);
}

// Follows the object's count through copying, moving and overwriting; a missed release or a double
// one would shift one of the numbers.
TEST(AnyInterface, EveryCopyHoldsOneReference) {
    std::atomic<int> destroyed{0};
    // This raw pointer is for reading the count and owns nothing, so it may be used just as long
    // as one of the Anys below holds the object.
    Tracked* raw = new Tracked(destroyed);
    {
        Any a{Reference<XServiceInfo>(raw)};
        // The temporary Reference is gone by now, which leaves the one held by a.
        EXPECT_EQ(raw->refCount.load(), 1);
        Any b(a);
        Any c;
        c = b;
        // Held by a, b and c.
        EXPECT_EQ(raw->refCount.load(), 3);
        const Any& alias = c;
        // Self-assignment must neither drop the reference nor add one.
        c = alias;
        EXPECT_EQ(raw->refCount.load(), 3);
        Any d(std::move(c));
        EXPECT_FALSE(c.hasValue()); // NOLINT: moved from, and empty
        // The move handed c's reference to d, so the holders are now a, b and d.
        EXPECT_EQ(raw->refCount.load(), 3);
        b = Any(std::int32_t(1));
        // Overwriting b with a number gave its reference back, leaving a and d.
        EXPECT_EQ(raw->refCount.load(), 2);
        {
            std::vector<Any> many(10, a);
            const Sequence<Any> sequence{a, d};
            // The vector adds ten and the sequence two to the two already there: 2 + 10 + 2 = 14.
            EXPECT_EQ(raw->refCount.load(), 14);
        }
        EXPECT_EQ(raw->refCount.load(), 2);
        d = std::move(a);
        // d gave up its old reference and took over the one from a, which is now empty, so a
        // single holder remains.
        EXPECT_EQ(raw->refCount.load(), 1);
        EXPECT_EQ(destroyed.load(), 0);
    }
    // Leaving the scope released the last reference, and the object was destroyed exactly once.
    EXPECT_EQ(destroyed.load(), 1);

    // A null reference is an interface content that extracts as a null reference.
    const Any none(Reference<XServiceInfo>{});
    EXPECT_EQ(none.getValueType(), XServiceInfo::staticType());
    // Starts out as the sole owner of a second object, so extracting null into it has to release
    // that object.
    Reference<XCancellable> target(Reference<XServiceInfo>(new Tracked(destroyed)), Query);
    EXPECT_TRUE(none >>= target);
    EXPECT_FALSE(target.is());
    // One from the scope above and one for the object that target let go.
    EXPECT_EQ(destroyed.load(), 2);
}

// get<T>() widens like the extraction operator, but where that would return false it throws.
TEST(AnyExtraction, GetThrowsWhenTheContentDoesNotExtract) {
    EXPECT_EQ(Any(std::int16_t(-4)).get<std::int64_t>(), -4);
    // Text is not parsed: "12" is a string and does not extract as a number.
    EXPECT_THROW(Any(String(u"12")).get<std::int32_t>(), RuntimeException);
    EXPECT_THROW(Any().get<bool>(), RuntimeException);
    EXPECT_FALSE(Any().hasValue());
    // False is a value like any other; hasValue() tells whether there is content, not whether it
    // is true.
    EXPECT_TRUE(Any(false).hasValue());
}

} // namespace
