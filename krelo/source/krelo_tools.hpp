#pragma once

// The border between the host API and Connector/C++: raising host SQL
// exceptions, the error boundary and the guarded frame of every operation,
// text and type-code conversions.

#include <ovra/implbase.hpp>
#include <ovra/lang.hpp>
#include <ovra/mutex.hpp>
#include <ovra/textencoding.hpp>
#include <tolq/types.hpp>

#include <cppconn/exception.h>
#include <cppconn/sqlstring.h>

#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

namespace connectivity::krelo {

// The SQLSTATEs of the errors the driver makes itself.
namespace SqlState {
inline constexpr const char* generalError = "HY000";          // also for client errors that name none
inline constexpr const char* functionSequenceError = "HY010"; // rows of a statement that has moved on
inline constexpr const char* featureNotSupported = "HYC00";   // refused operations and arguments
inline constexpr const char* unableToConnect = "08001";       // the client library cannot be used
inline constexpr const char* invalidPropertyValue = "HY024";  // a connection property the driver cannot take
} // namespace SqlState

// The raising routines: every SQLException the driver makes goes through one of them.
[[noreturn]] void raiseSqlError(const ovra::String& message, const ovra::Reference<ovra::XInterface>& context,
                                const char* sqlState, std::int32_t errorCode);
// "<featureName>: feature not implemented.", HYC00.
[[noreturn]] void raiseFeatureNotImplemented(const char* featureName, const ovra::Reference<ovra::XInterface>& context,
                                             const ovra::Any& next = ovra::Any());
// "<featureName>: invalid arguments.", HYC00 as well.
[[noreturn]] void raiseInvalidArguments(const char* featureName, const ovra::Reference<ovra::XInterface>& context,
                                        const ovra::Any& next = ovra::Any());
// Something the driver refuses with a message of its own, HYC00.
[[noreturn]] void raiseUnsupported(const std::string& message, const ovra::Reference<ovra::XInterface>& context);
// A call in the wrong order, HY010.
[[noreturn]] void raiseSequenceError(const std::string& message, const ovra::Reference<ovra::XInterface>& context);
// The client library is missing or unusable, 08001.
[[noreturn]] void raiseUnableToConnect(const char* message, const ovra::Reference<ovra::XInterface>& context);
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
// Converts to the client encoding in one pass; the text ends before its first zero unit.
std::string toClientString(const ovra::String& text, ovra::TextEncoding encoding);
// The same written into Connector/C++'s string `into`, replacing its text but
// keeping its storage: straight into the string's own buffer (its operator->
// hands it out), no copy.
inline const sql::SQLString& toClientText(const ovra::String& text, ovra::TextEncoding encoding,
                                          sql::SQLString& into) {
    ovra::fromUtf16(text.view(), encoding, *into.operator->(), ovra::ZeroUnits::EndText);
    return into;
}
// The same as a new Connector/C++ string, for the text it is handed.
inline sql::SQLString toClientText(const ovra::String& text, ovra::TextEncoding encoding) {
    sql::SQLString converted;
    toClientText(text, encoding, converted);
    return converted;
}

// XServiceInfo::supportsService: whether `name` is one of `supported`, exactly (case-sensitive).
bool listsService(const ovra::Sequence<ovra::String>& supported, const ovra::String& name);

// Overwrites every byte the text owns (in a way the compiler keeps), then empties it.
void wipeSecret(std::string& text) noexcept;

ovra::String stringFromAny(const ovra::Any& value);

// Which clauses of the error boundary an operation has, beyond the
// Connector/C++ error translation that every boundary has.
enum BoundaryClauses : unsigned {
    ClientErrorOnly = 0,
    NotImplementedClause = 1,
    InvalidArgumentClause = 2,
    AllClauses = NotImplementedClause | InvalidArgumentClause,
};

// The translation of the one error boundary: raises the host SQL exception
// for the Connector/C++ exception being handled, with the clauses of the
// operation; any other exception being handled goes on as it is. So called
// only inside a catch.
[[noreturn]] void raiseFromCaughtClientError(const char* operationName, unsigned clauses, ovra::XInterface* context,
                                             ovra::TextEncoding encoding);

// The one error boundary: runs `work` and turns Connector/C++ exceptions into
// host SQL exceptions. Host exceptions pass unchanged; nothing else is caught.
template <typename Work>
decltype(auto) withinBoundary(const char* operationName, ovra::XInterface* context, ovra::TextEncoding encoding,
                              unsigned clauses, Work&& work) {
    try {
        return work();
    } catch (const sql::SQLException&) {
        raiseFromCaughtClientError(operationName, clauses, context, encoding);
    }
}

// Whether an object still takes calls while it is being disposed, that is
// while its disposal listeners run and it releases what it holds.
enum class WhileDisposing {
    // Statements and result sets: a call then could meet the Connector/C++
    // objects being deleted, so it is refused as after disposal.
    Refuse,
    // The connection: its server connection stays open until the object is
    // destroyed, and its disposal listeners may still ask it things.
    Accept,
};

// Where a frame makes its disposed check: itself, or its work, which then
// refuses a disposed object in a test it makes anyway (the setters' index
// compare, against a count that disposal sets to 0).
enum class DisposedCheck { Frame, Work };

namespace detail {

// The object as the compiler must take its address anew (an empty asm that
// might change it): else the compiler holds the mutex's address, computed
// for the lock, in one more saved register across the call.
template <typename Object>
[[gnu::always_inline]] inline Object& afresh(Object& object) noexcept {
    Object* address = &object;
    asm("" : "+r"(address));
    return *address;
}

// Releases `mutex`, then lets the exception being handled go on, a
// Connector/C++ one turned into the host's SQL exception (the one error
// boundary's translation). Out of line, so that a frame keeps no value for
// its error path: the lock is released before the translation, not by a
// cleanup that must hold the exception across the unlock.
[[noreturn]] void unlockAndRaise(ovra::Mutex& mutex, const char* operationName, unsigned clauses,
                                 ovra::XInterface* context, ovra::TextEncoding encoding);

// The checks of every frame before its work.
template <DisposedCheck check, typename Object>
[[gnu::always_inline]] inline void frameChecks(Object& object, const char* operationName) {
    if constexpr (check == DisposedCheck::Frame) {
        if constexpr (Object::whileDisposing == WhileDisposing::Refuse)
            ensureNotDisposed(object.broadcastHelper.disposedOrDisposing());
        else
            ensureNotDisposed(object.broadcastHelper.disposed());
    }
    if constexpr (requires { object.ensureServing(operationName); }) object.ensureServing(operationName);
}

// Releases the object's mutex at the end of a frame's scope, however it ends.
template <typename Object>
struct FrameUnlock {
    Object& object;
    [[gnu::always_inline]] ~FrameUnlock() { afresh(object).mutex.unlock(); }
};

// A frame from its lock on: the disposed check (with the object's
// WhileDisposing rule, unless the work makes it), then `work` inside the
// error boundary; the mutex, which the caller took, is released either way.
// Two shapes, each the cheaper for the compiler to build: a call without an
// answer releases the mutex first on its error path (unlockAndRaise), so
// that its usual path saves no register for that path; a call with an answer
// releases it in a cleanup, which lets the answer be built where the caller
// wants it.
template <DisposedCheck check, typename Object, typename Work>
[[gnu::always_inline]] inline decltype(auto) runHolding(Object& object, const char* operationName, unsigned clauses,
                                                        Work&& work) {
    if constexpr (std::is_void_v<decltype(work())>) {
        try {
            frameChecks<check>(object, operationName);
            work();
        } catch (...) {
            Object& reached = afresh(object);
            unlockAndRaise(reached.mutex, operationName, clauses, reached.boundaryContext(), reached.encoding());
        }
        afresh(object).mutex.unlock();
    } else {
        const FrameUnlock<Object> unlock{object};
        frameChecks<check>(object, operationName);
        try {
            return work();
        } catch (const sql::SQLException&) {
            raiseFromCaughtClientError(operationName, clauses, object.boundaryContext(), object.encoding());
        }
    }
}

// Waits for the object's mutex, then makes the call `Operation` again
// holding it (the call's own lock then nests). Its arguments come as the
// call took them, so that passing them on needs no copy in memory.
template <auto Operation>
struct CallAgainAfterWaiting;

template <typename Result, typename Object, typename... Arguments, Result (Object::*Operation)(Arguments...)>
struct CallAgainAfterWaiting<Operation> {
    [[gnu::noinline]] static Result run(Object& object, Arguments... arguments) {
        const ovra::MutexGuard guard(object.mutex);
        return (object.*Operation)(arguments...);
    }
};

} // namespace detail

// The one frame of a public operation: the object's mutex for the whole call,
// the disposed check (with the object's WhileDisposing rule), then `work`
// inside the error boundary with the object as Context. `Object` offers
// `mutex`, `broadcastHelper`, `boundaryContext()`, `encoding()` and a static
// `whileDisposing`. An object that can stop serving while open (a result set
// whose prepared statement ran again) also offers
// `ensureServing(operationName)`, which throws.
template <typename Object, typename Work>
[[gnu::always_inline]] inline decltype(auto) guarded(Object& object, const char* operationName, unsigned clauses, Work&& work) {
    object.mutex.lock();
    return detail::runHolding<DisposedCheck::Frame>(object, operationName, clauses, work);
}

// The frame of the hottest calls: guarded, except that a mutex another
// thread holds is waited for out of line, where the whole call `Operation`
// (of `object`, with `arguments`) is made once more, and that the disposed
// check is the work's. The usual path then keeps no value across a wait.
template <auto Operation, typename Object, typename Work, typename... Arguments>
[[gnu::always_inline]] inline decltype(auto) guardedWaitingAside(Object& object, const char* operationName,
                                                                 unsigned clauses, Work&& work,
                                                                 Arguments&&... arguments) {
    if (!object.mutex.try_lock()) [[unlikely]]
        return detail::CallAgainAfterWaiting<Operation>::run(object, arguments...);
    return detail::runHolding<DisposedCheck::Work>(object, operationName, clauses, work);
}

} // namespace connectivity::krelo
