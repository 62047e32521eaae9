// Prepared statements over the stand-in Connector/C++: the exact calls the
// setters make, refusals and failures that a real server never produces, and
// the lifetime of the Connector/C++ statement behind the metadata object.

#include "preparedtest.hpp"

#include <standin_control.hpp>

#include <array>
#include <functional>
#include <limits>

namespace krelo::testing {
namespace {

namespace standin = krelo::standin;
namespace DataType = tolq::DataType;

// One marker, so the tests bind parameter 1 of this statement.
const std::string insertSql = "INSERT INTO t VALUES (?)";

class StandinPreparedStatementTest : public ::testing::Test {
protected:
    // The order matters. The reset comes before the driver is created, so that nothing left by an
    // earlier test meets this one, and clearCalls comes last, so that the calls made by connecting
    // and preparing do not count among those a test compares.
    void SetUp() override {
        standin::reset();
        driver = createDriver(standin::componentPath());
        connection = driver->connect(ovra::String(u"tolq:krelo:localhost:3306/db"),
                                     {property("user", std::string("u")), property("password", std::string("p"))});
        ASSERT_TRUE(connection.is());
        statement = connection->prepareStatement(fromUtf8(insertSql));
        ASSERT_TRUE(statement.is());
        // This is another interface of the same statement object, so what is set through it is
        // what the statement executes with.
        parameters = parametersOf(statement);
        standin::clearCalls();
    }

    void TearDown() override {
        // Both checks are needed: a failed assertion in SetUp can leave the connection null, since
        // TearDown still runs then, and a test may have closed the connection itself.
        if (connection.is() && !connection->isClosed()) connection->close();
    }

    // The parameter calls Connector/C++ received, as "setInt(1,-3)".
    static std::vector<std::string> parameterCalls() {
        std::vector<std::string> made;
        // The prefix ends in "set", so clearing, executing, asking for metadata and destroying the
        // statement stay out of the list. A test that expects an empty list thus says only that no
        // value was handed over.
        const std::string prefix = "PreparedStatement::set";
        for (const standin::Call& call : standin::calls()) {
            if (call.method.compare(0, prefix.size(), prefix) != 0) continue;
            // Only the class name and its colons are cut off, 19 of the 22 characters just
            // compared, so that "set" stays as the start of the setter's name.
            std::string text = call.method.substr(std::string("PreparedStatement::").size()) + "(";
            for (std::size_t i = 0; i < call.arguments.size(); ++i)
                text += (i ? "," : "") + call.arguments[i];
            made.push_back(text + ")");
        }
        return made;
    }

