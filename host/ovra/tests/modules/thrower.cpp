// Throws runtime exceptions, packs values into Any and registers types, all
// from inside a module with hidden visibility.

#include "moduleapi.hpp"

#include <tolq/types.hpp>

using namespace ovra;
using ovra_test::ModuleProbe;

// Throws, packs or looks up one fixed value per call, so that the code that loaded this library
// can test what arrives on its side. The first two functions throw without being asked which; the
// others pick by number, and the last two write their result through a pointer to an object that
// the caller has already constructed. A number without a case does nothing.
OVRA_TEST_EXPORT void ovra_test_throw_disposed() { throw DisposedException(u"disposed in the module", nullptr); }

OVRA_TEST_EXPORT void ovra_test_throw_illegal_argument() {
    throw IllegalArgumentException(u"illegal in the module", nullptr, 3);
}

// The remaining exception classes, as a component throws them.
OVRA_TEST_EXPORT void ovra_test_throw_kind(int which) {
    switch (which) {
    case ovra_test::ThrowSqlException:
        // Two levels deep: the error 1062 carries the warning 1265 in its Any, whose own chain
        // ends in an empty Any.
        throw tolq::SQLException(u"Duplicate entry", nullptr, u"23000", 1062,
                                 Any(tolq::SQLWarning(u"Data truncated", nullptr, u"01004", 1265, Any())));
    case ovra_test::ThrowSqlWarning: throw tolq::SQLWarning(u"Note", nullptr, u"01000", 1003, Any());
    case ovra_test::ThrowUnknownProperty: throw UnknownPropertyException(u"Colour", nullptr);
    case ovra_test::ThrowPropertyVeto: throw PropertyVetoException(u"Version", nullptr);
    case ovra_test::ThrowWrappedTarget:
        throw WrappedTargetException(u"wrapped", nullptr, Any(DisposedException(u"inner", nullptr)));
    }
}

OVRA_TEST_EXPORT void ovra_test_make_any(Any* out, int which) {
    switch (which) {
    case 0: *out = Any(DisposedException(u"in an Any", nullptr)); break;
    case 1: *out = Any(ModuleProbe{42}); break;
    case 2: *out = Any(Sequence<ModuleProbe>{ModuleProbe{1}, ModuleProbe{2}}); break;
    }
}

OVRA_TEST_EXPORT void ovra_test_type(Type* out, int which) {
    switch (which) {
    case ovra_test::ProbeType: *out = typeOf<ModuleProbe>(); break;
    case ovra_test::ProbeSequenceType: *out = typeOf<Sequence<ModuleProbe>>(); break;
    case ovra_test::DisposedType: *out = DisposedException::staticType(); break;
    // Asked for by name alone, without a C++ struct behind it here.
    case ovra_test::ModuleOnlyType: *out = Type::get(TypeClass::Struct, ovra_test::moduleOnlyTypeName); break;
    }
}
