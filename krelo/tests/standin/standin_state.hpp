// The stand-in's shared state and the helpers its objects use for every call.
#pragma once

#include "standin_control.hpp"

#include <cppconn/sqlstring.h>

#include <cstdint>
#include <istream>
#include <list>
#include <string>
#include <vector>

namespace krelo::standin::detail {

// One call of a stand-in method: logged when made; throws when a failure is
// scripted for the method.
class Entry {
public:
    Entry(std::string method, std::vector<std::string> arguments);

    const std::string& method() const noexcept { return method_; }
    const std::vector<std::string>& arguments() const noexcept { return arguments_; }

    // The scripted answer of the call, or `fallback`.
    template <typename T>
    T answer(T fallback) const;

private:
    std::optional<std::string> scripted() const;

    std::string method_;
    std::vector<std::string> arguments_;
};

bool parseBool(const std::string& text);
long double parseNumber(const std::string& text);

template <typename T>
T Entry::answer(T fallback) const {
    const std::optional<std::string> text = scripted();
    if (!text) return fallback;
    if constexpr (std::is_same_v<T, bool>) {
        return parseBool(*text);
    } else if constexpr (std::is_arithmetic_v<T>) {
        return static_cast<T>(parseNumber(*text));
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(static_cast<long long>(parseNumber(*text)));
    } else {
        return T(*text);
    }
}

std::optional<ResultData> resultForSql(const std::string& sql);
std::optional<ResultData> resultForMethod(const std::string& method);
int updateCountFor(const std::string& sql);
std::vector<Warning> warningsFor(const std::string& className);
void serverVersion(int& major, int& minor, int& patch);

// Counts live objects and logs "<Class>::~<Class>" when one goes.
void objectCreated(const std::string& className);
void objectDestroyed(const std::string& className);

// Argument texts.
inline std::string text(const sql::SQLString& value) { return value.asStdString(); }
inline std::string text(const std::string& value) { return value; }
inline std::string text(bool value) { return value ? "true" : "false"; }
std::string text(double value);
std::string text(long double value);
std::string text(std::istream* stream);
std::string text(const std::list<sql::SQLString>& values);
std::string text(const std::list<int>& values);
inline std::string text(const void* pointer) { return pointer ? "pointer" : "null"; }
template <typename T, typename = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
std::string text(T value) {
    if constexpr (std::is_enum_v<T>)
        return std::to_string(static_cast<long long>(value));
    else
        return std::to_string(value);
}

} // namespace krelo::standin::detail