    // Members are destroyed in reverse order: the two references to the statement go before the
    // connection, and the connection goes before the driver.
    ovra::Reference<tolq::XDriver> driver;
    ovra::Reference<tolq::XConnection> connection;
    ovra::Reference<tolq::XPreparedStatement> statement;
    ovra::Reference<tolq::XParameters> parameters;
};

// ---- The calls the typed setters make ---------------------------------------

TEST_F(StandinPreparedStatementTest, TypedSettersMakeTheirConnectorCalls) {
    // Dates list day, month, year, and times list nanoseconds, seconds, minutes, hours, while the
    // text runs the other way: Date{15, 3, -44} becomes -44-3-15. The texts carry no leading zeros
    // and no fraction of a second. setByte and setShort both go out as setInt, and 0.1f is widened
    // to 0.10000000149011612. setString ends at the first zero, whereas setBytes keeps its zeros.
    const struct {
        const char* what;
        std::function<void(tolq::XParameters&)> set;
        // This is a std::string because the setBytes row contains zero bytes, which would end a C
        // string. Its length 16 is made of the twelve characters "setString(1,", three bytes and
        // the closing bracket.
        std::string expectedCall;
    } cases[] = {
        {"setByte", [](auto& p) { p.setByte(1, -1); }, "setInt(1,-1)"},
        {"setShort", [](auto& p) { p.setShort(1, -300); }, "setInt(1,-300)"},
        {"setLong", [](auto& p) { p.setLong(1, std::numeric_limits<std::int64_t>::min()); },
         "setInt64(1,-9223372036854775808)"},
        {"setFloat", [](auto& p) { p.setFloat(1, 0.1f); }, "setDouble(1,0.10000000149011612)"},
        {"setString", [](auto& p) { p.setString(1, ovra::String(u"ab\0cd", 5)); }, "setString(1,ab)"},
        {"setBytes", [](auto& p) { p.setBytes(1, ovra::Sequence<std::int8_t>{0, 'a', 0}); },
         std::string("setString(1,\0a\0)", 16)},
        {"setNull", [](auto& p) { p.setNull(1, DataType::VARCHAR); }, "setNull(1,12)"},
        {"setDate", [](auto& p) { p.setDate(1, tolq::Date{15, 3, -44}); }, "setDateTime(1,-44-3-15)"},
        {"setTime", [](auto& p) { p.setTime(1, tolq::Time{500000000, 9, 3, 7, false}); }, "setDateTime(1,7:3:9)"},
        {"setTimestamp", [](auto& p) { p.setTimestamp(1, tolq::DateTime{500000000, 9, 3, 7, 5, 1, 2009, false}); },
         "setDateTime(1,2009-1-5 7:3:9)"},
        // Every width a field is written in: one to five digits, and signs.
        {"setDate of one, two and three digits", [](auto& p) { p.setDate(1, tolq::Date{0, 99, 100}); },
         "setDateTime(1,100-99-0)"},
        {"setDate of four and five digits", [](auto& p) { p.setDate(1, tolq::Date{10, 10000, 9999}); },
         "setDateTime(1,9999-10000-10)"},
        {"setDate at the limits", [](auto& p) { p.setDate(1, tolq::Date{65535, 65535, -32768}); },
         "setDateTime(1,-32768-65535-65535)"},
        {"setDate of year 1000", [](auto& p) { p.setDate(1, tolq::Date{1, 1, 1000}); }, "setDateTime(1,1000-1-1)"},
        {"setDate of year -1", [](auto& p) { p.setDate(1, tolq::Date{9, 12, -1}); }, "setDateTime(1,-1-12-9)"},
        {"setDate of year 999", [](auto& p) { p.setDate(1, tolq::Date{31, 12, 999}); }, "setDateTime(1,999-12-31)"},
        // A four-digit year with fields of one and two digits is written the short way; a field of 100 and a
        // year past 9999 are not.
        {"setDate of two-digit fields", [](auto& p) { p.setDate(1, tolq::Date{31, 10, 2024}); }, "setDateTime(1,2024-10-31)"},
        {"setDate at the short way's ends", [](auto& p) { p.setDate(1, tolq::Date{99, 99, 9999}); },
         "setDateTime(1,9999-99-99)"},
        {"setDate of a three-digit day", [](auto& p) { p.setDate(1, tolq::Date{100, 1, 2000}); },
         "setDateTime(1,2000-1-100)"},
        {"setDate of year 10000", [](auto& p) { p.setDate(1, tolq::Date{1, 1, 10000}); }, "setDateTime(1,10000-1-1)"},
        {"setTime of every width", [](auto& p) { p.setTime(1, tolq::Time{999999999, 65535, 1000, 10000, true}); },
         "setDateTime(1,10000:1000:65535)"},
        {"setTimestamp at the limits",
         [](auto& p) { p.setTimestamp(1, tolq::DateTime{999999999, 65535, 65535, 65535, 65535, 65535, -32768, false}); },
         "setDateTime(1,-32768-65535-65535 65535:65535:65535)"},
        {"setTimestamp of zeros", [](auto& p) { p.setTimestamp(1, tolq::DateTime{}); }, "setDateTime(1,0-0-0 0:0:0)"},
        // Fifteen bytes and sixteen: the two ways a text is handed over.
        {"setTimestamp of 15 bytes", [](auto& p) { p.setTimestamp(1, tolq::DateTime{0, 9, 3, 7, 25, 1, 2009, false}); },
         "setDateTime(1,2009-1-25 7:3:9)"},
        {"setTimestamp of 16 bytes", [](auto& p) { p.setTimestamp(1, tolq::DateTime{0, 9, 3, 7, 25, 12, 2009, false}); },
         "setDateTime(1,2009-12-25 7:3:9)"},
        {"setDate after a long text", [](auto& p) { p.setDate(1, tolq::Date{5, 1, 2009}); }, "setDateTime(1,2009-1-5)"},
    };
    // All rows use the same statement in the order listed, so text left over from one row would
    // show in the next. The last row relies on this: 2009-1-5 is set right after the longer
    // 2009-12-25 7:3:9.
    for (const auto& c : cases) {
        standin::clearCalls();
        c.set(*parameters);
        // The comparison is with a list of exactly one call, so a setter that made no call, or a
        // second one, fails as well.
        EXPECT_EQ(parameterCalls(), std::vector<std::string>{c.expectedCall}) << c.what;
    }
}

// Each text parameter is converted into the statement's one reused buffer:
// what a longer text, a text beyond ASCII or a cut text before it left there
// never reaches the next value.
TEST_F(StandinPreparedStatementTest, StringParametersInTurnArriveWhole) {
    // This text is far longer than its neighbours, and the row after it shows whether any of its
    // tail stays behind.
    const std::u16string longText(70000, u'x');
    const struct {
        std::u16string text;
        std::string sent;
    } turns[] = {
        {u"a text of twenty-nine letters", "a text of twenty-nine letters"},
        {u"short", "short"},
        {u"", ""},
        {u"Gr\u00FC\u00DFe aus K\u00F6ln \U0001F600!", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xF0\x9F\x98\x80!"},
        {u"eight ch", "eight ch"},
        {std::u16string(u"before\0after the zero", 22), "before"},
        {u"seventeen letters", "seventeen letters"},
        {u"sixteen letters!", "sixteen letters!"},
        {u"\u20AC sixteen letters", "\xE2\x82\xAC sixteen letters"},
        {u"sixteen letters \u20AC", "sixteen letters \xE2\x82\xAC"},
        {longText, std::string(70000, 'x')},
        {u"after the long one", "after the long one"},
    };
    for (const auto& turn : turns) {
        standin::clearCalls();
        // Pointer and length are passed together, so the whole text, with its inner zero, reaches
        // the setter. The cut to "before" therefore happens after this call.
        parameters->setString(1, ovra::String(turn.text.data(), turn.text.size()));
        EXPECT_EQ(parameterCalls(), std::vector<std::string>{"setString(1," + turn.sent + ")"})
            << turn.sent.substr(0, 40);
    }
}

// ---- Object parameters: target type x kind of value -------------------------

// The kinds of value, in the column order of the table below.
enum Kind { Empty, Bool, I8, I16, U16, I32, U32, I64, F32, F64, Text, DateValue, TimeValue, DateTimeValue, Bytes, Stream, Blob, Clob, KindCount };

// A large object that is also an input stream, answering `Interfaces`; it
// counts how often it is asked what it holds, like CountingStream.
template <typename... Interfaces>
class LobStream : public ovra::WeakImplHelper<Interfaces...> {
public:
    // One set of bodies serves whichever interfaces the template is given. They cannot be marked
    // override, because ClobStream has no XBlob among its bases, and there getBytes or
    // positionOfBlob overrides nothing. The answers are empty values; available is the one method
    // that leaves a trace.
    std::int64_t length() { return 0; }
    ovra::Sequence<std::int8_t> getBytes(std::int64_t, std::int32_t) { return {}; }
    ovra::Reference<ovra::XInputStream> getBinaryStream() { return {}; }
    ovra::Reference<ovra::XInputStream> getCharacterStream() { return {}; }
    ovra::String getSubString(std::int64_t, std::int32_t) { return {}; }
    std::int64_t position(const ovra::Sequence<std::int8_t>&, std::int64_t) { return -1; }
    std::int64_t position(const ovra::String&, std::int32_t) { return -1; }
    std::int64_t positionOfBlob(const ovra::Reference<tolq::XBlob>&, std::int64_t) { return -1; }
    std::int64_t positionOfClob(const ovra::Reference<tolq::XClob>&, std::int64_t) { return -1; }
    std::int32_t readBytes(ovra::Sequence<std::int8_t>&, std::int32_t) { return 0; }
    std::int32_t readSomeBytes(ovra::Sequence<std::int8_t>&, std::int32_t) { return 0; }
    void skipBytes(std::int32_t) {}
    // The tests read the count to learn which path was taken: the stream path asks once, while the
    // blob and clob paths must not ask at all.
    std::int32_t available() {
        ++availableCalls;
        return 7;
    }
    void closeInput() {}

    int availableCalls = 0;
};

// The blob path comes before the clob path, and both before the stream path.
using BlobClobStream = LobStream<tolq::XBlob, tolq::XClob, ovra::XInputStream>;
using ClobStream = LobStream<tolq::XClob, ovra::XInputStream>;

// The references held here keep the three objects alive for as long as a test case needs their
// counters, whatever happens to the Any that carries one of them to the driver.
struct ObjectValues {
    ovra::Reference<CountingStream> stream{new CountingStream(7)};
    ovra::Reference<BlobClobStream> blob{new BlobClobStream};
    ovra::Reference<ClobStream> clob{new ClobStream};
    // The sum covers all three objects, so zero means that none of them was asked, not just that
    // the one passed was left alone.
    int availableCalls() const { return stream->availableCalls + blob->availableCalls + clob->availableCalls; }
};

// The numbers are large enough for narrowing to show: -300 does not fit eight bits, 65535 does not
// fit a signed sixteen, 70000 does not fit sixteen at all, 4294967295 does not fit a signed
// thirty-two, and 5000000000 needs sixty-four.
ovra::Any valueOf(Kind kind, const ObjectValues& objects) {
    switch (kind) {
    case Empty: return {};
    case Bool: return ovra::Any(true);
    case I8: return ovra::Any(std::int8_t{-3});
    case I16: return ovra::Any(std::int16_t{-300});
    case U16: return ovra::Any(std::uint16_t{65535});
    case I32: return ovra::Any(std::int32_t{70000});
    case U32: return ovra::Any(std::uint32_t{0xFFFFFFFFu});
    case I64: return ovra::Any(std::int64_t{5000000000});
    case F32: return ovra::Any(0.5f);
    case F64: return ovra::Any(2.25);
    case Text: return ovra::Any(ovra::String(u"1.5"));
    case DateValue: return ovra::Any(tolq::Date{15, 3, 2009});
    case TimeValue: return ovra::Any(tolq::Time{0, 9, 3, 7, false});
    case DateTimeValue: return ovra::Any(tolq::DateTime{0, 9, 3, 7, 15, 3, 2009, false});
    case Bytes: return ovra::Any(ovra::Sequence<std::int8_t>{0, 'A'});
    // The Reference type fixes the interface type under which the Any holds the object. The object
    // itself may answer more: the blob is also a clob and a stream, and the clob is also a stream.
    // For those two the order in which the driver tries the interfaces decides the outcome.
    case Stream: return ovra::Any(ovra::Reference<ovra::XInputStream>(objects.stream.get()));
    case Blob: return ovra::Any(ovra::Reference<tolq::XBlob>(objects.blob.get()));
    case Clob: return ovra::Any(ovra::Reference<tolq::XClob>(objects.clob.get()));
    // KindCount is the number of kinds and not a kind. It falls through to the empty Any below.
    case KindCount: break;
    }
    return {};
}

// The names stand in the order of the enum, because the loop uses one number for this array, for
// valueOf and for the expected column. A new kind needs an entry in all three. Both arrays have
// the fixed size KindCount, so a forgotten last entry still compiles and leaves a null pointer
// here or an empty string in a row.
const char* const kindNames[KindCount] = {"empty", "boolean", "int8", "int16", "uint16", "int32", "uint32", "int64",
                                          "float", "double", "string", "Date", "Time", "DateTime", "bytes", "stream", "blob", "clob"};

// "-": the invalid-arguments error; "null": setNull with the target code;
// "stream": the not-implemented error of setBinaryStream after available();
// "blob", "clob": the not-implemented error of setBlob, setClob, no available().
struct TargetRow {
    // The type codes that share one row of expectations. Each is run on its own.
    std::vector<std::int32_t> targets;
    std::array<std::string, KindCount> expected;
};

// The length has to be given because of the zero byte: twelve characters of "setString(1,", the
// two bytes 0 and 'A', and the bracket make 15.
const std::string bytesCall("setString(1,\0A)", 15);

// Integer targets keep the low bits of a wider value. For TINYINT, -300 becomes -44 (-300 + 256)
// and 70000 becomes 112 (70000 - 273 * 256); for SMALLINT, 70000 becomes 4464 (70000 - 65536); for
// INTEGER, 4294967295 becomes -1. BIGINT and the double targets keep that value whole. A 64-bit
// integer is taken for BIGINT only and a boolean for BIT and BOOLEAN only, while an empty value
// becomes a null for each target listed.
const std::vector<TargetRow> objectTable = {
    //        empty   bool               int8                int16                 uint16              int32               uint32                   int64                     float             double             string              Date                      Time                  DateTime                           bytes      stream    blob     clob
    {{DataType::NUMERIC, DataType::DECIMAL},
     {"null", "-", "setDouble(1,-3)", "setDouble(1,-300)", "setDouble(1,65535)", "setDouble(1,70000)", "setDouble(1,4294967295)", "-", "setDouble(1,0.5)", "setDouble(1,2.25)", "setString(1,1.5)", "-", "-", "-", "-", "-", "-", "-"}},
    {{DataType::CHAR, DataType::VARCHAR, DataType::LONGVARCHAR},
     {"null", "-", "-", "-", "-", "-", "-", "-", "-", "-", "setString(1,1.5)", "-", "-", "-", "-", "-", "-", "-"}},
    {{DataType::BIGINT},
     {"null", "-", "setInt64(1,-3)", "setInt64(1,-300)", "setInt64(1,65535)", "setInt64(1,70000)", "setInt64(1,4294967295)", "setInt64(1,5000000000)", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
    {{DataType::FLOAT, DataType::REAL, DataType::DOUBLE},
     {"null", "-", "setDouble(1,-3)", "setDouble(1,-300)", "setDouble(1,65535)", "setDouble(1,70000)", "setDouble(1,4294967295)", "-", "setDouble(1,0.5)", "setDouble(1,2.25)", "-", "-", "-", "-", "-", "-", "-", "-"}},
    {{DataType::DATE},
     {"null", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "setDateTime(1,2009-3-15)", "-", "-", "-", "-", "-", "-"}},
    {{DataType::TIME},
     {"null", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "setDateTime(1,7:3:9)", "-", "-", "-", "-", "-"}},
    {{DataType::TIMESTAMP},
     {"null", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "setDateTime(1,2009-3-15 7:3:9)", "-", "-", "-", "-"}},
    {{DataType::BINARY, DataType::VARBINARY, DataType::LONGVARBINARY},
     {"null", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", bytesCall, "stream", "blob", "clob"}},
    {{DataType::BIT, DataType::BOOLEAN},
     {"null", "setBoolean(1,true)", "setBoolean(1,true)", "setBoolean(1,true)", "setBoolean(1,true)", "setBoolean(1,true)", "setBoolean(1,true)", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
    {{DataType::TINYINT},
     {"null", "-", "setInt(1,-3)", "setInt(1,-44)", "setInt(1,-1)", "setInt(1,112)", "setInt(1,-1)", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
    {{DataType::SMALLINT},
     {"null", "-", "setInt(1,-3)", "setInt(1,-300)", "setInt(1,-1)", "setInt(1,4464)", "setInt(1,-1)", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
    {{DataType::INTEGER},
     {"null", "-", "setInt(1,-3)", "setInt(1,-300)", "setInt(1,65535)", "setInt(1,70000)", "setInt(1,-1)", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
    {{DataType::SQLNULL, 9, 10, 11, DataType::OTHER, DataType::BLOB},
     {"null", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
};

TEST_F(StandinPreparedStatementTest, ObjectParameterChoosesItsSetterByTargetAndValue) {
    for (const TargetRow& row : objectTable) {
        for (std::int32_t target : row.targets) {
            for (int kind = 0; kind < KindCount; ++kind) {
                const std::string what = "target " + std::to_string(target) + " with " + kindNames[kind];
                const std::string& expected = row.expected[kind];
                // New objects are made for each combination, so the counters start at zero and the
                // counts checked below belong to this one call.
                const ObjectValues objects;
                standin::clearCalls();
                // The call is wrapped so that the refusal branches can run it inside sqlErrorOf,
                // while the last branch runs it bare and lets an unexpected exception fail the
                // test.
                const auto set = [&] {
                    // The last argument is 3 throughout and shows up in no expected call, so it
                    // must not change what is sent.
                    parameters->setObjectWithInfo(1, valueOf(Kind(kind), objects), target, 3);
                };
                if (expected == "-") {
                    // A refused value must stop before Connector/C++ is reached; for this reason
                    // the list of calls has to be empty as well.
                    expectInvalidObject(sqlErrorOf(set), statement.get(), what);
                    EXPECT_TRUE(parameterCalls().empty()) << what;
                } else if (expected == "stream") {
                    expectNotImplemented(sqlErrorOf(set), "OPreparedStatement::setBinaryStream", statement.get());
                    EXPECT_EQ(objects.stream->availableCalls, 1) << what;
                    EXPECT_TRUE(parameterCalls().empty()) << what;
                } else if (expected == "blob" || expected == "clob") {
                    // The blob object is also a clob, so the name in the error tells which of the
                    // two the driver tried first.
                    expectNotImplemented(sqlErrorOf(set), expected == "blob" ? "OPreparedStatement::setBlob"
                                                                             : "OPreparedStatement::setClob",
                                         statement.get());
                    EXPECT_EQ(objects.availableCalls(), 0) << what;
                    EXPECT_TRUE(parameterCalls().empty()) << what;
                } else {
                    set();
                    const std::string call =
                        expected == "null" ? "setNull(1," + std::to_string(target) + ")" : expected;
                    EXPECT_EQ(parameterCalls(), std::vector<std::string>{call}) << what;
                }
            }
        }
    }
}

TEST_F(StandinPreparedStatementTest, ObjectParameterOnAClosedStatementIsRefusedFirst) {
    as<tolq::XCloseable>(statement)->close();
    // Index, target code and value are all unusable here, and each would raise an error of its own
    // on an open statement. The error for a disposed object shows that the closed state is checked
    // before them.
    expectDisposed([&] { parameters->setObjectWithInfo(0, ovra::Any(std::int64_t{1}), 12345, 0); }, "bad everything");
}

// ---- Refusals and failures of Connector/C++ ---------------------------------

TEST_F(StandinPreparedStatementTest, ConnectorRefusalIsReportedWithTheSettersName) {
    // The error has to name the driver's setter, not the connector method that refused. One
    // refusal of setInt must come out as setByte, setShort or setInt, depending on which setter
    // made the call; the same holds for setDateTime behind the three date and time setters.
    const struct {
        const char* setter;
        const char* connectorMethod;
        std::function<void(tolq::XParameters&)> set;
    } cases[] = {
        {"setNull", "setNull", [](auto& p) { p.setNull(1, 4); }},
        {"setBoolean", "setBoolean", [](auto& p) { p.setBoolean(1, true); }},
        {"setByte", "setInt", [](auto& p) { p.setByte(1, 1); }},
        {"setShort", "setInt", [](auto& p) { p.setShort(1, 1); }},
        {"setInt", "setInt", [](auto& p) { p.setInt(1, 1); }},
        {"setLong", "setInt64", [](auto& p) { p.setLong(1, 1); }},
        {"setFloat", "setDouble", [](auto& p) { p.setFloat(1, 1); }},
        {"setDouble", "setDouble", [](auto& p) { p.setDouble(1, 1); }},
        {"setString", "setString", [](auto& p) { p.setString(1, ovra::String(u"x")); }},
        {"setBytes", "setString", [](auto& p) { p.setBytes(1, {}); }},
        {"setDate", "setDateTime", [](auto& p) { p.setDate(1, tolq::Date{}); }},
        {"setTime", "setDateTime", [](auto& p) { p.setTime(1, tolq::Time{}); }},
        {"setTimestamp", "setDateTime", [](auto& p) { p.setTimestamp(1, tolq::DateTime{}); }},
        {"clearParameters", "clearParameters", [](auto& p) { p.clearParameters(); }},
        // Through setObjectWithInfo the refusal still carries the typed setter's name.
        {"setShort", "setInt", [](auto& p) { p.setObjectWithInfo(1, ovra::Any(std::int16_t{1}), DataType::SMALLINT, 0); }},
    };
    for (const auto& c : cases) {
        // This removes the refusal set for the row before, so that each row fails at its own
        // connector method and nowhere else.
        standin::clearFailures();
        standin::Failure refusal;
        refusal.kind = standin::FailureKind::NotImplemented;
        standin::failOn(std::string("PreparedStatement::") + c.connectorMethod, refusal);
        expectNotImplemented(sqlErrorOf([&] { c.set(*parameters); }), std::string("OPreparedStatement::") + c.setter,
                             statement.get());
    }
}

// An ordinary error must keep its message, SQLState and error code on the way through the driver
// and carry the statement as its Context. The second part raises an invalid-argument failure
// instead, for which only the message is compared.
TEST_F(StandinPreparedStatementTest, OtherConnectorErrorsArriveTranslated) {
    standin::Failure failure;
    failure.message = "bad parameter";
    failure.sqlState = "HY105";
    failure.errorCode = 2036;
    standin::failOn("PreparedStatement::setInt", failure);
    const tolq::SQLException error = sqlErrorOf([&] { parameters->setInt(1, 1); });
    EXPECT_EQ(toUtf8(error.Message), "bad parameter");
    EXPECT_EQ(toUtf8(error.SQLState), "HY105");
    EXPECT_EQ(error.ErrorCode, 2036);
    EXPECT_TRUE(ovra::sameObject(error.Context.get(), statement.get()));

    standin::Failure invalid;
    invalid.kind = standin::FailureKind::InvalidArgument;
    invalid.message = "out of range";
    standin::failOn("PreparedStatement::setDouble", invalid);
    EXPECT_EQ(toUtf8(sqlErrorOf([&] { parameters->setDouble(1, 1); }).Message), "out of range");
}

// The same rule as for the setters applies to getMetaData: the refusal reports the driver's class
// and method.
TEST_F(StandinPreparedStatementTest, MetaDataRefusalIsNamed) {
    standin::Failure refusal;
    refusal.kind = standin::FailureKind::NotImplemented;
    standin::failOn("PreparedStatement::getMetaData", refusal);
    expectNotImplemented(sqlErrorOf([&] { as<tolq::XResultSetMetaDataSupplier>(statement)->getMetaData(); }),
                         "OPreparedStatement::getMetaData", statement.get());
}

TEST_F(StandinPreparedStatementTest, UncountableParametersMakeNoStatement) {
    standin::Failure failure;
    failure.message = "cannot count";
    failure.sqlState = "HY000";
    failure.errorCode = 2030;
    // The failure is limited to one call. The second prepareStatement at the end can therefore
    // succeed, which shows that the connection has come through the failed attempt.
    failure.times = 1;
    standin::failOn("ParameterMetaData::getParameterCount", failure);
    // The fixture's own statement is alive too, so the later count is compared with this one
    // instead of with zero.
    const int liveBefore = standin::liveObjects("PreparedStatement");
    // The parameters are counted while the statement is being made, so the failure comes out of
    // prepareStatement itself and the caller gets no statement object.
    const tolq::SQLException error = sqlErrorOf([&] { connection->prepareStatement(ovra::String(u"SELECT ?")); });
    EXPECT_EQ(toUtf8(error.Message), "cannot count");
    EXPECT_EQ(toUtf8(error.SQLState), "HY000");
    EXPECT_EQ(error.ErrorCode, 2030);
    // The Connector/C++ statement went with the statement that was never made.
    EXPECT_EQ(standin::liveObjects("PreparedStatement"), liveBefore);
    EXPECT_TRUE(connection->prepareStatement(ovra::String(u"SELECT ?")).is());
}

// ---- Closing ----------------------------------------------------------------

TEST_F(StandinPreparedStatementTest, CloseClearsParametersThenDeletesTheConnectorStatement) {
    as<tolq::XCloseable>(statement)->close();
    std::vector<std::string> log;
    // Only lines that start with the statement's class are kept; rfind with position 0 looks for a
    // match at the start and nowhere else. The expected list also fixes the order: the parameters
    // are cleared while the Connector/C++ statement still exists.
    for (const std::string& method : standin::methodLog())
        if (method.rfind("PreparedStatement::", 0) == 0) log.push_back(method);
    EXPECT_EQ(log, (std::vector<std::string>{"PreparedStatement::clearParameters",
                                             "PreparedStatement::~PreparedStatement"}));
    // The fixture's statement is the only one in this test, so after its close the count has to be
    // zero.
    EXPECT_EQ(standin::liveObjects("PreparedStatement"), 0);
}

TEST_F(StandinPreparedStatementTest, CloseWhoseClearingFailsKeepsTheStatementOpenSilently) {
    // A default Failure is enough here, since the test looks at what close does after the error
    // and not at the error itself.
    standin::failOn("PreparedStatement::clearParameters", standin::Failure{});
    // close raises nothing, so a caller cannot learn from it that the statement is still open. The
    // checks that follow show that it is: the Connector/C++ statement lives, takes a parameter and
    // runs.
    EXPECT_NO_THROW(as<tolq::XCloseable>(statement)->close());
    EXPECT_EQ(standin::liveObjects("PreparedStatement"), 1);
    parameters->setInt(1, 5);
    EXPECT_NO_THROW(statement->executeUpdate());

    // With the failure removed, the second close can clear the parameters, dispose of the
    // statement and delete the Connector/C++ statement.
    standin::clearFailures();
    as<tolq::XCloseable>(statement)->close();
    EXPECT_EQ(standin::liveObjects("PreparedStatement"), 0);
    expectDisposed([&] { statement->executeUpdate(); }, "executeUpdate after the second close");
}

// ---- Metadata lifetime ------------------------------------------------------

TEST_F(StandinPreparedStatementTest, MetaDataKeepsTheConnectorStatementUntilItGoes) {
    const std::string sql = "SELECT id, name FROM t WHERE id = ?";
    // Two columns are described and the list of rows is left empty, because only the column
    // descriptions are read.
    standin::setResultForSql(sql, standin::ResultData{{{"id", 5, "INTEGER"}, {"name", 13, "VARCHAR"}}, {}});
    ovra::Reference<tolq::XPreparedStatement> select = connection->prepareStatement(fromUtf8(sql));
    ovra::Reference<tolq::XResultSetMetaData> metaData = as<tolq::XResultSetMetaDataSupplier>(select)->getMetaData();
    // This count includes the fixture's statement as well as the one prepared here, so the checks
    // below compare with it and not with fixed numbers.
    const int liveWithMetaData = standin::liveObjects("PreparedStatement");

    as<tolq::XCloseable>(select)->close();
    // After this line the metadata object is the only holder the test has left, so any
    // Connector/C++ statement that still lives does so on its account.
    select.clear();
    // Disposed, yet the Connector/C++ statement stays for the metadata.
    EXPECT_EQ(standin::liveObjects("PreparedStatement"), liveWithMetaData);
    EXPECT_EQ(metaData->getColumnCount(), 2);
    EXPECT_EQ(toUtf8(metaData->getColumnName(2)), "name");
    EXPECT_EQ(metaData->getColumnType(1), DataType::INTEGER);

    metaData.clear();
    // One fewer and not zero, because the fixture's statement is still open. The count drops as
    // soon as the metadata is released, without any further call.
    EXPECT_EQ(standin::liveObjects("PreparedStatement"), liveWithMetaData - 1);
}

} // namespace
} // namespace krelo::testing
