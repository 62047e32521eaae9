// The property array helper that all instances of a class share: built on
// first use, deleted with the last instance, built once however many threads
// ask for it first.

#include <krelo_lifetime.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using connectivity::krelo::OPropertyArrayUsageHelper;

// Counts its own constructions and destructions, so a test can tell a reused helper from a rebuilt
// one and notice one that was not deleted. The counters are atomic because a test may build
// helpers on several threads at once.
class CountedArrayHelper : public ovra::OPropertyArrayHelper {
public:
    CountedArrayHelper() : ovra::OPropertyArrayHelper(ovra::Sequence<ovra::Property>{}) {
        ++built;
        ++alive;
    }
    ~CountedArrayHelper() override { --alive; }

    static inline std::atomic<int> built{0};
    static inline std::atomic<int> alive{0};
};

// Tag is not used inside the class; it makes Statement and ResultSet distinct types, so the two
// instantiate separate usage helper bases and share no helper with each other.
template <typename Tag>
class PropertyBearer : public OPropertyArrayUsageHelper<PropertyBearer<Tag>> {
public:
    ovra::IPropertyArrayHelper* infoHelper() { return this->getSharedArrayHelper(); }

protected:
    // Hands a raw new object to the usage helper, which has to delete it; TearDown checks that
    // through the alive counter.
    ovra::IPropertyArrayHelper* createArrayHelper() const override { return new CountedArrayHelper; }
};

using Statement = PropertyBearer<struct StatementTag>;
using ResultSet = PropertyBearer<struct ResultSetTag>;

class SharedArrayHelper : public ::testing::Test {
protected:
    // The built counter runs on through the whole process, so a test measures its own builds
    // against this snapshot.
    void SetUp() override { builtBefore = CountedArrayHelper::built; }
    void TearDown() override {
        // Every instance of the test is gone again, and so is every helper.
        EXPECT_EQ(CountedArrayHelper::alive, 0);
        EXPECT_EQ(Statement::currentSharedArrayHelper(), nullptr);
        EXPECT_EQ(ResultSet::currentSharedArrayHelper(), nullptr);
    }
    int builtSinceSetUp() const { return CountedArrayHelper::built - builtBefore; }

    int builtBefore = 0;
};

TEST_F(SharedArrayHelper, OneInstanceAtATimeBuildsAndDeletesItEachTime) {
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // Dies at the end of the round and takes the helper with it, so round 2 starts without one
        // and ends with two built but one alive.
        Statement statement;
        EXPECT_EQ(Statement::currentSharedArrayHelper(), nullptr) << "built before first use";
        ovra::IPropertyArrayHelper* helper = statement.infoHelper();
        ASSERT_NE(helper, nullptr);
        EXPECT_EQ(statement.infoHelper(), helper);
        EXPECT_EQ(builtSinceSetUp(), round);
        EXPECT_EQ(CountedArrayHelper::alive, 1);
    }
}

TEST_F(SharedArrayHelper, LiveInstancesShareOneHelperPerClass) {
    // An optional lets the test destroy the first instance at a chosen point while the second
    // lives on.
    std::optional<Statement> first(std::in_place);
    Statement second;
    ResultSet resultSet;
    ovra::IPropertyArrayHelper* shared = first->infoHelper();
    EXPECT_EQ(second.infoHelper(), shared);
    EXPECT_NE(resultSet.infoHelper(), shared);
    EXPECT_EQ(builtSinceSetUp(), 2);

    // The helper stays while one instance of its class lives.
    first.reset();
    EXPECT_EQ(Statement::currentSharedArrayHelper(), shared);
    EXPECT_EQ(second.infoHelper(), shared);
    EXPECT_EQ(CountedArrayHelper::alive, 2);
}

TEST_F(SharedArrayHelper, FirstUseOnManyThreadsBuildsOne) {
    constexpr int threads = 8;
    std::vector<std::unique_ptr<Statement>> statements;
    // All instances exist before a thread starts, so the helper cannot be deleted and rebuilt
    // between two workers.
    for (int t = 0; t < threads; ++t) statements.push_back(std::make_unique<Statement>());
    std::vector<ovra::IPropertyArrayHelper*> seen(threads, nullptr);
    std::latch start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Holds the workers until all eight have arrived, so that their first calls overlap.
            start.arrive_and_wait();
            seen[t] = statements[t]->infoHelper();
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(builtSinceSetUp(), 1);
    for (ovra::IPropertyArrayHelper* helper : seen) EXPECT_EQ(helper, seen[0]);
}

} // namespace
