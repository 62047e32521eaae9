// The value types of the connectivity API as the runtime sees them: exceptions
// and structs inside Any, and the registered names of the interfaces.

#include <tolq/tolq.hpp>

#include <gtest/gtest.h>

namespace {

using ovra::Any;
using ovra::String;

String ascii(const char* text) { return String::fromAscii(text); }

// A plain SQLException with no context and a void chain, for a test that cares about the type and
// not about the fields.
tolq::SQLException columnError() {
    return tolq::SQLException(ascii("Unknown column 'x'"), nullptr, ascii("42S22"), 1054, Any());
}

} // namespace

// The chain is built from the inside out: the warning goes into an Any as the error's
// NextException, then the error goes into a second Any. Reading it back undoes the two layers in
// the opposite order, with one extraction for each.
TEST(TolqExceptions, SQLExceptionKeepsItsFieldsInsideAny) {
    tolq::SQLWarning truncated(ascii("Data truncated"), nullptr, ascii("01004"), 1265, Any());
    tolq::SQLException error(ascii("Duplicate entry"), nullptr, ascii("23000"), 1062, Any(truncated));

    Any held(error);
    EXPECT_EQ(held.getValueType().typeClass(), ovra::TypeClass::Exception);
    EXPECT_TRUE(held.getValueType().name().equalsAscii("com.vesk.orlin.tolq.SQLException"));

    tolq::SQLException back;
    // ASSERT rather than EXPECT, because the checks below read `back`; after a failed extraction
    // they would only compare default values.
    ASSERT_TRUE(held >>= back);
    EXPECT_TRUE(back.Message.equalsAscii("Duplicate entry"));
    EXPECT_TRUE(back.SQLState.equalsAscii("23000"));
    EXPECT_EQ(back.ErrorCode, 1062);
    EXPECT_FALSE(back.Context.is());

    // The chained exception comes back as the warning it was.
    tolq::SQLWarning next;
    // This succeeds only if copying the error twice, into the Any and out again, kept the nested
    // value's own type. A chain cut down to a plain SQLException would fail here, since a base
    // does not extract as a derived type.
    ASSERT_TRUE(back.NextException >>= next);
    EXPECT_TRUE(next.Message.equalsAscii("Data truncated"));
    EXPECT_TRUE(next.SQLState.equalsAscii("01004"));
    EXPECT_EQ(next.ErrorCode, 1265);
    // A void Any marks the end of the chain, so code that walks it can stop on hasValue().
    EXPECT_FALSE(next.NextException.hasValue());
}

// The Any keeps SQLWarning as its type throughout; each extraction only copies out the part that
// the target type declares or inherits.
TEST(TolqExceptions, SQLWarningExtractsAsEachOfItsBases) {
    Any held(tolq::SQLWarning(ascii("Data truncated"), nullptr, ascii("01004"), 1265, Any()));
    EXPECT_TRUE(held.getValueType().name().equalsAscii("com.vesk.orlin.tolq.SQLWarning"));

    tolq::SQLWarning warning;
    EXPECT_TRUE(held >>= warning);

    tolq::SQLException asBase;
    ASSERT_TRUE(held >>= asBase);
    EXPECT_TRUE(asBase.Message.equalsAscii("Data truncated"));
    EXPECT_TRUE(asBase.SQLState.equalsAscii("01004"));
    EXPECT_EQ(asBase.ErrorCode, 1265);

    ovra::Exception asRoot;
    // SQLState and ErrorCode are declared in SQLException, so at the root only inherited members
    // such as the message are left to compare.
    ASSERT_TRUE(held >>= asRoot);
    EXPECT_TRUE(asRoot.Message.equalsAscii("Data truncated"));

    // RuntimeException is not on the path SQLWarning, SQLException, Exception, so the extraction
    // has to refuse it.
    ovra::RuntimeException unrelated;
    EXPECT_FALSE(held >>= unrelated);
}

TEST(TolqExceptions, SQLExceptionDoesNotExtractAsWarning) {
    Any held(columnError());
    tolq::SQLWarning warning;
    // 7 differs from both the default 0 and the held 1054, so a target that was reset or partly
    // assigned by the failed extraction would show up.
    warning.ErrorCode = 7;
    EXPECT_FALSE(held >>= warning);
    EXPECT_EQ(warning.ErrorCode, 7); // left untouched
}

TEST(TolqExceptions, TypesFormOneHierarchy) {
    const ovra::Type& exception = tolq::SQLException::staticType();
    const ovra::Type& warning = tolq::SQLWarning::staticType();
    // base() names the direct parent only, while isAssignableTo also accepts ancestors further up,
    // as the check of warning against ovra::Exception shows.
    EXPECT_EQ(exception.base(), ovra::Exception::staticType());
    EXPECT_EQ(warning.base(), exception);
    EXPECT_TRUE(warning.isAssignableTo(exception));
    EXPECT_TRUE(warning.isAssignableTo(ovra::Exception::staticType()));
    EXPECT_FALSE(exception.isAssignableTo(warning));

    // The dynamic type is reported through a base reference.
    tolq::SQLWarning w;
    const ovra::Exception& base = w;
    EXPECT_EQ(base.exceptionType(), warning);
}

TEST(TolqExceptions, ThrownWarningIsCaughtAsSQLException) {
    try {
        throw tolq::SQLWarning(ascii("Note"), nullptr, ascii("01000"), 1003, Any());
    } catch (const tolq::SQLException& e) {
        EXPECT_TRUE(e.SQLState.equalsAscii("01000"));
        EXPECT_EQ(e.ErrorCode, 1003);
        // The handler binds by reference, so nothing is sliced off and the exception still reports
        // the type that was thrown.
        EXPECT_EQ(e.exceptionType(), tolq::SQLWarning::staticType());
        return;
    }
    FAIL() << "SQLWarning was not caught as SQLException";
}

