/*
 * Keeps one process-wide script and call log for the fake database objects used in tests. A test
 * first stores failures, answers, result sets, update counts and warnings by method, SQL text or
 * class name. Constructing an Entry then logs a call and throws the first scripted failure that
 * applies, and the detail lookups supply the scripted values. All of this shares a single State
 * behind one mutex, and readers get copies, so nothing handed out refers to guarded data. The text
 * overloads turn values into strings.
 */
#include "standin_state.hpp"

#include <cppconn/exception.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>

#ifndef KRELO_STANDIN_COMPONENT_PATH
#error "KRELO_STANDIN_COMPONENT_PATH must name the krelo.ovra copy beside the stand-in"
#endif

namespace krelo::standin {

namespace {

struct ScriptedFailure {
    Failure failure;
    // Counts down to 0, after which the entry stays in its list but is skipped. A negative value
    // is never decremented.
    int remaining; // -1: unlimited
};

struct State {
    std::mutex mutex;
    int major = 8, minor = 0, patch = 30;
    std::vector<Call> log;
    // Keyed by method name; each list keeps the order of the failOn calls, which is the order
    // Entry tries them in.
    std::map<std::string, std::vector<ScriptedFailure>> failures;
    // Keyed by a method name, or by method name, '#' and first argument for an answer tied to that
    // argument.
    std::map<std::string, std::string> answers;
    std::map<std::string, ResultData> resultsBySql;
    std::map<std::string, ResultData> resultsByMethod;
    std::map<std::string, int> updateCounts;
    std::map<std::string, std::vector<Warning>> warnings;
    std::map<std::string, int> live;

    // Expects the caller to hold the mutex. The version set here must agree with the member
    // initialisers. The live counts are left alone on purpose: objects that still exist will
    // decrement them later, and a cleared count would then drop to -1.
    void resetScript() {
        major = 8;
        minor = 0;
        patch = 30;
        log.clear();
        failures.clear();
        answers.clear();
        resultsBySql.clear();
        resultsByMethod.clear();
        updateCounts.clear();
        warnings.clear();
    }
};

State& state() {
    static State* instance = new State; // outlives every stand-in object, also at exit
    return *instance;
}

[[noreturn]] void raise(const Failure& failure) {
    switch (failure.kind) {
    case FailureKind::NotImplemented: throw sql::MethodNotImplementedException(failure.message);
    case FailureKind::InvalidArgument: throw sql::InvalidArgumentException(failure.message);
    // Leaves the switch for the throw below, which also ends the function for any unlisted kind,
    // as [[noreturn]] demands. Only this exception carries the SQL state and error code.
    case FailureKind::SQLError: break;
    }
    throw sql::SQLException(failure.message, failure.sqlState, failure.errorCode);
}

// An empty whenArgument matches every call, even one without arguments; otherwise one argument, at
// any position, must equal it exactly.
bool matches(const Failure& failure, const std::vector<std::string>& arguments) {
    if (failure.whenArgument.empty()) return true;
    for (const std::string& argument : arguments)
        if (argument == failure.whenArgument) return true;
    return false;
}

} // namespace

const char* componentPath() { return KRELO_STANDIN_COMPONENT_PATH; }

void reset() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.resetScript();
}

void setServerVersion(int major, int minor, int patch) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.major = major;
    s.minor = minor;
    s.patch = patch;
}

std::vector<Call> calls() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.log;
}

std::vector<Call> callsTo(const std::string& method) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    std::vector<Call> found;
    for (const Call& call : s.log)
        if (call.method == method) found.push_back(call);
    return found;
}

std::vector<std::string> methodLog() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    std::vector<std::string> methods;
    for (const Call& call : s.log) methods.push_back(call.method);
    return methods;
}

// Drops only the log; scripted failures and answers stay in force, unlike after reset.
void clearCalls() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.log.clear();
}

void failOn(const std::string& method, const Failure& failure) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Appends, so failures queue up: A with times 1, then B with times 2, gives A on the first
    // matching call, B on the second and third, and none on the fourth.
    s.failures[method].push_back({failure, failure.times});
}

void clearFailures() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.failures.clear();
}

void setAnswer(const std::string& method, const std::string& answer) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.answers[method] = answer;
}

void setResultForSql(const std::string& sql, const ResultData& result) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.resultsBySql[sql] = result;
}

void setResultForMethod(const std::string& method, const ResultData& result) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.resultsByMethod[method] = result;
}

