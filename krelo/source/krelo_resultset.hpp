#pragma once

// A Connector/C++ result set seen by the host as a read-only, scrollable
// result set.

#include "krelo_clientlock.hpp"
#include "krelo_lifetime.hpp"
#include "krelo_tools.hpp"

#include <ovra/propertyset.hpp>
#include <tolq/resultset.hpp>
#include <tolqx/rowlocate.hpp>

#include <cppconn/resultset.h>

#include <memory>
#include <vector>

namespace connectivity::krelo {

using OResultSet_Base =
    ovra::WeakComponentImplHelper<tolq::XResultSet, tolq::XRow, tolq::XResultSetMetaDataSupplier, ovra::XCancellable,
                                  tolq::XWarningsSupplier, tolq::XResultSetUpdate, tolq::XRowUpdate,
                                  tolqx::XRowLocate, tolqx::XDeleteRows, tolq::XCloseable, tolq::XColumnLocate,
                                  ovra::XServiceInfo>;

// How a result set reaches its rows: through its connection's client lock,
// and whether its cursor moves through the statement's handle (the rows of a
// prepared statement), which is then done holding that lock. Rows already
// fetched are read without it.
struct RowAccess {
    SharedClientLock clientLock;
    bool throughStatement = false;
};

class OResultSet : public OBase_Mutex,
                   public OResultSet_Base,
                   public ovra::OPropertySetHelper,
                   public OPropertyArrayUsageHelper<OResultSet> {
public:
    // The Connector/C++ result set is shared with the metadata objects made
    // from it and deleted when the last of them is gone. Throws the host
    // SQLException (without context) when its column count cannot be read.
    OResultSet(ovra::XInterface* statement, std::shared_ptr<sql::ResultSet> clientResultSet, RowAccess rowAccess,
               ovra::TextEncoding encoding);

    // XInterface
    ovra::Any queryInterface(const ovra::Type& type) override;
    void acquire() noexcept override;
    void release() noexcept override;

    // XTypeProvider
    ovra::Sequence<ovra::Type> getTypes() override;
    ovra::Sequence<std::int8_t> getImplementationId() override;

    // XPropertySet, XMultiPropertySet
    ovra::Reference<ovra::XPropertySetInfo> getPropertySetInfo() override;

    // XResultSet
    bool next() override;
    bool isBeforeFirst() override;
    bool isAfterLast() override;
    bool isFirst() override;
    bool isLast() override;
    void beforeFirst() override;
    void afterLast() override;
    bool first() override;
    bool last() override;
    std::int32_t getRow() override;
    bool absolute(std::int32_t row) override;
    bool relative(std::int32_t rows) override;
    bool previous() override;
    void refreshRow() override;
    bool rowUpdated() override;
    bool rowInserted() override;
    bool rowDeleted() override;
    ovra::Reference<ovra::XInterface> getStatement() override;

    // XRow
    bool wasNull() override;
    ovra::String getString(std::int32_t column) override;
    bool getBoolean(std::int32_t column) override;
    std::int8_t getByte(std::int32_t column) override;
    std::int16_t getShort(std::int32_t column) override;
    std::int32_t getInt(std::int32_t column) override;
    std::int64_t getLong(std::int32_t column) override;
    float getFloat(std::int32_t column) override;
    double getDouble(std::int32_t column) override;
    ovra::Sequence<std::int8_t> getBytes(std::int32_t column) override;
    tolq::Date getDate(std::int32_t column) override;
    tolq::Time getTime(std::int32_t column) override;
    tolq::DateTime getTimestamp(std::int32_t column) override;
    ovra::Reference<ovra::XInputStream> getBinaryStream(std::int32_t column) override;
    ovra::Reference<ovra::XInputStream> getCharacterStream(std::int32_t column) override;
    ovra::Any getObject(std::int32_t column, const ovra::Reference<ovra::XNameAccess>& typeMap) override;
    ovra::Reference<tolq::XRef> getRef(std::int32_t column) override;
    ovra::Reference<tolq::XBlob> getBlob(std::int32_t column) override;
    ovra::Reference<tolq::XClob> getClob(std::int32_t column) override;
    ovra::Reference<tolq::XArray> getArray(std::int32_t column) override;

    // XResultSetMetaDataSupplier
    ovra::Reference<tolq::XResultSetMetaData> getMetaData() override;

    // XCancellable
    void cancel() override;

    // XWarningsSupplier
    ovra::Any getWarnings() override;
    void clearWarnings() override;

    // XResultSetUpdate
    void insertRow() override;
    void updateRow() override;
    void deleteRow() override;
    void cancelRowUpdates() override;
    void moveToInsertRow() override;
    void moveToCurrentRow() override;

    // XRowUpdate
    void updateNull(std::int32_t column) override;
    void updateBoolean(std::int32_t column, bool x) override;
    void updateByte(std::int32_t column, std::int8_t x) override;
    void updateShort(std::int32_t column, std::int16_t x) override;
    void updateInt(std::int32_t column, std::int32_t x) override;
    void updateLong(std::int32_t column, std::int64_t x) override;
    void updateFloat(std::int32_t column, float x) override;
    void updateDouble(std::int32_t column, double x) override;
    void updateString(std::int32_t column, const ovra::String& x) override;
    void updateBytes(std::int32_t column, const ovra::Sequence<std::int8_t>& x) override;
    void updateDate(std::int32_t column, const tolq::Date& x) override;
    void updateTime(std::int32_t column, const tolq::Time& x) override;
    void updateTimestamp(std::int32_t column, const tolq::DateTime& x) override;
    void updateBinaryStream(std::int32_t column, const ovra::Reference<ovra::XInputStream>& x,
                            std::int32_t length) override;
    void updateCharacterStream(std::int32_t column, const ovra::Reference<ovra::XInputStream>& x,
                               std::int32_t length) override;
    void updateObject(std::int32_t column, const ovra::Any& x) override;
    void updateNumericObject(std::int32_t column, const ovra::Any& x, std::int32_t scale) override;

    // XRowLocate
    ovra::Any getBookmark() override;
    bool moveToBookmark(const ovra::Any& bookmark) override;
    bool moveRelativeToBookmark(const ovra::Any& bookmark, std::int32_t rows) override;
    std::int32_t compareBookmarks(const ovra::Any& first, const ovra::Any& second) override;
    bool hasOrderedBookmarks() override;
    std::int32_t hashBookmark(const ovra::Any& bookmark) override;

    // XDeleteRows
    ovra::Sequence<std::int32_t> deleteRows(const ovra::Sequence<ovra::Any>& rows) override;

    // XCloseable
    void close() override;

    // XColumnLocate
    std::int32_t findColumn(const ovra::String& columnName) override;

    // XServiceInfo
    ovra::String getImplementationName() override;
    bool supportsService(const ovra::String& serviceName) override;
    ovra::Sequence<ovra::String> getSupportedServiceNames() override;

    // Why a result set stopped serving rows while still open.
    enum class Detachment : std::uint8_t { None, StatementRanAgain, StatementClosed };

    // A prepared statement's Connector/C++ result sets read their rows through
    // the statement's handle: after the statement runs again they would serve
    // the new execution's rows, and once the connection is gone they crash.
    // So the statement calls this (under its own mutex) before it runs again
    // or goes away: the Connector/C++ result set is closed, and every guarded
    // operation but close then fails with SQLSTATE "HY010".
    void detach(Detachment reason) noexcept;

    // For the guarded frame.
    static constexpr WhileDisposing whileDisposing = WhileDisposing::Refuse;
    ovra::XInterface* boundaryContext() noexcept { return static_cast<tolq::XResultSet*>(this); }
    ovra::TextEncoding encoding() const noexcept { return textEncoding; }
    // Every operation but close: a detached result set can still be closed.
    void ensureServing(const char* operationName) {
        if (detachment != Detachment::None && operationName != closeName) [[unlikely]]
            raiseDetached(operationName);
    }
    static constexpr const char* closeName = "OResultSet::close";

protected:
    ~OResultSet() override;
    void disposing() override;

    // OPropertySetHelper
    using ovra::OPropertySetHelper::getFastPropertyValue;
    void getFastPropertyValue(ovra::Any& value, std::int32_t handle) const override;
    ovra::IPropertyArrayHelper& getInfoHelper() override;
    bool convertFastPropertyValue(ovra::Any& convertedValue, ovra::Any& oldValue, std::int32_t handle,
                                  const ovra::Any& value) override;
    void setFastPropertyValue_NoBroadcast(std::int32_t handle, const ovra::Any& value) override;

    // OPropertyArrayUsageHelper
    ovra::IPropertyArrayHelper* createArrayHelper() const override;

private:
    // Throws "index out of range" unless 1 <= column <= columnCount.
    void checkColumnIndex(std::int32_t column) {
        // 1 <= column <= columnCount as one unsigned comparison.
        if (static_cast<std::uint32_t>(column) - 1u < static_cast<std::uint32_t>(columnCount)) [[likely]]
            return;
        raiseIndexOutOfRange();
    }
    [[noreturn]] void raiseIndexOutOfRange();
    // Whether getDouble and getFloat read the column's number from its text.
    // Connector/C++ reads a text value as a long double and narrows it, which
    // rounds twice (a DOUBLE read back would differ from the stored value in
    // its last bit now and then); the text is read here instead, correctly
    // rounded. Not for BIT columns, which Connector/C++ reads as a signed
    // 64-bit integer, nor for the rows of a prepared statement: the binary
    // protocol carries the value itself, handed over exactly.
    bool readsNumberFromText(std::int32_t column);
    // The operations this result set does not support, after the frame's checks.
    [[noreturn]] void refuse(const char* operationName);
    [[noreturn]] void refuseForColumn(const char* operationName, std::int32_t column);
    // The current value as the client's bytes; empty for SQL NULL. Called inside the frame.
    sql::SQLString readText(std::int32_t column);
    [[noreturn]] void raiseDetached(const char* operationName);
    // The frame of a cursor move: guarded, and under the client lock when the
    // rows are reached through the statement's handle.
    template <typename Work>
    decltype(auto) onCursor(const char* operationName, Work&& work) {
        return guarded(*this, operationName, ClientErrorOnly, [&] {
            if (rowAccess.throughStatement) return rowAccess.clientLock->run(work);
            return work();
        });
    }

    ovra::WeakReferenceHelper parentStatement;
    ovra::Reference<tolq::XResultSetMetaData> columnMetaData;
    std::shared_ptr<sql::ResultSet> clientResultSet;
    const RowAccess rowAccess;
    std::int32_t columnCount = 0;
    const ovra::TextEncoding textEncoding;
    // Set and read under the mutex.
    Detachment detachment = Detachment::None;
    // By column (from 1), filled at the first number read: see readsNumberFromText.
    std::vector<bool> numberTextColumns;
};

} // namespace connectivity::krelo
