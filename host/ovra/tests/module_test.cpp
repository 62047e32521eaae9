// Libraries loaded at run time: exception and type identity across the
// boundary, and the module loader.

#include "modules/moduleapi.hpp"

#include <ovra/exceptions.hpp>
#include <ovra/module.hpp>
#include <tolq/types.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ovra;
using ovra_test::ModuleProbe;

// Opens the thrower library at run time, calls its exported functions by name and checks that the
// exceptions, Any values and Types they produce are recognised out here. The tests share one
// handle from thrower(), and symbol() turns a name into a typed function pointer, which has to be
// checked for null before it is called. The two loader tests use an address inside the same
// library as an anchor to find a second library beside it, and then go through the inputs that
// must give null.
const std::string throwerPath = OVRA_TEST_THROWER;

// The static local loads the library on the first call, and later calls hand out the same handle.
// A failed load is kept too, as a null handle, and nothing here closes the library, so pointers
// taken from it stay usable between tests.
ModuleHandle thrower() {
    static const ModuleHandle handle = loadModule(throwerPath);
    return handle;
}

// The cast is unchecked: Function has to be the signature that the export really has, which is why
// the aliases come from the header shared with the modules. A missing name stays null through the
// cast.
template <typename Function>
Function symbol(const char* name) {
    return reinterpret_cast<Function>(getModuleSymbol(thrower(), name));
}

TEST(ModuleExceptions, CaughtByTheirExactTypeAndTheirBases) {
    ASSERT_NE(thrower(), nullptr) << throwerPath;
    const auto throwDisposed = symbol<ovra_test::ThrowFunction>("ovra_test_throw_disposed");
    const auto throwIllegal = symbol<ovra_test::ThrowFunction>("ovra_test_throw_illegal_argument");
    ASSERT_NE(throwDisposed, nullptr);
    ASSERT_NE(throwIllegal, nullptr);

    // If the call returned without throwing, no handler would run and no expectation in them would
    // fail. The flag turns that case into a failure.
    bool caught = false;
    try {
        // Handlers are tried in order, so the unrelated sibling class stands first: if types were
        // matched too loosely, it would take the exception before the right handler could.
        throwDisposed();
    } catch (const IllegalArgumentException&) {
        ADD_FAILURE() << "a DisposedException caught as IllegalArgumentException";
    } catch (const DisposedException& e) {
        caught = true;
        EXPECT_TRUE(e.Message.equalsAscii("disposed in the module"));
        EXPECT_EQ(e.exceptionType(), DisposedException::staticType());
    }
    EXPECT_TRUE(caught);

    caught = false;
    try {
        throwIllegal();
    } catch (const DisposedException&) {
        ADD_FAILURE() << "an IllegalArgumentException caught as DisposedException";
    } catch (const IllegalArgumentException& e) {
        caught = true;
        // The 3 is the last constructor argument in the module, so this shows that the derived
        // class's own field arrives along with the type.
        EXPECT_EQ(e.ArgumentPosition, 3);
    }
    EXPECT_TRUE(caught);

    // Catching by a base needs the class hierarchy to match across the libraries, not just the
    // name of the thrown class.
    EXPECT_THROW(throwDisposed(), RuntimeException);
    EXPECT_THROW(throwIllegal(), RuntimeException);
    EXPECT_THROW(throwDisposed(), Exception);
}

