// Helpers of the statement and result-set tests: a connection of its own for
// each test, result sets from SQL text, expectations on host exceptions, and a
// listener that records disposal.
#pragma once

#include <componenttest.hpp>

#include <gtest/gtest.h>

#include <ovra/implbase.hpp>
#include <ovra/propertyset.hpp>
#include <tolq/tolq.hpp>

#include <functional>
#include <string>

namespace krelo::testing {

// UTF-8 text as a host string.
inline ovra::String text(const std::string& utf8) { return fromUtf8(utf8); }

// A fresh connection and one statement on it; temporary tables made through
// the statement are private to the test.
class StatementTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ovra::Reference<tolq::XResultSet> query(const std::string& sql);
    // The result of `sql`, moved to its first row.
    ovra::Reference<tolq::XRow> firstRow(const std::string& sql);
    void update(const std::string& sql);

    ovra::Reference<tolq::XConnection> connection;
    ovra::Reference<tolq::XStatement> statement;
};

// The SQLException that `operation` throws; a test failure when it throws
// nothing or something else.
tolq::SQLException sqlErrorOf(const std::function<void()>& operation);

// Expects `operation` to throw the host DisposedException with an empty message.
void expectDisposed(const std::function<void()>& operation, const std::string& what);

// Expects the not-implemented SQLException of `name` with `context`.
void expectNotImplemented(const tolq::SQLException& error, const std::string& name, ovra::XInterface* context);

// Expects the driver's "index out of range" SQLException with `context`.
void expectIndexOutOfRange(const tolq::SQLException& error, ovra::XInterface* context);

template <typename I, typename From>
ovra::Reference<I> as(const ovra::Reference<From>& object) {
    ovra::Reference<I> answer(object, ovra::Query);
    EXPECT_TRUE(answer.is()) << "the object does not offer " << I::staticType().name().toAsciiLossy();
    return answer;
}

// Counts the disposing notifications of the components it listens to, and
// runs `onDisposing` (when set) inside each.
class DisposalProbe : public ovra::WeakImplHelper<ovra::XEventListener> {
public:
    void disposing(const ovra::EventObject&) override {
        ++told;
        if (onDisposing) onDisposing();
    }
    int told = 0;
    std::function<void()> onDisposing;
};

// Registers a new probe with `object`'s XComponent.
ovra::Reference<DisposalProbe> listenForDisposal(const ovra::Reference<ovra::XInterface>& object);

// Why a check failed: the host exception's message.
std::string describe(const ovra::Exception& error);

} // namespace krelo::testing
