// Helpers of the robustness tests: what a call at the host API boundary ended
// in, classified without letting anything but a crash escape.
#pragma once

#include <statementtest.hpp>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

namespace krelo::testing {

// How one call ended. A call may answer (its answer rendered as text), raise
// the host SQLException, raise DisposedException, or throw something the
// host API does not allow (`Foreign`: any other exception).
struct Outcome {
    enum Kind { Answered, SqlError, Disposed, Foreign } kind = Answered;
    std::string answer;
    tolq::SQLException error;
    std::string foreign;
};

inline Outcome outcomeOf(const std::function<std::string()>& call) {
    Outcome outcome;
    try {
        outcome.answer = call();
    } catch (const tolq::SQLException& error) {
        outcome.kind = Outcome::SqlError;
        outcome.error = error;
    } catch (const ovra::DisposedException&) {
        outcome.kind = Outcome::Disposed;
    } catch (const ovra::Exception& error) {
        outcome.kind = Outcome::Foreign;
        outcome.foreign = describe(error);
    } catch (const std::exception& error) {
        outcome.kind = Outcome::Foreign;
        outcome.foreign = std::string("std::exception: ") + error.what();
    } catch (...) {
        outcome.kind = Outcome::Foreign;
        outcome.foreign = "an exception of unknown type";
    }
    return outcome;
}

inline std::string describe(const Outcome& outcome) {
    switch (outcome.kind) {
    case Outcome::Answered: return "answered \"" + outcome.answer + "\"";
    case Outcome::SqlError:
        return "SQLException \"" + toUtf8(outcome.error.Message) + "\" SQLSTATE \"" + toUtf8(outcome.error.SQLState) +
               "\" code " + std::to_string(outcome.error.ErrorCode);
    case Outcome::Disposed: return "DisposedException";
    case Outcome::Foreign: return "foreign exception " + outcome.foreign;
    }
    return "?";
}

// Answers rendered as text for comparisons.
inline std::string answer(bool value) { return value ? "true" : "false"; }
inline std::string answer(std::int32_t value) { return std::to_string(value); }
inline std::string answer(std::int64_t value) { return std::to_string(value); }
inline std::string answer(const ovra::String& value) { return toUtf8(value); }

} // namespace krelo::testing
