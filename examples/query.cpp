// A host program using the krelo driver: load the component, connect, run a
// prepared query, read typed values and column metadata, handle an SQL error.
//   usage: krelo_example URL USER   (the password comes from KRELO_PASSWORD)
#include <ovra/factory.hpp>
#include <ovra/textencoding.hpp>
#include <services/hostservices.hpp>
#include <tolq/tolq.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

// Loads the driver component, connects with the given URL and user, and prints one prepared
// query's columns and rows. Text crosses the host API as UTF-16, so the two helpers here convert
// on the way in and out. A deliberately failing query then shows error handling before the
// connection is closed and the driver disposed. Exit code 2 means wrong usage or a URL the driver
// does not take, 1 a failed load or an SQL error.
static ovra::String text(const char* utf8) { return ovra::toUtf16(utf8, ovra::TEXTENCODING_UTF8); }
static std::string utf8(const ovra::String& s) { return ovra::fromUtf16(s, ovra::TEXTENCODING_UTF8); }

int main(int argc, char** argv) {
    // The comma operator prints first, then yields 2 as the return value.
    if (argc != 3) return std::fprintf(stderr, "usage: %s URL USER\n", argv[0]), 2;
    std::string why;
    auto factory = ovra::loadComponentFactory(KRELO_COMPONENT_PATH, text("com.vesk.orlin.comp.tolq.krelo.KreloDriver"),
                                              hostservices::createDefaultServiceManager(), &why);
    if (!factory) return std::fprintf(stderr, "%s\n", why.c_str()), 1;
    ovra::Reference<tolq::XDriver> driver(factory->createInstance(), ovra::Query);
    // getenv returns null when the variable is unset; an empty password is sent then.
    const char* password = std::getenv("KRELO_PASSWORD");
    ovra::Sequence<ovra::PropertyValue> info{{text("user"), 0, ovra::Any(text(argv[2])), 0},
                                            {text("password"), 0, ovra::Any(text(password ? password : "")), 0}};
    try {
        ovra::Reference<tolq::XConnection> connection = driver->connect(text(argv[1]), info);
        // A URL the driver does not accept shows up as an empty reference, not as an SQLException,
        // so it needs its own check.
        if (!connection) return std::fprintf(stderr, "not a krelo URL: %s\n", argv[1]), 2;

        auto statement = connection->prepareStatement(text("SELECT CONCAT('hello, ', ?) AS greeting, "
                                                           "? * 7 AS answer, DATE '2024-02-29' AS leap_day"));
        ovra::Reference<tolq::XParameters> parameters(statement, ovra::Query);
        parameters->setString(1, text("world"));
        // Parameters count from 1 in the order of the question marks; 6 * 7 makes answer 42.
        parameters->setInt(2, 6);
        auto rows = statement->executeQuery();
        ovra::Reference<tolq::XResultSetMetaDataSupplier> supplier(rows, ovra::Query);
        auto columns = supplier->getMetaData();
        // Columns count from 1 too, hence the inclusive bound.
        for (std::int32_t i = 1; i <= columns->getColumnCount(); ++i)
            std::printf("%s %s\n", utf8(columns->getColumnLabel(i)).c_str(), utf8(columns->getColumnTypeName(i)).c_str());
        ovra::Reference<tolq::XRow> row(rows, ovra::Query);
        // The cursor starts before the first row, so next() must succeed before any getter. The
        // single row prints as "hello, world | 42 | 2024-02-29".
        while (rows->next()) {
            const tolq::Date day = row->getDate(3);
            std::printf("%s | %d | %04d-%02d-%02d\n", utf8(row->getString(1)).c_str(), row->getInt(2), day.Year,
                        day.Month, day.Day);
        }
        // The inner try keeps the expected error local; the outer handler would skip close() and
        // end the program with 1.
        try {
            connection->createStatement()->executeQuery(text("SELECT no_such_column"));
        } catch (const tolq::SQLException& e) {
            std::printf("refused: SQLSTATE %s, error %d: %s\n", utf8(e.SQLState).c_str(), e.ErrorCode,
                        utf8(e.Message).c_str());
        }
        connection->close();
    } catch (const tolq::SQLException& e) {
        std::fprintf(stderr, "SQLSTATE %s, error %d: %s\n", utf8(e.SQLState).c_str(), e.ErrorCode, utf8(e.Message).c_str());
        return 1;
    }
    // Comes after the try block, so the connection is closed and its references are released
    // before the driver is disposed.
    ovra::Reference<ovra::XComponent>(driver, ovra::Query)->dispose();
    return 0;
}
