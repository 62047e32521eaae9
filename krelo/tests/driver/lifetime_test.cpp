// Who disposes whom, and when: unheld connections and statements dispose
// themselves first; a disposed driver disposes the connections still alive.

#include <componenttest.hpp>

#include <gtest/gtest.h>

#include <ovra/implbase.hpp>

#include <chrono>
#include <functional>

namespace {

using namespace krelo::testing;

// Counts disposal notifications and runs `onDisposing` inside the first one.
class DisposalProbe : public ovra::WeakImplHelper<ovra::XEventListener> {
public:
    void disposing(const ovra::EventObject& event) override {
        if (++told == 1 && onDisposing) onDisposing(event);
    }
    int told = 0;
    std::function<void(const ovra::EventObject&)> onDisposing;
};

ovra::Reference<DisposalProbe> listenTo(const ovra::Reference<ovra::XInterface>& object) {
    ovra::Reference<DisposalProbe> probe(new DisposalProbe);
    ovra::Reference<ovra::XComponent>(object, ovra::Query)->addEventListener(probe.get());
    return probe;
}

template <typename T>
ovra::Reference<ovra::XInterface> asInterface(const ovra::Reference<T>& object) {
    return ovra::Reference<ovra::XInterface>(object, ovra::Query);
}

std::string sessionId(const ovra::Reference<tolq::XConnection>& connection) {
    const ovra::Reference<tolq::XResultSet> result =
        connection->createStatement()->executeQuery(fromUtf8("SELECT CONNECTION_ID()"));
    result->next();
    return toUtf8(ovra::Reference<tolq::XRow>(result, ovra::Query)->getString(1));
}

void dispose(const ovra::Reference<tolq::XDriver>& driver) {
    ovra::Reference<ovra::XComponent>(driver, ovra::Query)->dispose();
}

TEST(Lifetime, UnheldConnectionDisposesItselfBeforeItGoes) {
    const auto driver = createDriver();
    auto connection = connectToTestServer(driver);
    const std::string id = sessionId(connection);
    const auto probe = listenTo(asInterface(connection));
    bool openDuringDisposal = false;
    bool sourceUsable = false;
    probe->onDisposing = [&](const ovra::EventObject& event) {
        openDuringDisposal = sessionsWithId(id) == 1;
        const ovra::Reference<tolq::XConnection> source(event.Source, ovra::Query);
        sourceUsable = source.is() && !source->isClosed();
    };
    connection.clear();
    EXPECT_EQ(probe->told, 1);
    EXPECT_TRUE(openDuringDisposal) << "the server session ended before the disposal";
    EXPECT_TRUE(sourceUsable);
    EXPECT_TRUE(sessionEndsWithin(id, std::chrono::seconds(10)));
    dispose(driver);
    EXPECT_EQ(probe->told, 1);
}

TEST(Lifetime, UnheldStatementDisposesItselfWhileItsConnectionLives) {
    const auto driver = createDriver();
    const auto connection = connectToTestServer(driver);
    auto statement = connection->createStatement();
    const auto probe = listenTo(asInterface(statement));
    statement.clear();
    EXPECT_EQ(probe->told, 1);
    EXPECT_FALSE(connection->isClosed());
    EXPECT_FALSE(sessionId(connection).empty());
    connection->close();
    EXPECT_EQ(probe->told, 1) << "a destroyed statement was disposed again";
    dispose(driver);
}

TEST(Lifetime, StatementMadeWhileTheConnectionClosesSpoilsNoDisposal) {
    // A listener that replaces its statement as soon as it goes, on the
    // connection that is disposing it.
    const auto driver = createDriver();
    const auto connection = connectToTestServer(driver);
    auto gone = connection->createStatement();
    const auto first = connection->createStatement();
    const auto second = connection->createStatement();
    gone.clear(); // still listed: the next new statement drops its entry
    ovra::Reference<tolq::XStatement> replacement;
    const auto probe = listenTo(asInterface(first));
    probe->onDisposing = [&](const ovra::EventObject&) { replacement = connection->createStatement(); };
    connection->close();
    EXPECT_EQ(probe->told, 1);
    ASSERT_TRUE(replacement.is());
    EXPECT_THROW(second->execute(fromUtf8("SELECT 1")), ovra::DisposedException);
    dispose(driver);
}

TEST(Lifetime, ClosedConnectionIsNotDisposedAgainWhenReleased) {
    const auto driver = createDriver();
    auto connection = connectToTestServer(driver);
    const auto probe = listenTo(asInterface(connection));
    connection->close();
    EXPECT_EQ(probe->told, 1);
    connection.clear();
    EXPECT_EQ(probe->told, 1);
    dispose(driver);
}

TEST(Lifetime, DisposedDriverDisposesTheLiveConnectionsOnly) {
    const auto driver = createDriver();
    const auto first = connectToTestServer(driver);
    auto gone = connectToTestServer(driver);
    const auto goneProbe = listenTo(asInterface(gone));
    gone.clear(); // destroyed before the driver is disposed
    // A new connection after one went: the remembered connections are pruned
    // here, the live ones must stay.
    const auto third = connectToTestServer(driver);
    const auto viaSocket = connectViaSocket(driver);
    const auto firstStatement = first->createStatement();
    const std::string firstId = sessionId(first);

    dispose(driver);
    for (const auto* connection : {&first, &third, &viaSocket}) EXPECT_TRUE((*connection)->isClosed());
    EXPECT_EQ(goneProbe->told, 1);
    // Disposal cascades down to the statements.
    EXPECT_THROW(firstStatement->execute(fromUtf8("SELECT 1")), ovra::DisposedException);
    // Closed, not yet destroyed: the session lasts as long as the object.
    EXPECT_EQ(sessionsWithId(firstId), 1);
}

TEST(Lifetime, ConnectingWhileTheDriverDisposesSpoilsNoDisposal) {
    // A listener that reconnects as soon as its connection goes, through the
    // driver that is disposing it.
    const auto driver = createDriver();
    auto gone = connectToTestServer(driver);
    const auto first = connectToTestServer(driver);
    const auto second = connectToTestServer(driver);
    gone.clear(); // still listed: the next connect drops its entry
    ovra::Reference<tolq::XConnection> replacement;
    const auto probe = listenTo(asInterface(first));
    probe->onDisposing = [&](const ovra::EventObject&) { replacement = connectToTestServer(driver); };
    dispose(driver);
    EXPECT_EQ(probe->told, 1);
    for (const auto* connection : {&first, &second}) EXPECT_TRUE((*connection)->isClosed());
    // Made after the disposal began, like one made after it ended: open.
    ASSERT_TRUE(replacement.is());
    EXPECT_FALSE(replacement->isClosed());
    EXPECT_EQ(toUtf8(replacement->getCatalog()), testServer().schema);
}

TEST(Lifetime, DisposedDriverStillConnects) {
    const auto driver = createDriver();
    dispose(driver);
    const auto connection = connectToTestServer(driver);
    EXPECT_FALSE(connection->isClosed());
    EXPECT_EQ(toUtf8(connection->getCatalog()), testServer().schema);
}

TEST(Lifetime, ConnectionKeepsItsDriverAlive) {
    auto driver = createDriver();
    const auto probe = listenTo(asInterface(driver));
    const auto connection = connectToTestServer(driver);
    driver.clear();
    EXPECT_EQ(probe->told, 0);
    EXPECT_EQ(toUtf8(connection->nativeSQL(fromUtf8("SELECT :a"))), "SELECT ?");
    connection->setAutoCommit(false);
    connection->commit();
}

TEST(Lifetime, ManyShortLivedConnectionsAndStatements) {
    const auto driver = createDriver();
    const auto kept = connectToTestServer(driver);
    const auto keptStatement = kept->createStatement();
    for (int i = 0; i < 30; ++i) {
        connectToTestServer(driver);
        kept->createStatement();
    }
    const auto lastStatement = kept->createStatement();
    dispose(driver);
    EXPECT_TRUE(kept->isClosed());
    EXPECT_THROW(keptStatement->execute(fromUtf8("SELECT 1")), ovra::DisposedException);
    EXPECT_THROW(lastStatement->execute(fromUtf8("SELECT 1")), ovra::DisposedException);
}

} // namespace