// Whether what `throwIt` throws is caught as E.
template <typename E>
bool caughtAs(const std::function<void()>& throwIt) {
    try {
        throwIt();
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    // Reached when another type was thrown and also when nothing was. The second case can't slip
    // through the table below, because each kind is also expected to be caught as Exception, which
    // takes a real throw.
    return false;
}

TEST(ModuleExceptions, EveryExceptionClassIsCaughtOutsideByExactlyItsTypes) {
    const auto throwKind = symbol<ovra_test::ThrowKindFunction>("ovra_test_throw_kind");
    ASSERT_NE(throwKind, nullptr);
    using Catcher = bool (*)(const std::function<void()>&);
    const std::pair<const char*, Catcher> catchers[] = {
        {"SQLException", &caughtAs<tolq::SQLException>},
        {"SQLWarning", &caughtAs<tolq::SQLWarning>},
        {"UnknownPropertyException", &caughtAs<UnknownPropertyException>},
        {"PropertyVetoException", &caughtAs<PropertyVetoException>},
        {"WrappedTargetException", &caughtAs<WrappedTargetException>},
        {"RuntimeException", &caughtAs<RuntimeException>},
        {"Exception", &caughtAs<Exception>},
    };
    struct Case {
        ovra_test::ThrownKind kind;
        std::vector<std::string> caughtAs;
    };
    // Each row lists the full set of matching handlers, and names left out must not match.
    // ThrowSqlWarning lists SQLException too, as its base, while ThrowSqlException does not list
    // SQLWarning. No row has RuntimeException, so none of these may pass for one.
    const Case cases[] = {
        {ovra_test::ThrowSqlException, {"SQLException", "Exception"}},
        {ovra_test::ThrowSqlWarning, {"SQLException", "SQLWarning", "Exception"}},
        {ovra_test::ThrowUnknownProperty, {"UnknownPropertyException", "Exception"}},
        {ovra_test::ThrowPropertyVeto, {"PropertyVetoException", "Exception"}},
        {ovra_test::ThrowWrappedTarget, {"WrappedTargetException", "Exception"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        for (const auto& [name, catches] : catchers) {
            // The list holds std::string, so the comparison with the char pointer goes by content
            // and not by address.
            const bool expected = std::find(c.caughtAs.begin(), c.caughtAs.end(), name) != c.caughtAs.end();
            // Each pairing throws anew: five kinds against seven catchers make 35 throws.
            EXPECT_EQ(catches([&] { throwKind(c.kind); }), expected) << name;
        }
    }

    // The fields, and the exceptions chained inside an Any, survive the boundary.
    try {
        throwKind(ovra_test::ThrowSqlException);
        ADD_FAILURE() << "nothing thrown";
    } catch (const tolq::SQLException& e) {
        EXPECT_EQ(e.exceptionType(), tolq::SQLException::staticType());
        EXPECT_TRUE(e.SQLState.equalsAscii("23000"));
        EXPECT_EQ(e.ErrorCode, 1062);
        tolq::SQLWarning next;
        // The chained warning was packed into the Any by the module and is unpacked here, so this
        // extraction only works if both sides agree on the type of SQLWarning.
        ASSERT_TRUE(e.NextException >>= next);
        EXPECT_TRUE(next.SQLState.equalsAscii("01004"));
        EXPECT_EQ(next.ErrorCode, 1265);
    }
    try {
        throwKind(ovra_test::ThrowWrappedTarget);
        ADD_FAILURE() << "nothing thrown";
    } catch (const WrappedTargetException& e) {
        DisposedException inner;
        ASSERT_TRUE(e.TargetException >>= inner);
        EXPECT_TRUE(inner.Message.equalsAscii("inner"));
    }
}

TEST(ModuleExceptions, AnyMadeInsideExtractsOutside) {
    const auto makeAny = symbol<ovra_test::MakeAnyFunction>("ovra_test_make_any");
    ASSERT_NE(makeAny, nullptr);

    Any exception;
    makeAny(&exception, 0);
    EXPECT_EQ(exception.getValueType(), DisposedException::staticType());
    DisposedException disposed;
    ASSERT_TRUE(exception >>= disposed);
    EXPECT_TRUE(disposed.Message.equalsAscii("in an Any"));
    RuntimeException runtime;
    // Extraction also works into a base of the stored type. The sibling IllegalArgumentException
    // below has to be refused, or the check would accept any exception.
    EXPECT_TRUE(exception >>= runtime);
    IllegalArgumentException illegal;
    EXPECT_FALSE(exception >>= illegal);

    Any probe;
    makeAny(&probe, 1);
    ModuleProbe value;
    ASSERT_TRUE(probe >>= value);
    EXPECT_EQ(value.Value, 42);

    Any probes;
    makeAny(&probes, 2);
    Sequence<ModuleProbe> values;
    ASSERT_TRUE(probes >>= values);
    ASSERT_EQ(values.size(), 2u);
    // The module packs {1, 2}, so index 1 holds 2; a sequence of default elements would give 0.
    EXPECT_EQ(values[1].Value, 2);
}

TEST(ModuleTypes, TypesFromInsideEqualTheSameTypesOutside) {
    const auto typeFrom = symbol<ovra_test::TypeFunction>("ovra_test_type");
    ASSERT_NE(typeFrom, nullptr);
    Type inside[ovra_test::ModuleTypeCount];
    // ModuleTypeCount comes last in the enum, so the loop fills slots 0 to 3. It has to finish
    // before the Type::get call below, which relies on the module having asked for that name
    // first.
    for (int i = 0; i < ovra_test::ModuleTypeCount; ++i) typeFrom(&inside[i], i);

    // Registered first inside the module, asked for by name outside.
    EXPECT_EQ(inside[ovra_test::ModuleOnlyType], Type::get(TypeClass::Struct, ovra_test::moduleOnlyTypeName));
    EXPECT_EQ(inside[ovra_test::ModuleOnlyType].typeClass(), TypeClass::Struct);
    EXPECT_EQ(inside[ovra_test::ProbeType], typeOf<ModuleProbe>());
    EXPECT_EQ(inside[ovra_test::ProbeSequenceType], typeOf<Sequence<ModuleProbe>>());
    EXPECT_EQ(inside[ovra_test::ProbeSequenceType].element(), typeOf<ModuleProbe>());
    EXPECT_EQ(inside[ovra_test::DisposedType], DisposedException::staticType());
    EXPECT_TRUE(inside[ovra_test::DisposedType].isAssignableTo(RuntimeException::staticType()));
    // Guards against an equality that holds for any two types, which would let the checks above
    // pass.
    EXPECT_NE(inside[ovra_test::ProbeType], inside[ovra_test::ModuleOnlyType]);
}

TEST(ModuleLoader, LoadsRelativeToTheLibraryOfTheAnchor) {
    ASSERT_NE(thrower(), nullptr);
    const void* anchor = getModuleSymbol(thrower(), "ovra_test_throw_disposed");
    ASSERT_NE(anchor, nullptr);
    // Keeps the slash at the end: "/a/b/c.so" gives "/a/b/". Without a slash, rfind gives npos,
    // adding 1 wraps to 0, and the directory is empty.
    const std::string directory = throwerPath.substr(0, throwerPath.rfind('/') + 1);
    EXPECT_EQ(moduleDirectoryOf(anchor), directory);

    const ModuleHandle beside = loadModuleRelative(anchor, OVRA_TEST_BESIDE_NAME);
    ASSERT_NE(beside, nullptr);
    // Cast by hand because symbol() looks only in the thrower library.
    const auto id = reinterpret_cast<int (*)()>(getModuleSymbol(beside, "ovra_test_beside_id"));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id(), 4711);
    EXPECT_EQ(getModuleSymbol(beside, "ovra_test_no_such_symbol"), nullptr);
}

TEST(ModuleLoader, RefusesPathsAndReportsMissingFilesAsEmpty) {
    const void* anchor = getModuleSymbol(thrower(), "ovra_test_throw_disposed");
    ASSERT_NE(anchor, nullptr);
    const std::string besideName = OVRA_TEST_BESIDE_NAME;
    // The first entry would lead to the very file that the bare name loads, so it is the path form
    // itself that has to be refused, whether or not the target exists.
    const std::string refused[] = {
        "./" + besideName,
        "../modules/" + besideName,
        "/" + besideName,
        throwerPath, // absolute
        "no_such_module.so",
        "",
        // In the system's search path, but not in the anchor's directory.
        "libc.so.6",
    };
    for (const std::string& name : refused) EXPECT_EQ(loadModuleRelative(anchor, name), nullptr) << name;
    EXPECT_EQ(loadModuleRelative(nullptr, besideName), nullptr);

    EXPECT_EQ(loadModule(""), nullptr);
    EXPECT_EQ(loadModule(throwerPath + ".missing"), nullptr);
    // A null handle, a null name and an unknown name all answer null, so callers need just one
    // check on the result.
    EXPECT_EQ(getModuleSymbol(nullptr, "ovra_test_throw_disposed"), nullptr);
    EXPECT_EQ(getModuleSymbol(thrower(), nullptr), nullptr);
    EXPECT_EQ(getModuleSymbol(thrower(), "ovra_test_no_such_symbol"), nullptr);
    EXPECT_EQ(moduleDirectoryOf(nullptr), "");
}

} // namespace
