// Type identities and key functions of the SQL exceptions. Built into libtolq,
// so every component sees the one definition of each.

#include <tolq/types.hpp>

namespace tolq {

const ovra::Type& SQLException::staticType() {
    static const ovra::Type t =
        ovra::Type::get(ovra::TypeClass::Exception, "com.vesk.orlin.tolq.SQLException", &ovra::Exception::staticType());
    return t;
}

SQLException::~SQLException() = default;

const ovra::Type& SQLWarning::staticType() {
    static const ovra::Type t =
        ovra::Type::get(ovra::TypeClass::Exception, "com.vesk.orlin.tolq.SQLWarning", &SQLException::staticType());
    return t;
}

SQLWarning::~SQLWarning() = default;

} // namespace tolq
