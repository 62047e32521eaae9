// Loading Connector/C++ beside the component: the three ways it can fail, and
// how often the driver tries.

#include <componenttest.hpp>

#include <gtest/gtest.h>

#include <ovra/module.hpp>

#include <filesystem>
#include <unistd.h>

#ifndef KRELO_STANDIN_VARIANTS_DIR
#error "KRELO_STANDIN_VARIANTS_DIR must name the stand-in variants directory"
#endif

namespace {

using namespace krelo::testing;
namespace fs = std::filesystem;

const std::string variants = KRELO_STANDIN_VARIANTS_DIR;

// Connects with an accepted URL and returns the failure it must raise.
tolq::SQLException connectFailure(const ovra::Reference<tolq::XDriver>& driver) {
    try {
        // No server has to listen on port 1: the failures expected here concern the library beside
        // the component, not the connection.
        driver->connect(fromUtf8("tolq:krelo:127.0.0.1:1/none"), {property("user", std::string("nobody"))});
    } catch (const tolq::SQLException& error) {
        return error;
    }
    ADD_FAILURE() << "connect succeeded without a usable client library";
    // ADD_FAILURE records the failure without leaving the function, so a value is still needed.
    // The empty exception then fails the caller's message check as well.
    return {};
}

// Compares every field of the exception, so a failure must carry the exact text, the driver as its
// context and no chained exception. Each call makes one connect attempt, which the tests below
// rely on when they count.
void expectLoadFailure(const ovra::Reference<tolq::XDriver>& driver, const std::string& message) {
    const tolq::SQLException error = connectFailure(driver);
    EXPECT_EQ(toUtf8(error.Message), message);
    EXPECT_EQ(toUtf8(error.SQLState), "08001");
    EXPECT_EQ(error.ErrorCode, 0);
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), driver.get())) << "the context is not the driver";
    EXPECT_FALSE(error.NextException.hasValue());
}

// These texts are compared whole, so a change of wording in the component has to be made here too.
const char* const missingLibrary = "Unable to load the mysqlcppconn.dll library.";
const char* const missingEntry = "mysqlcppconn.dll is invalid: missing the driver factory function.";
const char* const nullDriver = "Unable to obtain the MySQL_Driver instance from Connector/C++.";

TEST(ClientLibrary, EachBrokenLibraryHasItsMessageOnEveryConnect) {
    const struct {
        const char* variant;
        const char* message;
    } cases[] = {
        {"missing", missingLibrary},
        {"noentry", missingEntry},
        {"nullentry", nullDriver},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        // Each variant directory has its own component, for example variants/noentry/krelo.ovra,
        // so the path alone selects the way of failing.
        const auto driver = createDriver(variants + "/" + c.variant + "/krelo.ovra");
        expectLoadFailure(driver, c.message);
        // The second connect on the same driver must report the same cause as the first.
        expectLoadFailure(driver, c.message);
    }
}

TEST(ClientLibrary, NotLoadedForForeignUrlsNorForQuestions) {
    const auto driver = createDriver(variants + "/missing/krelo.ovra");
    // With the library missing, an attempt to load it would raise an exception; an empty reference
    // shows that the URL was turned down first.
    EXPECT_FALSE(driver->connect(fromUtf8("tolq:mysql:127.0.0.1"), {}).is());
    EXPECT_TRUE(driver->acceptsURL(fromUtf8("tolq:krelo:127.0.0.1")));
    EXPECT_EQ(driver->getPropertyInfo(fromUtf8("tolq:krelo:"), {}).size(), 2u);
    ovra::Reference<ovra::XComponent>(driver, ovra::Query)->dispose();
}

TEST(ClientLibrary, EntryIsAskedAgainOnEveryConnect) {
    const std::string library = variants + "/nullentry/libmysqlcppconn.so.7";
    const auto driver = createDriver(variants + "/nullentry/krelo.ovra");
    expectLoadFailure(driver, nullDriver);
    // The same file the component loaded, so the same counter.
    ovra::ModuleHandle module = ovra::loadModule(library);
    ASSERT_NE(module, nullptr);
    auto entryCalls = reinterpret_cast<int (*)()>(ovra::getModuleSymbol(module, "standin_null_entry_calls"));
    ASSERT_NE(entryCalls, nullptr);
    // The counter may already stand above zero from earlier connects in this process, so only the
    // difference counts: from 1, two connects must lead to 3.
    const int before = entryCalls();
    expectLoadFailure(driver, nullDriver);
    expectLoadFailure(driver, nullDriver);
    EXPECT_EQ(entryCalls(), before + 2);
}

// A component directory of its own, filled by the test.
class ComponentDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/krelo-clientlibrary-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory = pattern;
        fs::copy_file(variants + "/missing/krelo.ovra", directory / "krelo.ovra");
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed cleanup from throwing out of the teardown.
        fs::remove_all(directory, ignored);
    }

    fs::path directory;
};

TEST_F(ComponentDirectory, FailedLoadIsNotRetriedByTheSameDriver) {
    // Both drivers come from this one factory, so the remembered failure is shown to belong to the
    // driver instance, not to the loaded component.
    const auto factory = loadDriverFactory((directory / "krelo.ovra").string());
    const ovra::Reference<tolq::XDriver> driver(factory->createInstance(), ovra::Query);
    expectLoadFailure(driver, missingLibrary);

    // The library turns up after the first attempt: this driver does not look
    // again, a new one does.
    fs::copy_file(variants + "/nullentry/libmysqlcppconn.so.7", directory / "libmysqlcppconn.so.7");
    expectLoadFailure(driver, missingLibrary);
    const ovra::Reference<tolq::XDriver> newDriver(factory->createInstance(), ovra::Query);
    expectLoadFailure(newDriver, nullDriver);
}

TEST_F(ComponentDirectory, LibraryIsLookedForOnlyBesideTheComponent) {
    // A usable client exists on the system and in build/lib; neither counts.
    const auto driver = createDriver((directory / "krelo.ovra").string());
    expectLoadFailure(driver, missingLibrary);
}

} // namespace
