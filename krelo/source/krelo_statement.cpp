/*
 * Runs the host's SQL text on a Connector/C++ statement and wraps the rows it yields in OResultSet
 * objects. executeQuery, executeUpdate and execute share one path: inside the guarded frame they
 * drop rows still held from before, substitute and convert the text, then call the client through
 * onClient. executeQuery returns its rows at once, while execute parks them in pendingResult until
 * getResultSet asks for them. Disposal releases the held rows, then the client statement, and
 * gives up the connection last, outside the mutex. OStatement adds the batch interface and the
 * service names.
 */
#include "krelo_statement.hpp"

#include "krelo_propertyids.hpp"
#include "krelo_resultset.hpp"

namespace connectivity::krelo {

namespace {
constexpr const char* implementationName = "com.vesk.orlin.tolqx.OStatement";
constexpr const char* serviceName = "com.vesk.orlin.tolq.Statement";

// A procedure's CALL answers with further results after its first (at least
// its closing status). The host never asks for them (getMoreResults is always
// false), but left unread they make every later command on the connection
// fail ("Commands out of sync"). The rows taken before are buffered, so
// reading past them loses nothing.
void dropFurtherResults(sql::Statement& clientStatement) {
    while (clientStatement.getMoreResults()) delete clientStatement.getResultSet();
}
} // namespace

// The connection is dereferenced here for its settings, so it must not be null. The client lock
// and the text encoding both come from it.
OCommonStatement::OCommonStatement(OConnection* connection, std::shared_ptr<sql::Statement> clientStatement)
    : OCommonStatement_Base(mutex),
      ovra::OPropertySetHelper(broadcastHelper),
      OSubComponent<OConnection>(connection),
      clientStatement(std::move(clientStatement)),
      clientLock(connection->getSettings().clientLock),
      textEncoding(connection->getSettings().encoding) {}

OCommonStatement::~OCommonStatement() = default;

void OCommonStatement::disposing() {
    ovra::Reference<OConnection> formerConnection;
    {
        // The inner block ends the guard before the connection is given up; takeParent moves that
        // reference into a local that outlives the block.
        ovra::MutexGuard guard(mutex);
        // Rows held for getResultSet go before the statement that produced them.
        pendingResult.reset();
        clientStatement.reset();
        formerConnection = takeParent();
    }
    // Outside the statement mutex: giving up the connection may dispose it,
    // and a connection takes its own mutex before statement mutexes.
    formerConnection.clear();
    // The base class is told last, once the client objects are gone and the mutex is free again.
    OCommonStatement_Base::disposing();
}

// The property set interfaces are tried only when the base does not know the type. getTypes adds
// the same group to its list, so the two have to be kept in step.
ovra::Any OCommonStatement::queryInterface(const ovra::Type& type) {
    ovra::Any answer = OCommonStatement_Base::queryInterface(type);
    return answer.hasValue() ? answer : queryPropertySetInterfaces(type);
}

void OCommonStatement::acquire() noexcept { OCommonStatement_Base::acquire(); }

void OCommonStatement::release() noexcept { OCommonStatement_Base::release(); }

ovra::Sequence<ovra::Type> OCommonStatement::getTypes() { return withPropertySetTypes(OCommonStatement_Base::getTypes()); }

ovra::Sequence<std::int8_t> OCommonStatement::getImplementationId() {
    return OCommonStatement_Base::getImplementationId();
}

// A null client result gives an empty reference instead of an object. readsThroughStatement
// becomes RowAccess::throughStatement, which decides whether cursor moves take the client lock.
ovra::Reference<OResultSet> OCommonStatement::makeResultSet(std::shared_ptr<sql::ResultSet> clientResultSet,
                                                            bool readsThroughStatement) {
    if (!clientResultSet) return {};
    return new OResultSet(static_cast<tolq::XStatement*>(this), std::move(clientResultSet),
                          {clientLock, readsThroughStatement}, encoding());
}

// Fetches rows only when the client reported some, and returns the flag unchanged so that execute
// can wrap its client call in it. When the flag is false, pendingResult is left as it is.
bool OCommonStatement::holdResultIf(bool yieldedRows) {
    if (yieldedRows) pendingResult = ownResult(clientStatement->getResultSet());
    return yieldedRows;
}

ovra::Reference<tolq::XResultSet> OCommonStatement::executeQuery(const ovra::String& sql) {
    return guarded(*this, "OCommonStatement::executeQuery", ClientErrorOnly, [&] {
        // Rows parked by an earlier execute go first, so a later getResultSet cannot serve them as
        // the outcome of this statement.
        dropPendingResult();
        // Substitution and conversion come before the client call, so a failure in either means
        // that nothing was sent.
        const sql::SQLString text = toClientText(connection().substituteStatementText(sql), encoding());
        std::shared_ptr<sql::ResultSet> rows = onClient([&] {
            // The first result has to be taken before the rest are drained, because getMoreResults
            // moves the statement on. For a CALL that runs two SELECTs, the rows of the first are
            // returned and those of the second are deleted; for a single SELECT the loop ends at
            // once.
            std::shared_ptr<sql::ResultSet> result = ownResult(clientStatement->executeQuery(text));
            dropFurtherResults(*clientStatement);
            return result;
        });
        return makeResultSet(std::move(rows));
    });
}

// The affected row count is available only as this return value; it is not kept, and
// getUpdateCount answers 0 regardless.
std::int32_t OCommonStatement::executeUpdate(const ovra::String& sql) {
    return guarded(*this, "OCommonStatement::executeUpdate", ClientErrorOnly, [&] {
        dropPendingResult();
        const sql::SQLString text = toClientText(connection().substituteStatementText(sql), encoding());
        return onClient([&] { return static_cast<std::int32_t>(clientStatement->executeUpdate(text)); });
    });
}

bool OCommonStatement::execute(const ovra::String& sql) {
    return guarded(*this, "OCommonStatement::execute", ClientErrorOnly, [&] {
        dropPendingResult();
        const sql::SQLString text = toClientText(connection().substituteStatementText(sql), encoding());
        return onClient([&] {
            // A SELECT yields true and its rows wait in pendingResult; an UPDATE yields false and
            // nothing is held. As in executeQuery, the rows are taken before further results are
            // drained.
            const bool yieldedRows = holdResultIf(clientStatement->execute(text));
            if (yieldedRows) dropFurtherResults(*clientStatement);
            return yieldedRows;
        });
    });
}

ovra::Reference<tolq::XConnection> OCommonStatement::getConnection() {
    return guarded(*this, "OCommonStatement::getConnection", ClientErrorOnly,
                   [&] { return ovra::Reference<tolq::XConnection>(parentReference.get()); });
}

ovra::Any OCommonStatement::getWarnings() {
    return guarded(*this, "OCommonStatement::getWarnings", ClientErrorOnly, [&] { return ovra::Any(lastWarning); });
}

// Puts a default SQLWarning in place of the old one, so getWarnings afterwards still answers with
// a warning value, a blank one, and not with an empty Any.
void OCommonStatement::clearWarnings() {
    guarded(*this, "OCommonStatement::clearWarnings", ClientErrorOnly, [&] { lastWarning = tolq::SQLWarning(); });
}

void OCommonStatement::cancel() {
    // Running statements are not interrupted; the lock makes a caller wait for them.
    guarded(*this, "OCommonStatement::cancel", ClientErrorOnly, [] {});
}

// The empty guarded call performs the frame's checks and nothing else. dispose follows after the
// frame has ended, because disposing must give up the connection without the statement mutex held.
void OCommonStatement::close() {
    guarded(*this, "OCommonStatement::close", ClientErrorOnly, [] {});
    dispose();
}

ovra::Reference<tolq::XResultSet> OCommonStatement::getResultSet() {
    return guarded(*this, "OCommonStatement::getResultSet", ClientErrorOnly, [&] {
        // Rows parked by execute have priority; without them the client statement itself is asked.
        // In both cases makeResultSet turns a null result into an empty reference.
        if (pendingResult) return makeResultSet(takePendingResult());
        return makeResultSet(onClient([&] { return ownResult(clientStatement->getResultSet()); }));
    });
}

// Answers outside the guarded frame, so none of the frame's checks apply, unlike in getMoreResults
// below.
std::int32_t OCommonStatement::getUpdateCount() { return 0; }

bool OCommonStatement::getMoreResults() {
    return guarded(*this, "OCommonStatement::getMoreResults", ClientErrorOnly, [] { return false; });
}

// Properties: declared for the host, neither stored nor passed on.

ovra::Reference<ovra::XPropertySetInfo> OCommonStatement::getPropertySetInfo() {
    return ovra::createPropertySetInfo(getInfoHelper());
}

ovra::IPropertyArrayHelper& OCommonStatement::getInfoHelper() { return *getSharedArrayHelper(); }

ovra::IPropertyArrayHelper* OCommonStatement::createArrayHelper() const {
    PropertyNameMap& names = PropertyNameMap::instance();
    // Looks up the name from the id, so the two cannot disagree. A new property has to be inserted
    // where its name sorts, not simply appended.
    const auto describe = [&](std::int32_t id, const ovra::Type& type) {
        return ovra::Property{names.nameForId(id), id, type, 0};
    };
    const ovra::Type& int32Type = ovra::typeOf<std::int32_t>();
    const ovra::Type& boolType = ovra::typeOf<bool>();
    // In ascending order of name.
    return new ovra::OPropertyArrayHelper(
        ovra::Sequence<ovra::Property>{
            describe(PropertyId::CURSORNAME, ovra::typeOf<ovra::String>()),
            describe(PropertyId::ESCAPEPROCESSING, boolType),
            describe(PropertyId::FETCHDIRECTION, int32Type),
            describe(PropertyId::FETCHSIZE, int32Type),
            describe(PropertyId::MAXFIELDSIZE, int32Type),
            describe(PropertyId::MAXROWS, int32Type),
            describe(PropertyId::QUERYTIMEOUT, int32Type),
            describe(PropertyId::RESULTSETCONCURRENCY, int32Type),
            describe(PropertyId::RESULTSETTYPE, int32Type),
            describe(PropertyId::USEBOOKMARKS, boolType),
        },
        true);
}

// Only USEBOOKMARKS is given a value; for any other handle the caller's value stays as it was
// passed in.
void OCommonStatement::getFastPropertyValue(ovra::Any& value, std::int32_t handle) const {
    if (handle == PropertyId::USEBOOKMARKS) value = false;
}

// Reports false and fills in neither output value. Together with the empty setter below this means
// that a host setting USEBOOKMARKS to true still reads back false.
bool OCommonStatement::convertFastPropertyValue(ovra::Any&, ovra::Any&, std::int32_t, const ovra::Any&) {
    return false;
}

void OCommonStatement::setFastPropertyValue_NoBroadcast(std::int32_t, const ovra::Any&) {}

// OStatement

OStatement::OStatement(OConnection* connection, std::shared_ptr<sql::Statement> clientStatement)
    : OCommonStatement(connection, std::move(clientStatement)) {}

// The batch interface belongs to this class and not to the common base, so it is answered here
// before the base is asked.
ovra::Any OStatement::queryInterface(const ovra::Type& type) {
    if (type == tolq::XBatchExecution::staticType())
        return ovra::Any(ovra::Reference<tolq::XBatchExecution>(static_cast<tolq::XBatchExecution*>(this)));
    return OCommonStatement::queryInterface(type);
}

void OStatement::acquire() noexcept { OCommonStatement::acquire(); }

void OStatement::release() noexcept { OCommonStatement::release(); }

void OStatement::addBatch(const ovra::String&) {
    // Accepted and never run.
    guarded(*this, "OStatement::addBatch", ClientErrorOnly, [] {});
}

// addBatch keeps nothing, so there is nothing to clear.
void OStatement::clearBatch() {}

// The sequence has no entries however many statements were added; after two addBatch calls its
// length is still 0.
ovra::Sequence<std::int32_t> OStatement::executeBatch() {
    return guarded(*this, "OStatement::executeBatch", ClientErrorOnly, [] { return ovra::Sequence<std::int32_t>(); });
}

ovra::String OStatement::getImplementationName() { return ovra::String::fromAscii(implementationName); }

// Checks against the same list that getSupportedServiceNames returns, so a name added there is
// recognised here too.
bool OStatement::supportsService(const ovra::String& name) {
    return listsService(getSupportedServiceNames(), name);
}

ovra::Sequence<ovra::String> OStatement::getSupportedServiceNames() { return {ovra::String::fromAscii(serviceName)}; }

} // namespace connectivity::krelo
