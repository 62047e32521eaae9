// Helpers of the database metadata tests: a service manager whose metadata
// result-set service records exactly what the driver hands it, drivers made
// with such a manager, and readers for the recorded rows.
#pragma once

#include <componenttest.hpp>
#include <statementtest.hpp>

#include <gtest/gtest.h>

#include <ovra/implbase.hpp>
#include <tolq/tolq.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace krelo::testing {

inline constexpr char metaDataResultSetService[] = "org.brevon.comp.helper.DatabaseMetaDataResultSet";

// The arguments of one XInitialization::initialize call.
struct HandedResult {
    ovra::Sequence<ovra::Any> arguments;

    // The kind; a test failure when argument 1 is no 32-bit integer.
    std::int32_t kind() const;
    // The rows, element 0 included; a test failure when argument 2 is no
    // sequence of sequences of values.
    std::vector<std::vector<ovra::Any>> rows() const;
};

// A result set whose cursor never finds a row, offering `Extra` beside XResultSet.
template <typename... Extra>
class RowlessResultSet : public ovra::WeakImplHelper<tolq::XResultSet, Extra...> {
public:
    bool next() override { return false; }
    bool isBeforeFirst() override { return false; }
    bool isAfterLast() override { return false; }
    bool isFirst() override { return false; }
    bool isLast() override { return false; }
    void beforeFirst() override {}
    void afterLast() override {}
    bool first() override { return false; }
    bool last() override { return false; }
    std::int32_t getRow() override { return 0; }
    bool absolute(std::int32_t) override { return false; }
    bool relative(std::int32_t) override { return false; }
    bool previous() override { return false; }
    void refreshRow() override {}
    bool rowUpdated() override { return false; }
    bool rowInserted() override { return false; }
    bool rowDeleted() override { return false; }
    ovra::Reference<ovra::XInterface> getStatement() override { return {}; }
};

// A service manager offering only the metadata result-set service, whose
// objects record what they are initialised with. Their XResultSet serves no rows.
class RecordingServices {
public:
    RecordingServices();
    const ovra::Reference<ovra::XMultiServiceFactory>& serviceManager() const { return manager; }
    // What the most recent initialize received; a test failure when none came
    // since the last call.
    HandedResult takeLast();
    // The rows of takeLast(), which must be of `kind` and have the shape of
    // expectRowShape(rows, nonText).
    std::vector<std::vector<ovra::Any>> takeRows(std::int32_t kind, std::initializer_list<std::size_t> nonText = {});
    int initializeCalls() const;

    struct Log;

private:
    std::shared_ptr<Log> log;
    ovra::Reference<ovra::XMultiServiceFactory> manager;
};

// The schema the catalog tests look at, made by createMetaDataSchema().
inline constexpr char metaSchema[] = "krelo_dbmeta";
// An account with nothing but SELECT on krelo_dbmeta.customers and on the
// column amount of krelo_dbmeta.orders; it has no password and connects over
// 127.0.0.1 only.
inline constexpr char readerAccount[] = "krelo_dbmeta_reader";

// Creates, where missing, krelo_dbmeta with the tables customers and orders
// (primary keys, a unique index, an index, a foreign key from orders to
// customers), the view customer_names, the procedure count_orders, and the
// reader account with its grants. Once per process.
void createMetaDataSchema();

// A connection of the reader account through `driver`.
ovra::Reference<tolq::XConnection> connectAsReader(const ovra::Reference<tolq::XDriver>& driver);

// A delegated question: the host method, which asks the Connector/C++ method
// of the same name, and the operation name its errors carry.
struct Question {
    const char* method;
    const char* boundaryName;
    std::function<void(tolq::XDatabaseMetaData&)> ask;
};
// Every delegated question of XDatabaseMetaData, in the interface's order.
const std::vector<Question>& delegatedQuestions();

// A driver of the component at `path` made with `manager`.
ovra::Reference<tolq::XDriver> createDriverWith(const ovra::Reference<ovra::XMultiServiceFactory>& manager,
                                                const std::string& path = componentPath());

// Every row has element 0 void and the same number of elements; columns
// (element 1 on) that are not in `nonText` hold host strings.
void expectRowShape(const std::vector<std::vector<ovra::Any>>& rows, std::initializer_list<std::size_t> nonText = {});

// Element `index` of the row as UTF-8; a test failure when it holds no string.
std::string textAt(const std::vector<ovra::Any>& row, std::size_t index);

// The texts of element `index` of every row.
std::vector<std::string> column(const std::vector<std::vector<ovra::Any>>& rows, std::size_t index);

// The metadata of a connection; a test failure when it has none.
ovra::Reference<tolq::XDatabaseMetaData> metaDataOf(const ovra::Reference<tolq::XConnection>& connection);

} // namespace krelo::testing