void setUpdateCountForSql(const std::string& sql, int count) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.updateCounts[sql] = count;
}

void setWarnings(const std::string& className, const std::vector<Warning>& warnings) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.warnings[className] = warnings;
}

int liveObjects(const std::string& className) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.live.find(className);
    return it == s.live.end() ? 0 : it->second;
}

namespace detail {

// The call is logged before any failure is looked up, so a call that throws still appears in the
// log.
Entry::Entry(std::string method, std::vector<std::string> arguments)
    : method_(std::move(method)), arguments_(std::move(arguments)) {
    State& s = state();
    std::optional<Failure> failure;
    {
        // The block ends the lock before raise runs. The failure is copied out because another
        // thread could clear the list once the mutex is free.
        std::lock_guard<std::mutex> guard(s.mutex);
        s.log.push_back({method_, arguments_});
        const auto it = s.failures.find(method_);
        if (it != s.failures.end()) {
            for (ScriptedFailure& scripted : it->second) {
                if (scripted.remaining == 0 || !matches(scripted.failure, arguments_)) continue;
                // Only a call that matches uses up a count, and the break below limits each call
                // to one failure.
                if (scripted.remaining > 0) --scripted.remaining;
                failure = scripted.failure;
                break;
            }
        }
    }
    if (failure) raise(*failure);
}

// The answer for the first argument wins over the plain one: with "getInt#2" and "getInt" both
// set, a call with first argument "2" gets the former, other calls the latter.
std::optional<std::string> Entry::scripted() const {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!arguments_.empty()) {
        const auto indexed = s.answers.find(method_ + "#" + arguments_.front());
        if (indexed != s.answers.end()) return indexed->second;
    }
    const auto plain = s.answers.find(method_);
    if (plain != s.answers.end()) return plain->second;
    return std::nullopt;
}

bool parseBool(const std::string& text) { return text == "true" || text == "1"; }

// Text without a leading number gives 0, and trailing text is ignored, so "12abc" gives 12.
long double parseNumber(const std::string& text) { return std::strtold(text.c_str(), nullptr); }

// The SQL must match to the character. An empty optional means nothing was scripted, which differs
// from a scripted result without rows.
std::optional<ResultData> resultForSql(const std::string& sql) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.resultsBySql.find(sql);
    if (it == s.resultsBySql.end()) return std::nullopt;
    return it->second;
}

std::optional<ResultData> resultForMethod(const std::string& method) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.resultsByMethod.find(method);
    if (it == s.resultsByMethod.end()) return std::nullopt;
    return it->second;
}

int updateCountFor(const std::string& sql) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.updateCounts.find(sql);
    return it == s.updateCounts.end() ? 0 : it->second;
}

std::vector<Warning> warningsFor(const std::string& className) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.warnings.find(className);
    return it == s.warnings.end() ? std::vector<Warning>() : it->second;
}

void serverVersion(int& major, int& minor, int& patch) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    major = s.major;
    minor = s.minor;
    patch = s.patch;
}

void objectCreated(const std::string& className) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    ++s.live[className];
}

void objectDestroyed(const std::string& className) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    --s.live[className];
    // Logged directly rather than through Entry, so a failure scripted under this name is not
    // raised here. Creation leaves no log entry.
    s.log.push_back({className + "::~" + className, {}});
}

std::string text(double value) {
    char buffer[64];
    // Seventeen significant digits let an IEEE double be read back unchanged, so 0.1 becomes
    // "0.10000000000000001".
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

std::string text(long double value) {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%.17Lg", value);
    return buffer;
}

std::string text(std::istream* stream) {
    if (!stream) return "null";
    // Reads from the current position to the end, whitespace included, and so uses the stream up
    // for any later reader.
    return std::string(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
}

// Quoted, so that an empty list and a list of empty texts differ.
std::string text(const std::list<sql::SQLString>& values) {
    std::string joined;
    for (const sql::SQLString& value : values) {
        // The quotes make joined non-empty after the first value, so this test also works for
        // empty texts: two of them give '',''.
        if (!joined.empty()) joined += ',';
        joined += '\'' + value.asStdString() + '\'';
    }
    return joined;
}

// Numbers never yield empty text, so no quotes are needed: 1 and 2 give "1,2", an empty list gives
// "".
std::string text(const std::list<int>& values) {
    std::string joined;
    for (int value : values) {
        if (!joined.empty()) joined += ',';
        joined += std::to_string(value);
    }
    return joined;
}

} // namespace detail

} // namespace krelo::standin
