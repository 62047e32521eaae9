/*
 * Gives the exception classes their runtime type descriptors and their out-of-line destructors.
 * Each descriptor is created on the first staticType() call, which asks the base class for its own
 * first, so a base is described before what derives from it.
 */
#include <ovra/exceptions.hpp>

namespace ovra {

// Module must be a string literal, since it is joined to its neighbours: "lang" with
// RuntimeException gives "com.vesk.orlin.lang.RuntimeException".
#define OVRA_DEFINE_EXCEPTION(Module, Name, Base)                                                             \
    const Type& Name::staticType() {                                                                         \
        static const Type type = Type::get(TypeClass::Exception, "com.vesk.orlin." Module "." #Name,          \
                                           &Base::staticType());                                              \
        return type;                                                                                         \
    }                                                                                                        \
    Name::~Name() = default;

Exception::~Exception() = default;

// Copies through the static type Exception, so this body keeps only the Exception part of a
// derived object.
std::shared_ptr<const Exception> Exception::clone() const { return std::make_shared<const Exception>(*this); }

const Type& Exception::staticType() {
    static const Type type = Type::get(TypeClass::Exception, "com.vesk.orlin.lang.Exception");
    return type;
}

OVRA_DEFINE_EXCEPTION("lang", RuntimeException, Exception)
OVRA_DEFINE_EXCEPTION("lang", DisposedException, RuntimeException)
OVRA_DEFINE_EXCEPTION("lang", IllegalArgumentException, RuntimeException)
OVRA_DEFINE_EXCEPTION("beans", UnknownPropertyException, Exception)
OVRA_DEFINE_EXCEPTION("beans", PropertyVetoException, Exception)
OVRA_DEFINE_EXCEPTION("lang", WrappedTargetException, Exception)

} // namespace ovra
