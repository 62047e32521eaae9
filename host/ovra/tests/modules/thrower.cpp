// Throws runtime exceptions, packs values into Any and registers types, all
// from inside a module with hidden visibility.

#include "moduleapi.hpp"

using namespace ovra;
using ovra_test::ModuleProbe;

OVRA_TEST_EXPORT void ovra_test_throw_disposed() { throw DisposedException(u"disposed in the module", nullptr); }

OVRA_TEST_EXPORT void ovra_test_throw_illegal_argument() {
    throw IllegalArgumentException(u"illegal in the module", nullptr, 3);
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
    case ovra_test::ModuleOnlyType: *out = Type::get(TypeClass::Struct, ovra_test::moduleOnlyTypeName); break;
    }
}
