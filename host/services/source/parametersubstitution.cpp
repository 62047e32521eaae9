#include <services/parametersubstitution.hpp>

#include <ovra/implbase.hpp>

#include <optional>
#include <string>

namespace hostservices {

using ovra::Any;
using ovra::Reference;
using ovra::Sequence;
using ovra::String;

namespace {

// MySQL lets every unit from U+0080 on into an unquoted identifier; the
// C1 controls and the Unicode blanks end a name here all the same.
bool isNonAsciiBlank(char16_t c) {
    return c <= 0x9F || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool isNameStart(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    return !isNonAsciiBlank(c);
}

bool isNamePart(char16_t c) { return isNameStart(c) || (c >= u'0' && c <= u'9'); }

// The blank MySQL wants after "--" before it takes the rest of the line as a comment.
bool isCommentBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// End (one past the closing quote) of the quoted run opening at `start`. A
// doubled quote stays inside; so does an escaped unit where backslashes escape.
// Unterminated: the end of the text.
std::size_t endOfQuoted(std::u16string_view text, std::size_t start, bool backslashEscapes) {
    const char16_t quote = text[start];
    std::size_t i = start + 1;
    while (i < text.size()) {
        if (backslashEscapes && text[i] == u'\\') {
            i += 2;
            continue;
        }
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return text.size();
}

// A line comment runs up to its newline, which is left to the caller.
std::size_t endOfLine(std::u16string_view text, std::size_t start) {
    std::size_t newline = text.find(u'\n', start);
    return newline == std::u16string_view::npos ? text.size() : newline;
}

std::size_t endOfBlockComment(std::u16string_view text, std::size_t start) {
    std::size_t close = text.find(u"*/", start + 2);
    return close == std::u16string_view::npos ? text.size() : close + 2;
}

class ParameterSubstitution : public ovra::WeakImplHelper<ovra::XStringSubstitution, ovra::XServiceInfo> {
public:
    String substituteVariables(const String& text, bool) override { return substituteParameterNames(text); }
    // Names are not remembered, so there is nothing to put back.
    String reSubstituteVariables(const String& text) override { return text; }
    String getSubstituteVariableValue(const String&) override { return String(); }

    String getImplementationName() override { return String(PARAMETER_SUBSTITUTION_IMPLEMENTATION); }
    bool supportsService(const String& name) override { return name.view() == PARAMETER_SUBSTITUTION_SERVICE; }
    Sequence<String> getSupportedServiceNames() override { return {String(PARAMETER_SUBSTITUTION_SERVICE)}; }
};

[[noreturn]] void badArgument(const char* why, std::int16_t position) {
    throw ovra::IllegalArgumentException(String::fromAscii(std::string("ParameterSubstitution: ") + why), nullptr,
                                         position);
}

// The connection is not needed to substitute, and keeping it would tie the
// connection (which holds this service) in a cycle: it is checked, not kept.
void checkArguments(const Sequence<Any>& arguments) {
    if (arguments.size() > 1) badArgument("expected at most one argument, an \"ActiveConnection\" NamedValue", 1);
    if (arguments.empty()) return;
    ovra::NamedValue named;
    if (!(arguments[0] >>= named)) badArgument("the argument is not a NamedValue", 0);
    if (named.Name.view() != ACTIVE_CONNECTION_ARGUMENT)
        badArgument("the argument is not named \"ActiveConnection\"", 0);
    if (named.Value.hasValue() && named.Value.getValueType().typeClass() != ovra::TypeClass::Interface)
        badArgument("\"ActiveConnection\" does not hold an interface reference", 0);
}

} // namespace

namespace {

// Walks the text and calls parameter(start, end) for each named parameter,
// in order; everything between them stays as it is.
template <typename Parameter>
void forEachParameter(std::u16string_view text, Parameter&& parameter) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char16_t c = text[i];
        const char16_t next = i + 1 < n ? text[i + 1] : u'\0';
        if (c == u'\'') {
            i = endOfQuoted(text, i, true);
        } else if (c == u'"' || c == u'`') {
            i = endOfQuoted(text, i, false);
        } else if (c == u'#') {
            i = endOfLine(text, i);
        } else if (c == u'-' && next == u'-' && (i + 2 == n || isCommentBlank(text[i + 2]))) {
            i = endOfLine(text, i);
        } else if (c == u'/' && next == u'*') {
            i = endOfBlockComment(text, i);
        } else if (c == u':') {
            // A run of colons ("::", ":::") is a cast or the like, never a parameter.
            std::size_t run = i;
            while (run < n && text[run] == u':') ++run;
            if (run - i == 1 && run < n && isNameStart(text[run])) {
                std::size_t end = run + 1;
                while (end < n && isNamePart(text[end])) ++end;
                parameter(i, end);
                i = end;
            } else {
                i = run;
            }
        } else {
            ++i;
        }
    }
}

// The text with its parameters replaced, or nothing when it has none.
std::optional<std::u16string> substituted(std::u16string_view text) {
    std::optional<std::u16string> out;
    std::size_t copied = 0;
    forEachParameter(text, [&](std::size_t start, std::size_t end) {
        if (!out) out.emplace().reserve(text.size());
        out->append(text.substr(copied, start - copied)).push_back(u'?');
        copied = end;
    });
    if (out) out->append(text.substr(copied));
    return out;
}

} // namespace

String substituteParameterNames(std::u16string_view text) {
    std::optional<std::u16string> out = substituted(text);
    return out ? String(*out) : String(text);
}

String substituteParameterNames(const String& text) {
    // Text without parameters is handed back as it is: a statement of 100 MB
    // is not copied twice more on its way.
    std::optional<std::u16string> out = substituted(text.view());
    return out ? String(*out) : text;
}

Reference<ovra::XStringSubstitution> createParameterSubstitution(const Sequence<Any>& arguments) {
    checkArguments(arguments);
    return Reference<ovra::XStringSubstitution>(new ParameterSubstitution);
}

} // namespace hostservices
