#pragma once

// Replaces the named parameters of statement text (":name") by "?".

#include <ovra/lang.hpp>
#include <tolq/helperservices.hpp>

#include <string_view>

namespace hostservices {

// The service name and its one argument are the host API's (tolq/helperservices.hpp).
using tolq::helper::ACTIVE_CONNECTION_ARGUMENT;
using tolq::helper::PARAMETER_SUBSTITUTION_SERVICE;
inline constexpr char16_t PARAMETER_SUBSTITUTION_IMPLEMENTATION[] =
    u"org.brevon.comp.helper.hostservices.ParameterSubstitution";

// The substitution itself. A named parameter is a colon directly followed by
// an identifier ([A-Za-z_] or any non-ASCII letter, then also digits). Text in
// '...' literals, "..." and `...` identifiers, "-- ", "#" and "/* */" comments
// is copied unchanged, as are "::" and ":=". Every other unit is kept as it is.
OVRA_PUBLIC ovra::String substituteParameterNames(std::u16string_view text);
// The same; text without parameters comes back as the same string, not a copy.
OVRA_PUBLIC ovra::String substituteParameterNames(const ovra::String& text);

// Creates the service. `arguments` is empty or holds one NamedValue
// "ActiveConnection" whose Value is an interface reference or void; anything
// else is an ovra::IllegalArgumentException.
OVRA_PUBLIC ovra::Reference<ovra::XStringSubstitution>
createParameterSubstitution(const ovra::Sequence<ovra::Any>& arguments = {});

} // namespace hostservices
