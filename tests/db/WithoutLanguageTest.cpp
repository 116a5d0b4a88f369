// The person's language (MITARBEITER.SPRACHE) as the station reads it, and a database that
// does not keep it yet: the station reads everybody without it, in the station's language,
// until the step 2027-02-sprache.sql has run. The station notices the missing column once
// per run, so this runs in a program of its own.

#include "db/MyConnection.h"
#include "employees/EmployeeQueries.h"
#include "tests/support/Seed.h"
#include "tools/datenbank/SchemaSteps.h"
#include "tools/datenbank/SchemaUpgrade.h"

#include <algorithm>

#include <gtest/gtest.h>

TEST(Language, TheStationReadsThePersonsLanguageAndWithoutTheColumnEverybodyInTheStationsOwn)
{
    TestDatabase db(QStringLiteral("sprache"));
    EmployeeSeed polish, turkish, unknown;
    polish.nachname = QStringLiteral("Nowak");
    turkish.nachname = QStringLiteral("Yılmaz");
    unknown.nachname = QStringLiteral("Zander");
    polish.abteilung = turkish.abteilung = unknown.abteilung = QStringLiteral("SMD / AOI");
    const int polishId = SeedEmployee(db, polish), turkishId = SeedEmployee(db, turkish), unknownId = SeedEmployee(db, unknown);
    db.Exec(QStringLiteral("UPDATE MITARBEITER SET SPRACHE = 'pl' WHERE MITARBEITER_ID = ?"), {polishId});
    // Written by hand or by another program: any case, blanks, a language the station does not speak.
    db.Exec(QStringLiteral("UPDATE MITARBEITER SET SPRACHE = ' TR ' WHERE MITARBEITER_ID = ?"), {turkishId});
    db.Exec(QStringLiteral("UPDATE MITARBEITER SET SPRACHE = 'fr' WHERE MITARBEITER_ID = ?"), {unknownId});

    TMyConnection connection;
    db.Configure(&connection);
    const auto languages = [&] {
        QMap<int, QString> found;
        for (const EmployeeRow &row : EmployeeQueries::LoadDepartment(connection, QStringLiteral("SMD / AOI")))
            found.insert(row.Id, row.Sprache);
        return found;
    };
    EXPECT_EQ(languages(),
              (QMap<int, QString>{{polishId, QStringLiteral("pl")}, {turkishId, QStringLiteral("tr")}, {unknownId, QString()}}));
    ASSERT_TRUE(EmployeeQueries::LoadEmployee(connection, polishId));
    EXPECT_EQ(EmployeeQueries::LoadEmployee(connection, polishId)->Sprache, QStringLiteral("pl"));

    // A database before the step: the list, the measurement's load and the photos go on.
    db.Exec(QStringLiteral("ALTER TABLE MITARBEITER DROP COLUMN SPRACHE"));
    EXPECT_EQ(languages(), (QMap<int, QString>{{polishId, QString()}, {turkishId, QString()}, {unknownId, QString()}}));
    const std::optional<EmployeeRow> row = EmployeeQueries::LoadEmployee(connection, polishId);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Nachname, QStringLiteral("Nowak"));
    EXPECT_TRUE(row->Sprache.isEmpty());
    EXPECT_EQ(EmployeeQueries::FetchPhotos(connection, {polishId}).size(), 1);

    // The step brings the column back and keeps every person; run again it changes nothing.
    const QList<SchemaStep> &shipped = SchemaSteps::Shipped();
    const auto step = std::find_if(shipped.cbegin(), shipped.cend(),
                                   [](const SchemaStep &s) { return s.File == QLatin1String("upgrade/2027-02-sprache.sql"); });
    ASSERT_NE(step, shipped.cend());
    // Later steps run again too; they leave what is there.
    db.Exec(QStringLiteral("DELETE FROM SCHEMA_VERSION WHERE SCHRITT >= ?"), {step->Number});
    const int people = db.Count(QStringLiteral("MITARBEITER"));
    SchemaUpgrade upgrade(connection, db.Name());
    EXPECT_EQ(upgrade.Upgrade([](const QString &) {}), int(shipped.size()) - step->Number + 1);
    EXPECT_TRUE(upgrade.Status().Current());
    EXPECT_EQ(db.Count(QStringLiteral("MITARBEITER")), people);
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MITARBEITER WHERE SPRACHE IS NULL")).toInt(), people);
    EXPECT_EQ(upgrade.Upgrade([](const QString &) {}), 0);
}
