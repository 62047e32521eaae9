/*
 * Turns failures into host SQL exceptions and holds the out-of-line text helpers. The short
 * raising routines only choose a message and an SQLSTATE; the throw itself sits in raiseSqlError,
 * raiseWithSuffix or raiseFromClientError. A client exception caught by a frame takes a longer
 * path: raiseFromCaughtClientError throws it again to learn its type, then picks the routine that
 * builds the host exception. No state is kept between calls.
 */
#include "krelo_tools.hpp"

#include <cppconn/connection.h>

#include <cstring>

namespace connectivity::krelo {

namespace {

// Separate from raiseSqlError because it carries `next`, the exception chained behind this one,
// where raiseSqlError passes an empty Any.
[[noreturn]] void raiseWithSuffix(const char* featureName, const char* suffix,
                                  const ovra::Reference<ovra::XInterface>& context, const ovra::Any& next) {
    ovra::StringBuilder message;
    message.appendAscii(featureName).appendAscii(suffix);
    throw tolq::SQLException(message.makeString(), context, ovra::String::fromAscii(SqlState::featureNotSupported),
                             0, next);
}

} // namespace

void raiseSqlError(const ovra::String& message, const ovra::Reference<ovra::XInterface>& context,
                   const char* sqlState, std::int32_t errorCode) {
    throw tolq::SQLException(message, context, ovra::String::fromAscii(sqlState), errorCode, ovra::Any());
}

void raiseFeatureNotImplemented(const char* featureName, const ovra::Reference<ovra::XInterface>& context,
                                const ovra::Any& next) {
    raiseWithSuffix(featureName, ": feature not implemented.", context, next);
}

void raiseInvalidArguments(const char* featureName, const ovra::Reference<ovra::XInterface>& context,
                           const ovra::Any& next) {
    raiseWithSuffix(featureName, ": invalid arguments.", context, next);
}

void raiseUnsupported(const std::string& message, const ovra::Reference<ovra::XInterface>& context) {
    raiseSqlError(ovra::String::fromAscii(message), context, SqlState::featureNotSupported, 0);
}

void raiseSequenceError(const std::string& message, const ovra::Reference<ovra::XInterface>& context) {
    raiseSqlError(ovra::String::fromAscii(message), context, SqlState::functionSequenceError, 0);
}

void raiseUnableToConnect(const char* message, const ovra::Reference<ovra::XInterface>& context) {
    raiseSqlError(ovra::String::fromAscii(message), context, SqlState::unableToConnect, 0);
}

// Needs the connection's encoding because the client's text and SQLSTATE arrive as bytes, while
// the fallback texts are the driver's own ASCII.
void raiseFromClientError(const char* operationName, const sql::SQLException& error,
                          const ovra::Reference<ovra::XInterface>& context, ovra::TextEncoding encoding) {
    const char* text = error.what();
    ovra::String message;
    // A null pointer and an empty string both count as no description; the null test must come
    // first, since the second test reads through the pointer.
    if (text && *text) {
        message = toHostString(text, std::strlen(text), encoding);
    } else {
        ovra::StringBuilder builder;
        builder.appendAscii(operationName).appendAscii(": the client library gave no description of the error.");
        message = builder.makeString();
    }
    // "00000" is success; an error reported so happened all the same.
    const std::string& state = error.getSQLState();
    // For example "42000" is passed on as it is, while "" and "00000" both become "HY000"; the
    // client's error code is kept in either case.
    ovra::String sqlState = state.empty() || state == "00000" ? ovra::String::fromAscii(SqlState::generalError)
                                                              : toHostString(state, encoding);
    throw tolq::SQLException(message, context, sqlState, error.getErrorCode(), ovra::Any());
}

void raiseFromCaughtClientError(const char* operationName, unsigned clauses, ovra::XInterface* context,
                                ovra::TextEncoding encoding) {
    try {
        // Throws the exception already being handled again so that the handlers below can sort it
        // by type; with none being handled, this would end the program.
        throw;
    } catch (const sql::MethodNotImplementedException& error) {
        // With clauses = 2 (InvalidArgumentClause), 2 & 1 is 0, so this exception keeps the
        // client's own text, state and code through the next line. With the bit set, they give way
        // to the fixed message, HYC00 and code 0.
        if (clauses & NotImplementedClause) raiseFeatureNotImplemented(operationName, context);
        raiseFromClientError(operationName, error, context, encoding);
    } catch (const sql::InvalidArgumentException& error) {
        if (clauses & InvalidArgumentClause) raiseInvalidArguments(operationName, context);
        raiseFromClientError(operationName, error, context, encoding);
    } catch (const sql::SQLException& error) {
        // The base class has to come last: placed first, it would catch the two derived exceptions
        // and their clauses would never apply.
        raiseFromClientError(operationName, error, context, encoding);
    }
}

void raiseDriverError(const ovra::String& message, const ovra::Reference<ovra::XInterface>& context,
                      std::int32_t errorCode) {
    raiseSqlError(message, context, "", errorCode);
}

std::string toClientString(const ovra::String& text, ovra::TextEncoding encoding) {
    std::string converted;
    ovra::fromUtf16(text.view(), encoding, converted, ovra::ZeroUnits::EndText);
    return converted;
}

bool listsService(const ovra::Sequence<ovra::String>& supported, const ovra::String& name) {
    for (const ovra::String& service : supported)
        if (service == name) return true;
    return false;
}

// Covers the capacity, not just the size, because a longer earlier text can leave its bytes behind
// the current end.
void wipeSecret(std::string& text) noexcept {
    ::explicit_bzero(text.data(), text.capacity());
    text.clear();
}

ovra::String stringFromAny(const ovra::Any& value) {
    ovra::String text;
    // The outcome of the extraction is not reported, so a caller cannot tell a failed one from an
    // Any that held an empty string.
    value.extract(text);
    return text;
}

void detail::unlockAndRaise(ovra::Mutex& mutex, const char* operationName, unsigned clauses, ovra::XInterface* context,
                            ovra::TextEncoding encoding) {
    // The caller must hold the mutex and still be inside its catch block. Context and encoding
    // were read as arguments before this unlock, so the translation below needs nothing from the
    // object under its lock.
    mutex.unlock();
    raiseFromCaughtClientError(operationName, clauses, context, encoding);
}

} // namespace connectivity::krelo
