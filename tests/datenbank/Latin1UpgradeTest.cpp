// An old site's database: the first schema with every table in latin1, as a server of that
// time made it, with data. A guest's name that latin1 cannot hold is stored mapped, never
// refused nor set aside; schwellwacht-datenbank upgrade converts the tables to utf8mb4
// (every text as it was), and the same name is then stored as typed.

#include "tests/datenbank/SchemaFixture.h"
#include "tests/support/Seed.h"
#include "tests/support/VerdictPath.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/TextForColumn.h"
#include "tools/datenbank/SchemaSteps.h"
#include "tools/datenbank/SchemaUpgrade.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kGuest = QStringLiteral("Łukasz Żółć");

// The tables' character sets; the session keeps speaking utf8mb4.
QString inLatin1(QString statement)
{
    if (statement.startsWith(QLatin1String("SET NAMES")))
        return statement;
    statement.replace(QLatin1String("utf8mb4_unicode_ci"), QLatin1String("latin1_swedish_ci"));
    statement.replace(QLatin1String("utf8mb4_bin"), QLatin1String("latin1_bin"));
    return statement.replace(QLatin1String("utf8mb4"), QLatin1String("latin1"));
}

// Read as the station reads: a session that speaks utf8mb4.
QStringList column(const TestDatabase &db, const QString &sql)
{
    TMyConnection connection;
    db.Configure(&connection);
    TMyQuery query(&connection);
    query.SQL.SetText(sql);
    query.Open();
    QStringList values;
    for (; !query.Eof(); query.Next())
        values << query.Fields(0).AsString();
    return values;
}

// A guest's verdict the station's way: journaled by the verdict writer, written by the worker.
QString storeGuestVerdict(const TestDatabase &db, int employee, QStringList &setAside)
{
    TMyConnection connection;
    db.Configure(&connection);
    QTemporaryDir station;
    VerdictPath path(WorkerSettingsOf(connection), station.filePath(QStringLiteral("Messungen-Journal.txt")));
    MeasurementVerdict verdict;
    verdict.Mitarbeiter_ID = QString::number(employee);
    verdict.Name = kGuest;
    verdict.Measurement = TesterMeasurement{QStringLiteral(" 1.0E6"), QStringLiteral(" 1.1E6"), QStringLiteral(" 9.0E5"), QString(), true};
    const QString kennung = path.Record(verdict);
    setAside += path.setAside;
    EXPECT_TRUE(path.written.contains(kennung)) << path.reason.toStdString();
    return kennung;
}

}  // namespace

TEST(Latin1Database, AGuestsNameIsStoredMappedUntilTheConversionAndAsTypedAfterIt)
{
    TestDatabase db(QStringLiteral("latin1"), TestDatabase::Contents::Empty);
    db.Exec(QStringLiteral("ALTER DATABASE `%1` CHARACTER SET latin1 COLLATE latin1_swedish_ci").arg(db.Name()));
    for (const SqlScript::Statement &statement : SchemaSteps::Shipped().first().Statements)
        db.Exec(inLatin1(statement.Text));
    const SeededData data = SeedStationData(db);
    EmployeeSeed umlauts;
    umlauts.nachname = QStringLiteral("Müßig");
    umlauts.vorname = QStringLiteral("Jürgen");
    umlauts.abteilung = data.Department;
    SeedEmployee(db, umlauts);
    const QString names = QStringLiteral("SELECT CONCAT(NACHNAME, ', ', VORNAME) FROM KONTAKTDATEN ORDER BY KONTAKTDATEN_ID");
    const QStringList namesBefore = column(db, names);
    ASSERT_TRUE(namesBefore.contains(QStringLiteral("Müßig, Jürgen"))) << namesBefore.join(QLatin1Char('|')).toStdString();
    const int verdictsBefore = db.Count(QStringLiteral("ESD_MESSWERTE_SCHUHE"));
    TMyConnection connection;
    db.Configure(&connection);
    ASSERT_EQ(TextForColumn::CharsetOf(connection, QStringLiteral("ESD_MESSWERTE_SCHUHE"), QStringLiteral("NAME")),
              QStringLiteral("latin1"));

    QStringList setAside;
    const int employee = data.Listed().first();
    const QString mapped = storeGuestVerdict(db, employee, setAside);
    EXPECT_EQ(column(db, QStringLiteral("SELECT NAME FROM ESD_MESSWERTE_SCHUHE ORDER BY MESSUNG_ID DESC LIMIT 1")),
              QStringList({QStringLiteral("Lukasz Zólc")}));

    SchemaUpgrade upgrade(connection, db.Name());
    upgrade.Upgrade([](const QString &) {});
    EXPECT_TRUE(upgrade.Status().Current());
    EXPECT_EQ(column(db, QStringLiteral("SELECT CONCAT(TABLE_NAME, '.', COLUMN_NAME) FROM information_schema.COLUMNS "
                                        "WHERE TABLE_SCHEMA = DATABASE() AND CHARACTER_SET_NAME = 'latin1'")),
              QStringList());
    // Every text as it was, the J/N flags still told apart by case.
    EXPECT_EQ(column(db, names), namesBefore);
    EXPECT_EQ(column(db, QStringLiteral("SELECT COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                                        "AND TABLE_NAME = 'MITARBEITER' AND COLUMN_NAME = 'INAKTIV'")),
              QStringList({QStringLiteral("utf8mb4_bin")}));

    const QString typed = storeGuestVerdict(db, employee, setAside);
    EXPECT_EQ(column(db, QStringLiteral("SELECT NAME FROM ESD_MESSWERTE_SCHUHE ORDER BY MESSUNG_ID DESC LIMIT 2")),
              QStringList({kGuest, QStringLiteral("Lukasz Zólc")}));
    EXPECT_NE(mapped, typed);
    EXPECT_EQ(db.Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")), verdictsBefore + 2);
    EXPECT_TRUE(setAside.isEmpty()) << setAside.join(QLatin1Char(' ')).toStdString();
}

TEST(TextForColumn, EachCharacterTheColumnCannotHoldBecomesOneItCan)
{
    struct Case {
        const char *text;
        const char *charset;
        const char *fitted;
    };
    const Case cases[] = {
        {"Łukasz Żółć", "latin1", "Lukasz Zólc"},
        {"Jürgen Müßig", "latin1", "Jürgen Müßig"},
        {"Œuvre – “Zitat” €", "latin1", "Œuvre – “Zitat” €"},  // Windows-1252 holds them
        {"Đorđe Šćepanović", "latin1", "Dorde Šcepanovic"},
        {"Anna 😀", "latin1", "Anna ?"},
        {"Anna 😀", "utf8mb3", "Anna ?"},
        {"Anna 😀 Łukasz", "utf8mb4", "Anna 😀 Łukasz"},
        {"Zoë Łukasz", "ascii", "Zoe Lukasz"},
        {"Zoë 北", "koi8r", "Zoe ?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextForColumn::Fit(QString::fromUtf8(c.text), QString::fromLatin1(c.charset)), QString::fromUtf8(c.fitted))
            << c.text << " in " << c.charset;
}