// Each unequal pair starts as a copy and differs in a single field, so the inequality can come
// from that field alone.
TEST(TolqStructs, EqualityComparesEveryField) {
    tolq::Date a{.Day = 17, .Month = 5, .Year = 2011};
    tolq::Date b = a;
    EXPECT_EQ(a, b);
    b.Year = -2011;
    EXPECT_NE(a, b);

    // Designated initializers must follow the declaration order, so reordering the fields of these
    // structs breaks this code at compile time.
    tolq::Time t{.NanoSeconds = 0, .Seconds = 12, .Minutes = 11, .Hours = 10, .IsUTC = false};
    tolq::Time utc = t;
    // The clock reading is the same in both; equality compares the flag as it stands and converts
    // no time zones.
    utc.IsUTC = true;
    EXPECT_NE(t, utc);

    tolq::DateTime d{.NanoSeconds = 0, .Seconds = 12, .Minutes = 11, .Hours = 10, .Day = 17, .Month = 5, .Year = 2011};
    tolq::DateTime finer = d;
    finer.NanoSeconds = 1;
    EXPECT_NE(d, finer);
    EXPECT_EQ(d, tolq::DateTime(d));

    // Filled by position: Name, Description, IsRequired, Value, Choices. Swapping two String
    // fields in the struct would still compile but change their meaning here.
    tolq::DriverPropertyInfo port{ascii("Port"), ascii("Port"), true, ascii("3306"), {}};
    tolq::DriverPropertyInfo withChoices = port;
    withChoices.Choices = {ascii("3306"), ascii("3307")};
    EXPECT_EQ(port, tolq::DriverPropertyInfo(port));
    EXPECT_NE(port, withChoices);
}

TEST(TolqStructs, StructsTravelInAnyUnderTheirOwnType) {
    tolq::Date date{.Day = 15, .Month = 3, .Year = -44};
    Any held(date);
    EXPECT_EQ(held.getValueType().typeClass(), ovra::TypeClass::Struct);
    // The module part comes from the first argument of OVRA_STRUCT_TYPE, so the name says util
    // although the C++ type lives in namespace tolq.
    EXPECT_TRUE(held.getValueType().name().equalsAscii("com.vesk.orlin.util.Date"));

    tolq::Date back;
    ASSERT_TRUE(held >>= back);
    EXPECT_EQ(back, date);

    // A date is no date-time or time, even where fields overlap.
    tolq::DateTime dateTime;
    // DateTime has all three fields of Date, yet extraction goes by type identity and not by
    // matching members.
    EXPECT_FALSE(held >>= dateTime);
    tolq::Time time;
    EXPECT_FALSE(held >>= time);

    EXPECT_TRUE(tolq::Time::staticType().name().equalsAscii("com.vesk.orlin.util.Time"));
    EXPECT_TRUE(tolq::DateTime::staticType().name().equalsAscii("com.vesk.orlin.util.DateTime"));
    EXPECT_TRUE(
        tolq::DriverPropertyInfo::staticType().name().equalsAscii("com.vesk.orlin.tolq.DriverPropertyInfo"));

    // The outer braces make the sequence and the inner ones its single element.
    ovra::Sequence<tolq::DriverPropertyInfo> infos{{ascii("Hostname"), ascii("Name of host"), true,
                                                    ascii("localhost"), {}}};
    Any list(infos);
    ovra::Sequence<tolq::DriverPropertyInfo> listBack;
    ASSERT_TRUE(list >>= listBack);
    EXPECT_EQ(listBack, infos);
}

// A registered name is the common prefix, the module given to OVRA_INTERFACE and the class name:
// "tolqx" and XRowLocate give com.vesk.orlin.tolqx.XRowLocate.
TEST(TolqInterfaces, TypeNamesFollowTheModuleScheme) {
    EXPECT_TRUE(tolq::XConnection::staticType().name().equalsAscii("com.vesk.orlin.tolq.XConnection"));
    EXPECT_TRUE(tolq::XDriver::staticType().name().equalsAscii("com.vesk.orlin.tolq.XDriver"));
    EXPECT_TRUE(tolq::XDatabaseMetaData::staticType().name().equalsAscii("com.vesk.orlin.tolq.XDatabaseMetaData"));
    EXPECT_TRUE(tolq::XResultSetMetaDataSupplier::staticType().name().equalsAscii(
        "com.vesk.orlin.tolq.XResultSetMetaDataSupplier"));
    EXPECT_TRUE(tolqx::XRowLocate::staticType().name().equalsAscii("com.vesk.orlin.tolqx.XRowLocate"));
    EXPECT_TRUE(tolqx::XDeleteRows::staticType().name().equalsAscii("com.vesk.orlin.tolqx.XDeleteRows"));

    EXPECT_EQ(tolq::XConnection::staticType().typeClass(), ovra::TypeClass::Interface);
    EXPECT_EQ(tolqx::XRowLocate::staticType().typeClass(), ovra::TypeClass::Interface);
    // A Reference has no type of its own at run time; it maps to the interface it points to.
    EXPECT_EQ(ovra::typeOf<ovra::Reference<tolq::XConnection>>(), tolq::XConnection::staticType());
    EXPECT_NE(tolq::XStatement::staticType(), tolq::XPreparedStatement::staticType());
}

TEST(TolqInterfaces, ReferenceInAnyCarriesTheInterfaceType) {
    // The reference is null, so there is no object to ask: the type can come only from the
    // Reference's template argument.
    Any held(ovra::Reference<tolq::XResultSet>{});
    EXPECT_EQ(held.getValueType(), tolq::XResultSet::staticType());
}
