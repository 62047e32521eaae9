#pragma once

// Replaces the named parameters of statement text (":name") by "?".

#include <ovra/lang.hpp>

#include <string_view>

namespace hostservices {

inline constexpr char16_t PARAMETER_SUBSTITUTION_SERVICE[] = u"org.brevon.comp.helper.ParameterSubstitution";
inline constexpr char16_t PARAMETER_SUBSTITUTION_IMPLEMENTATION[] =
    u"org.brevon.comp.helper.hostservices.ParameterSubstitution";
// Name of the one argument the service accepts: a NamedValue whose Value holds
// the connection. The service does not keep that reference.
inline constexpr char16_t ACTIVE_CONNECTION_ARGUMENT[] = u"ActiveConnection";

// The substitution itself. A named parameter is a colon directly followed by
// an identifier ([A-Za-z_] or any non-ASCII letter, then also digits). Text in
// '...' literals, "..." and `...` identifiers, "-- ", "#" and "/* */" comments
// is copied unchanged, as are "::" and ":=". Every other unit is kept as it is.
OVRA_PUBLIC ovra::String substituteParameterNames(std::u16string_view text);

// Creates the service. `arguments` is empty or holds one NamedValue
// "ActiveConnection" whose Value is an interface reference or void; anything
// else is an ovra::IllegalArgumentException.
OVRA_PUBLIC ovra::Reference<ovra::XStringSubstitution>
createParameterSubstitution(const ovra::Sequence<ovra::Any>& arguments = {});

} // namespace hostservices
