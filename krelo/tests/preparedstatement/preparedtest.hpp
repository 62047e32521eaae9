// Helpers of the prepared-statement tests.
#pragma once

#include <statementtest.hpp>

#include <ovra/implbase.hpp>
#include <tolq/tolq.hpp>

#include <gtest/gtest.h>

#include <string>

namespace krelo::testing {

// Helpers that compare a caught SQLException field by field with the errors expected of a prepared
// statement, and a stub stream for object parameters. The checks use EXPECT, so one call reports
// each field that differs and the test goes on; `what` labels those failures.
inline ovra::Reference<tolq::XParameters> parametersOf(const ovra::Reference<tolq::XPreparedStatement>& statement) {
    return as<tolq::XParameters>(statement);
}

// The driver's index error of a prepared statement, raised with `context`.
inline void expectParameterIndexError(const tolq::SQLException& error, ovra::XInterface* context,
                                      const std::string& what) {
    EXPECT_EQ(toUtf8(error.Message), "Parameter index out of range") << what;
    EXPECT_TRUE(error.SQLState.isEmpty()) << what << ": SQLState " << toUtf8(error.SQLState);
    EXPECT_EQ(error.ErrorCode, 1) << what;
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), context)) << what << ": wrong Context";
    EXPECT_FALSE(error.NextException.hasValue()) << what;
}

// Unlike an index error, this one carries SQLState HYC00 and error code 0, and NextException is
// left unchecked. `context` is compared by object identity.
inline void expectInvalidObject(const tolq::SQLException& error, ovra::XInterface* context, const std::string& what) {
    EXPECT_EQ(toUtf8(error.Message), "OPreparedStatement::setObjectWithInfo: invalid arguments.") << what;
    EXPECT_EQ(toUtf8(error.SQLState), "HYC00") << what;
    EXPECT_EQ(error.ErrorCode, 0) << what;
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), context)) << what << ": wrong Context";
}

// An input stream that only counts how often it is asked what it holds.
class CountingStream : public ovra::WeakImplHelper<ovra::XInputStream> {
public:
    explicit CountingStream(std::int32_t size) : size(size) {}
    // Returns 0 and leaves the sequence untouched, so a consumer gets no data whatever available()
    // announced.
    std::int32_t readBytes(ovra::Sequence<std::int8_t>&, std::int32_t) override { return 0; }
    std::int32_t readSomeBytes(ovra::Sequence<std::int8_t>&, std::int32_t) override { return 0; }
    void skipBytes(std::int32_t) override {}
    std::int32_t available() override {
        ++availableCalls;
        return size;
    }
    void closeInput() override {}

    std::int32_t size;
    // Stays 0 as long as nobody has called available().
    int availableCalls = 0;
};

} // namespace krelo::testing
