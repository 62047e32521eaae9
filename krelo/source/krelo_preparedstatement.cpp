#include "krelo_preparedstatement.hpp"

#include "krelo_resultsetmetadata.hpp"

#include <cppconn/parameter_metadata.h>
#include <sqlscan/scanner.hpp>

#include <array>
#include <cstring>
#include <utility>


namespace connectivity::krelo {

namespace {

constexpr const char* implementationName = "com.vesk.orlin.tolqx.krelo.PreparedStatement";
constexpr const char* serviceName = "com.vesk.orlin.tolq.PreparedStatement";
constexpr const char* setObjectWithInfoName = "OPreparedStatement::setObjectWithInfo";

// Whether the first keyword of `text`, after blanks and comments, is CALL.
// An executable comment ("/*!50000 CALL p() */") is entered, as the server
// runs what it holds.
bool isProcedureCall(std::string_view text) {
    return sqlscan::sameKeyword(sqlscan::firstWord(text, sqlscan::ExecutableComments::Enter), "call");
}

std::int32_t readParameterCount(sql::PreparedStatement& clientStatement, ClientLock& clientLock,
                                ovra::TextEncoding encoding) {
    try {
        return clientLock.run([&] { return clientStatement.getParameterMetaData()->getParameterCount(); });
    } catch (const sql::SQLException& error) {
        // Without context: the statement being built must not be referenced
        // while it cannot be counted yet, and it will never exist.
        raiseFromClientError("OPreparedStatement::OPreparedStatement", error, ovra::Reference<ovra::XInterface>(), encoding);
    }
}

} // namespace

OPreparedStatement::OPreparedStatement(OConnection* connection,
                                       std::shared_ptr<sql::PreparedStatement> clientStatement,
                                       std::string_view statementText)
    : OCommonStatement(connection, std::move(clientStatement)), callsProcedure(isProcedureCall(statementText)) {
    parameterCount = readParameterCount(clientPrepared(), *connection->getSettings().clientLock, encoding());
}

ovra::Any OPreparedStatement::queryInterface(const ovra::Type& type) {
    ovra::Any answer = OCommonStatement::queryInterface(type);
    return answer.hasValue() ? answer : queryImplHelper(type);
}

void OPreparedStatement::acquire() noexcept { OCommonStatement::acquire(); }

void OPreparedStatement::release() noexcept { OCommonStatement::release(); }

ovra::Sequence<ovra::Type> OPreparedStatement::getTypes() {
    std::vector<ovra::Type> types;
    implHelperTypes(types);
    // The statement's own interface is listed first; XParameters leads the
    // bases only so that a setter called through it needs no thunk.
    std::swap(types[0], types[1]);
    for (const ovra::Type& type : OCommonStatement::getTypes()) types.push_back(type);
    return ovra::Sequence<ovra::Type>(std::move(types));
}

// XPreparedStatement

ovra::Reference<tolq::XResultSet> OPreparedStatement::executeQuery() {
    return guarded(*this, "OPreparedStatement::executeQuery", ClientErrorOnly, [&] {
        leaveEarlierResults();
        bool refused = false;
        std::shared_ptr<sql::ResultSet> rows = onClient([&] {
            std::shared_ptr<sql::ResultSet> result = ownResult(clientPrepared().executeQuery());
            // A CALL without rows answers with an empty result that has no columns.
            refused = callsProcedure && result && result->getMetaData()->getColumnCount() > 0;
            if (refused) discardResults(std::move(result));
            return result;
        });
        if (refused) refuseRowsOfProcedure("OPreparedStatement::executeQuery");
        return handOut(makeResultSet(std::move(rows), true));
    });
}

std::int32_t OPreparedStatement::executeUpdate() {
    return guarded(*this, "OPreparedStatement::executeUpdate", ClientErrorOnly, [&] {
        leaveEarlierResults();
        return onClient([&] {
            const int count = clientPrepared().executeUpdate();
            // The count of a statement that yielded rows, which nobody asked for.
            if (count == -1) [[unlikely]]
                discardCurrentResults();
            return static_cast<std::int32_t>(count);
        });
    });
}

bool OPreparedStatement::execute() {
    return guarded(*this, "OPreparedStatement::execute", ClientErrorOnly, [&] {
        leaveEarlierResults();
        bool refused = false;
        const bool yieldedRows = onClient([&] {
            const bool rows = clientPrepared().execute();
            refused = rows && callsProcedure;
            if (refused) discardCurrentResults();
            return refused ? false : holdResultIf(rows);
        });
        if (refused) refuseRowsOfProcedure("OPreparedStatement::execute");
        return yieldedRows;
    });
}

void OPreparedStatement::discardCurrentResults() { discardResults(ownResult(clientPrepared().getResultSet())); }

void OPreparedStatement::discardResults(std::shared_ptr<sql::ResultSet> current) {
    // Deleting a result set frees its rows; the client then moves past it.
    current.reset();
    while (clientPrepared().getMoreResults()) delete clientPrepared().getResultSet();
}

void OPreparedStatement::refuseRowsOfProcedure(const char* operationName) {
    std::string message = operationName;
    message += ": the called procedure returned rows, which a prepared statement cannot hand out; "
               "they were discarded after the procedure ran. Call it through a plain statement.";
    raiseUnsupported(message, boundaryContext());
}

ovra::Reference<tolq::XResultSet> OPreparedStatement::getResultSet() {
    // Connector/C++ would store the statement's result again and fail with
    // "Commands out of sync", or hand out an empty result after a statement
    // without rows; the only current result is the one execute holds.
    return guarded(*this, "OPreparedStatement::getResultSet", ClientErrorOnly, [&] {
        if (!holdsResult()) return ovra::Reference<tolq::XResultSet>();
        return handOut(makeResultSet(takePendingResult(), true));
    });
}

void OPreparedStatement::leaveEarlierResults() noexcept {
    dropPendingResult();
    if (!handedOut.empty()) detachResultSets(OResultSet::Detachment::StatementRanAgain);
}

ovra::Reference<tolq::XResultSet> OPreparedStatement::handOut(const ovra::Reference<OResultSet>& resultSet) {
    if (resultSet.is()) handedOut.emplace_back(resultSet.get(), static_cast<tolq::XResultSet*>(resultSet.get()));
    return resultSet;
}

void OPreparedStatement::detachResultSets(OResultSet::Detachment reason) noexcept {
    for (const WeakObject<OResultSet>& entry : handedOut) {
        // Held while it is detached; one already gone is skipped.
        if (const auto resultSet = entry.get()) resultSet->detach(reason);
    }
    handedOut.clear();
}

void OPreparedStatement::disposing() {
    {
        // Before the Connector/C++ statement, and with it the connection, may go.
        ovra::MutexGuard guard(mutex);
        detachResultSets(OResultSet::Detachment::StatementClosed);
    }
    OCommonStatement::disposing();
}

ovra::Reference<tolq::XConnection> OPreparedStatement::getConnection() { return OCommonStatement::getConnection(); }

// XParameters

void OPreparedStatement::disposalBegins() noexcept { parameterCount = 0; }

void OPreparedStatement::refuseParameterIndex() {
    // Disposed first, as every other call of a disposed statement answers.
    ensureNotDisposed(broadcastHelper.disposedOrDisposing());
    raiseDriverError(ovra::String::fromAscii("Parameter index out of range"), boundaryContext(), 1);
}

template <auto Setter, typename Value, typename Work>
[[gnu::always_inline]] inline void OPreparedStatement::setParameter(const char* setterName, std::int32_t parameterIndex,
                                                                    const Value& x, Work&& work) {
    guardedWaitingAside<Setter>(*this, setterName, NotImplementedClause, [&] {
        checkColumnIndex(parameterIndex);
        work(static_cast<unsigned int>(parameterIndex));
    }, parameterIndex, x);
}

namespace {

// Storage of the parameter text kept for the next parameter at most; beyond
// it a text's storage is given back once it is set.
constexpr std::size_t keptTextCapacity = 64 * 1024;

// What a client string holds without allocating, and a text of that length.
constexpr std::size_t smallText = std::string().capacity();
constexpr std::array<char, smallText> smallBlank = [] {
    std::array<char, smallText> blank{};
    blank.fill(' ');
    return blank;
}();

// Gives back what a long text grew, however the setter ends.
struct LongTextRelease {
    std::string& text;
    ~LongTextRelease() {
        if (text.capacity() > keptTextCapacity) [[unlikely]]
            std::string().swap(text);
    }
};

} // namespace

void OPreparedStatement::refuseParameter(const char* setterName, std::int32_t parameterIndex) {
    guarded(*this, setterName, NotImplementedClause, [&] {
        checkColumnIndex(parameterIndex);
        raiseFeatureNotImplemented(setterName, boundaryContext());
    });
}

void OPreparedStatement::setNull(std::int32_t parameterIndex, std::int32_t sqlType) {
    setParameter<&OPreparedStatement::setNull>("OPreparedStatement::setNull", parameterIndex, sqlType,
        [&](unsigned int index) { clientPrepared().setNull(index, sqlType); });
}

void OPreparedStatement::setObjectNull(std::int32_t parameterIndex, std::int32_t, const ovra::String&) {
    refuseParameter("OPreparedStatement::setObjectNull", parameterIndex);
}

void OPreparedStatement::setBoolean(std::int32_t parameterIndex, bool x) {
    setParameter<&OPreparedStatement::setBoolean>("OPreparedStatement::setBoolean", parameterIndex, x,
        [&](unsigned int index) { clientPrepared().setBoolean(index, x); });
}

void OPreparedStatement::setByte(std::int32_t parameterIndex, std::int8_t x) {
    setParameter<&OPreparedStatement::setByte>("OPreparedStatement::setByte", parameterIndex, x,
        [&](unsigned int index) { clientPrepared().setInt(index, x); });
}

void OPreparedStatement::setShort(std::int32_t parameterIndex, std::int16_t x) {
    setParameter<&OPreparedStatement::setShort>("OPreparedStatement::setShort", parameterIndex, x,
        [&](unsigned int index) { clientPrepared().setInt(index, x); });
}

void OPreparedStatement::setInt(std::int32_t parameterIndex, std::int32_t x) {
    setParameter<&OPreparedStatement::setInt>("OPreparedStatement::setInt", parameterIndex, x,
        [&](unsigned int index) { clientPrepared().setInt(index, x); });
}

void OPreparedStatement::setLong(std::int32_t parameterIndex, std::int64_t x) {
    setParameter<&OPreparedStatement::setLong>("OPreparedStatement::setLong", parameterIndex, x,
        [&](unsigned int index) { clientPrepared().setInt64(index, x); });
}

void OPreparedStatement::setFloat(std::int32_t parameterIndex, float x) {
    setParameter<&OPreparedStatement::setFloat>("OPreparedStatement::setFloat", parameterIndex, x,
        [&](unsigned int index) {
            clientPrepared().setDouble(index, static_cast<double>(x));
        });
}

void OPreparedStatement::setDouble(std::int32_t parameterIndex, double x) {
    setParameter<&OPreparedStatement::setDouble>("OPreparedStatement::setDouble", parameterIndex, x,
        [&](unsigned int index) { clientPrepared().setDouble(index, x); });
}

void OPreparedStatement::setString(std::int32_t parameterIndex, const ovra::String& x) {
    setParameter<&OPreparedStatement::setString>("OPreparedStatement::setString", parameterIndex, x,
        [&](unsigned int index) {
            // Sent as a parameter value, never spliced into statement text.
            const LongTextRelease release{*parameterText.operator->()};
            // The text first, then the client's statement: nothing of the call
            // is held across the conversion.
            toClientText(x, encoding(), parameterText);
            clientPrepared().setString(index, parameterText);
        });
}

void OPreparedStatement::setBytes(std::int32_t parameterIndex, const ovra::Sequence<std::int8_t>& x) {
    setParameter<&OPreparedStatement::setBytes>("OPreparedStatement::setBytes", parameterIndex, x,
        [&](unsigned int index) {
            // Every byte, zero bytes included.
            clientPrepared().setString(index, sql::SQLString(reinterpret_cast<const char*>(x.data()), x.size()));
        });
}

template <typename Write>
[[gnu::always_inline]] inline void OPreparedStatement::setSmallDateTimeText(unsigned int index, Write&& write) {
    sql::SQLString small(smallBlank.data(), smallText);
    char* out = small->data();
    small->erase(static_cast<std::size_t>(write(out) - out));
    clientPrepared().setDateTime(index, small);
}

[[gnu::always_inline]] inline void OPreparedStatement::setDateTimeText(unsigned int index, const TimeText& text) {
    // Times (and the unusual dates) that fit the small buffer: the whole of it
    // is copied (the text's buffer has zeros after the text), a copy of fixed
    // size. Longer texts (most date-times) go through the reused parameter
    // text. Neither allocates.
    static_assert(sizeof(text.bytes) >= smallText);
    if (text.length <= smallText)
        return setSmallDateTimeText(index, [&](char* out) {
            std::memcpy(out, text.bytes, smallText);
            return out + text.length;
        });
    parameterText->assign(text.view());
    clientPrepared().setDateTime(index, parameterText);
}

void OPreparedStatement::setDate(std::int32_t parameterIndex, const tolq::Date& x) {
    setParameter<&OPreparedStatement::setDate>("OPreparedStatement::setDate", parameterIndex, x,
        [&](unsigned int index) {
            // The usual date is written straight into the small buffer.
            static_assert(usualDateLength <= smallText);
            if (isUsualDate(x)) [[likely]]
                return setSmallDateTimeText(index, [&](char* out) { return writeUsualDate(out, x); });
            setDateTimeText(index, dateText(x));
        });
}

void OPreparedStatement::setTime(std::int32_t parameterIndex, const tolq::Time& x) {
    setParameter<&OPreparedStatement::setTime>("OPreparedStatement::setTime", parameterIndex, x,
        [&](unsigned int index) {
            setDateTimeText(index, timeText(x));
        });
}

void OPreparedStatement::setTimestamp(std::int32_t parameterIndex, const tolq::DateTime& x) {
    setParameter<&OPreparedStatement::setTimestamp>("OPreparedStatement::setTimestamp", parameterIndex, x,
        [&](unsigned int index) {
            setDateTimeText(index, dateTimeText(x));
        });
}


void OPreparedStatement::setBinaryStream(std::int32_t parameterIndex, const ovra::Reference<ovra::XInputStream>&,
                                         std::int32_t) {
    refuseParameter("OPreparedStatement::setBinaryStream", parameterIndex);
}

void OPreparedStatement::setCharacterStream(std::int32_t parameterIndex, const ovra::Reference<ovra::XInputStream>&,
                                            std::int32_t) {
    refuseParameter("OPreparedStatement::setCharacterStream", parameterIndex);
}

void OPreparedStatement::setObject(std::int32_t parameterIndex, const ovra::Any&) {
    refuseParameter("OPreparedStatement::setObject", parameterIndex);
}

void OPreparedStatement::raiseInvalidObject() { raiseInvalidArguments(setObjectWithInfoName, boundaryContext()); }

namespace {

// One way a value may become a parameter: true when the value holds a
// `Value` (by the value container's extraction rules), which then goes to the
// statement's own setter.
using Extraction = bool (*)(OPreparedStatement& statement, std::int32_t index, const ovra::Any& value);

template <typename Value, auto setter>
bool extractInto(OPreparedStatement& statement, std::int32_t index, const ovra::Any& value) {
    Value extracted{};
    if (!(value >>= extracted)) return false;
    // The setter's own conversions apply: an integer for BIT sets "not zero",
    // one for TINYINT or SMALLINT keeps the low bits.
    (statement.*setter)(index, extracted);
    return true;
}

bool extractStream(OPreparedStatement& statement, std::int32_t index, const ovra::Any& value) {
    ovra::Reference<ovra::XInputStream> stream;
    if (!(value >>= stream)) return false;
    statement.setBinaryStream(index, stream, stream->available());
    return true;
}

using P = OPreparedStatement;
constexpr Extraction asString = &extractInto<ovra::String, &P::setString>;
constexpr Extraction asDouble = &extractInto<double, &P::setDouble>;
constexpr Extraction asFloat = &extractInto<float, &P::setFloat>;
constexpr Extraction asLong = &extractInto<std::int64_t, &P::setLong>;
constexpr Extraction asInt = &extractInto<std::int32_t, &P::setInt>;
constexpr Extraction intAsShort = &extractInto<std::int32_t, &P::setShort>;
constexpr Extraction intAsByte = &extractInto<std::int32_t, &P::setByte>;
constexpr Extraction asBoolean = &extractInto<bool, &P::setBoolean>;
constexpr Extraction intAsBoolean = &extractInto<std::int32_t, &P::setBoolean>;
constexpr Extraction asDate = &extractInto<tolq::Date, &P::setDate>;
constexpr Extraction asTime = &extractInto<tolq::Time, &P::setTime>;
constexpr Extraction asTimestamp = &extractInto<tolq::DateTime, &P::setTimestamp>;
constexpr Extraction asBytes = &extractInto<ovra::Sequence<std::int8_t>, &P::setBytes>;
constexpr Extraction asBlob = &extractInto<ovra::Reference<tolq::XBlob>, &P::setBlob>;
constexpr Extraction asClob = &extractInto<ovra::Reference<tolq::XClob>, &P::setClob>;

// For each target SQL type, the extractions tried in order; the first that
// takes the value sets it. A target not listed, or a value none takes, is refused.
struct ObjectTarget {
    std::int32_t sqlType;
    std::array<Extraction, 4> extractions;
};
namespace DT = tolq::DataType;
constexpr ObjectTarget objectTargets[] = {
    {DT::NUMERIC, {asDouble, asString}},
    {DT::DECIMAL, {asDouble, asString}},
    {DT::CHAR, {asString}},
    {DT::VARCHAR, {asString}},
    {DT::LONGVARCHAR, {asString}},
    {DT::BIGINT, {asLong}},
    {DT::FLOAT, {asFloat, asDouble}},
    {DT::REAL, {asFloat, asDouble}},
    {DT::DOUBLE, {asDouble}},
    {DT::DATE, {asDate}},
    {DT::TIME, {asTime}},
    {DT::TIMESTAMP, {asTimestamp}},
    {DT::BINARY, {asBytes, asBlob, asClob, extractStream}},
    {DT::VARBINARY, {asBytes, asBlob, asClob, extractStream}},
    {DT::LONGVARBINARY, {asBytes, asBlob, asClob, extractStream}},
    {DT::BIT, {asBoolean, intAsBoolean}},
    {DT::BOOLEAN, {asBoolean, intAsBoolean}},
    {DT::TINYINT, {intAsByte}},
    {DT::SMALLINT, {intAsShort}},
    {DT::INTEGER, {asInt}},
};

bool setFromTable(OPreparedStatement& statement, std::int32_t index, const ovra::Any& value, std::int32_t sqlType) {
    for (const ObjectTarget& target : objectTargets) {
        if (target.sqlType != sqlType) continue;
        for (Extraction extraction : target.extractions)
            if (extraction && extraction(statement, index, value)) return true;
        return false;
    }
    return false;
}

} // namespace

void OPreparedStatement::setObjectWithInfo(std::int32_t parameterIndex, const ovra::Any& x, std::int32_t targetSqlType,
                                           std::int32_t) {
    // The typed setters the table calls are this object's own XParameters
    // operations; they take the (recursive) mutex and check again.
    guarded(*this, setObjectWithInfoName, ClientErrorOnly, [&] {
        checkColumnIndex(parameterIndex);
        if (!x.hasValue()) return setNull(parameterIndex, targetSqlType);
        if (!setFromTable(*this, parameterIndex, x, targetSqlType)) raiseInvalidObject();
    });
}

void OPreparedStatement::setRef(std::int32_t parameterIndex, const ovra::Reference<tolq::XRef>&) {
    refuseParameter("OPreparedStatement::setRef", parameterIndex);
}

void OPreparedStatement::setBlob(std::int32_t parameterIndex, const ovra::Reference<tolq::XBlob>&) {
    refuseParameter("OPreparedStatement::setBlob", parameterIndex);
}

void OPreparedStatement::setClob(std::int32_t parameterIndex, const ovra::Reference<tolq::XClob>&) {
    refuseParameter("OPreparedStatement::setClob", parameterIndex);
}

void OPreparedStatement::setArray(std::int32_t parameterIndex, const ovra::Reference<tolq::XArray>&) {
    refuseParameter("OPreparedStatement::setArray", parameterIndex);
}

void OPreparedStatement::clearParameters() {
    // Without the client lock, as the setters (it empties the same buffers).
    // The last text parameter goes with them.
    guarded(*this, "OPreparedStatement::clearParameters", NotImplementedClause, [&] {
        clientPrepared().clearParameters();
        std::string().swap(*parameterText.operator->());
    });
}

// XPreparedBatchExecution: batches are not supported; none of the three
// looks at the statement's state.

void OPreparedStatement::addBatch() {
    raiseFeatureNotImplemented("OPreparedStatement::addBatch", boundaryContext());
}

void OPreparedStatement::clearBatch() {
    raiseFeatureNotImplemented("OPreparedStatement::clearBatch", boundaryContext());
}

ovra::Sequence<std::int32_t> OPreparedStatement::executeBatch() { return {}; }

// XResultSetMetaDataSupplier

ovra::Reference<tolq::XResultSetMetaData> OPreparedStatement::getMetaData() {
    return guarded(*this, "OPreparedStatement::getMetaData", NotImplementedClause, [&] {
        if (!resultMetaData.is()) {
            sql::ResultSetMetaData* clientMetaData = onClient([&] { return clientPrepared().getMetaData(); });
            // The metadata belongs to the Connector/C++ statement; the object
            // shares it, so its answers outlive this statement's disposal.
            resultMetaData = new OResultSetMetaData(clientStatement, clientMetaData, encoding());
        }
        return resultMetaData;
    });
}

// XCloseable

void OPreparedStatement::close() {
    const bool cleared = guarded(*this, "OPreparedStatement::close", ClientErrorOnly, [&] {
        try {
            clearWarnings();
            clearParameters();
            return true;
        } catch (const tolq::SQLException&) {
            // The statement stays open and the caller hears nothing.
            return false;
        }
    });
    // Disposal runs without this statement's mutex: it gives up the
    // connection, whose mutex comes before statement mutexes.
    if (cleared) OCommonStatement::close();
}

// XServiceInfo

ovra::String OPreparedStatement::getImplementationName() { return ovra::String::fromAscii(implementationName); }

bool OPreparedStatement::supportsService(const ovra::String& name) {
    return listsService(getSupportedServiceNames(), name);
}

ovra::Sequence<ovra::String> OPreparedStatement::getSupportedServiceNames() {
    return {ovra::String::fromAscii(serviceName)};
}

} // namespace connectivity::krelo
