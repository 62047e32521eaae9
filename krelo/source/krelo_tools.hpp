#pragma once

// The border between the host API and Connector/C++: raising host SQL
// exceptions, the error boundary, text and type-code conversions.

#include <ovra/lang.hpp>
#include <ovra/textencoding.hpp>
#include <tolq/types.hpp>

#include <cppconn/exception.h>
#include <cppconn/sqlstring.h>

#include <string>

namespace connectivity::krelo {

[[noreturn]] void raiseFeatureNotImplemented(const char* featureName, const ovra::Reference<ovra::XInterface>& context,
                                             const ovra::Any& next = ovra::Any());
[[noreturn]] void raiseInvalidArguments(const char* featureName, const ovra::Reference<ovra::XInterface>& context,
                                        const ovra::Any& next = ovra::Any());
// Never reports success: an error without SQLSTATE, or with "00000", gets
// "HY000", and one without text a message naming `operationName`.
[[noreturn]] void raiseFromClientError(const char* operationName, const sql::SQLException& error,
                                       const ovra::Reference<ovra::XInterface>& context, ovra::TextEncoding encoding);
// An SQLException of the driver's own with an empty SQLSTATE (index errors and the like).
[[noreturn]] void raiseDriverError(const ovra::String& message, const ovra::Reference<ovra::XInterface>& context,
                                   std::int32_t errorCode);

// Throws DisposedException (empty message, no context) when the flag is set.
inline void ensureNotDisposed(bool disposed) {
    if (disposed) [[unlikely]]
        throw ovra::DisposedException();
}

inline ovra::String toHostString(const char* text, std::size_t length, ovra::TextEncoding encoding) {
    return ovra::toUtf16(text, length, encoding);
}
inline ovra::String toHostString(const std::string& text, ovra::TextEncoding encoding) {
    return ovra::toUtf16(text.data(), text.size(), encoding);
}
inline ovra::String toHostString(const sql::SQLString& text, ovra::TextEncoding encoding) {
    const std::string& bytes = text.asStdString();
    return ovra::toUtf16(bytes.data(), bytes.size(), encoding);
}
// Converts to the client encoding; the text is cut at its first zero byte.
std::string toClientString(const ovra::String& text, ovra::TextEncoding encoding);

// Overwrites every byte the text owns (in a way the compiler keeps), then empties it.
void wipeSecret(std::string& text) noexcept;

ovra::String stringFromAny(const ovra::Any& value);

std::int32_t toHostDataType(int clientType);

// A Connector/C++ transaction-isolation level (READ COMMITTED 1, READ
// UNCOMMITTED 2, REPEATABLE READ 3, SERIALIZABLE 4) as the host's level;
// anything else is none.
std::int32_t toHostIsolation(int clientLevel);

// Which clauses of the error boundary an operation has, beyond the
// Connector/C++ error translation that every boundary has.
enum BoundaryClauses : unsigned {
    ClientErrorOnly = 0,
    NotImplementedClause = 1,
    InvalidArgumentClause = 2,
    AllClauses = NotImplementedClause | InvalidArgumentClause,
};

// The one error boundary: runs `work` and turns Connector/C++ exceptions into
// host SQL exceptions. Host exceptions pass unchanged; nothing else is caught.
template <typename Work>
decltype(auto) withinBoundary(const char* operationName, ovra::XInterface* context, ovra::TextEncoding encoding,
                              unsigned clauses, Work&& work) {
    try {
        return work();
    } catch (const sql::MethodNotImplementedException& error) {
        if (clauses & NotImplementedClause) raiseFeatureNotImplemented(operationName, context);
        raiseFromClientError(operationName, error, context, encoding);
    } catch (const sql::InvalidArgumentException& error) {
        if (clauses & InvalidArgumentClause) raiseInvalidArguments(operationName, context);
        raiseFromClientError(operationName, error, context, encoding);
    } catch (const sql::SQLException& error) {
        raiseFromClientError(operationName, error, context, encoding);
    }
}

} // namespace connectivity::krelo
