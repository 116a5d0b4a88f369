/*
 * Sets up the contact tests. SetUp empties the shared "contacts" database and resets the station's
 * globals: the contact query, any open transaction on the main connection, the user record, the
 * clock, the short-message window and the recorded boxes. TearDown resets only the clock. Insert
 * builds a parameterised INSERT from a column map and returns the server's LAST_INSERT_ID.
 * Employee, Customer and Supplier each write a KONTAKTDATEN row with the role flag set to J, then
 * the role's own row pointing at it, and the caller can add or override columns in both rows.
 */
#include "tests/contacts/ContactsFixture.h"

#include "app/Schwellwacht.h"
#include "config/uFDM.h"
#include "config/uGlobal.h"
#include "contacts/ufdmKontakt.h"
#include "notices/uFKurzmeldung.h"
#include "platform/Clock.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/StationDatabase.h"

#include <QStringList>

namespace {

// This runs during static initialisation, so the "contacts" database is named before main runs any
// test; the bool only gives the call a place to live.
[[maybe_unused]] const bool g_database = UseStationDatabase(QStringLiteral("contacts"));

}  // namespace

TestDatabase &ContactsTest::Db()
{
    return StationDatabase(QStringLiteral("contacts"));
}

void ContactsTest::SetUp()
{
    Db().ResetData();
    // Closes the contact query so no result set from the previous test stays open over the emptied
    // tables.
    fdmKontakt->quKontakt->Close();
    // A test that failed mid-save can leave a transaction open, and without this rollback the next
    // test would run inside it.
    if (FDM->MyCon->InTransaction())
        FDM->MyCon->Rollback();
    // Starts each test with a default user record, so a PC name or employee id set by an earlier
    // test cannot steer key-store lookups.
    rUser = TUser();
    Clock::ResetForTesting();
    FKurzmeldung->hide();
    Boxes().Clear();
}

void ContactsTest::TearDown()
{
    Clock::ResetForTesting();
}

// Columns follow QVariantMap's key order. Only table and column names go into the SQL text; every
// value is bound to a positional "?". The returned key is meaningful only for tables with an
// auto-increment column.
int ContactsTest::Insert(const QString &table, const QVariantMap &columns)
{
    QStringList names, marks;
    QVariantList values;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        // Empty text is stored as empty text, as the station writes it.
        const QVariant &value = it.value();
        // A null QString, such as the QString() defaults callers pass, becomes a non-null empty
        // string before binding.
        values << (value.typeId() == QMetaType::QString && value.toString().isNull() ? QVariant(QStringLiteral("")) : value);
    }
    Db().Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              values);
    return Db().Scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toInt();
}

namespace {

// Later keys win. For example, base {MITARBEITER: J} merged with extra {MITARBEITER: N} gives N,
// so callers can override even the role flag.
QVariantMap merged(QVariantMap base, const QVariantMap &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

}  // namespace

// The contact row is written first because the MITARBEITER row needs its new KONTAKTDATEN_ID.
// ESD_MESSUNG defaults to J unless ma overrides it.
int ContactsTest::Employee(int mitarbeiterId, const QString &nachname, const QString &vorname, const QVariantMap &kd, const QVariantMap &ma)
{
    const int kontakt = Insert(QStringLiteral("KONTAKTDATEN"), merged({{QStringLiteral("NACHNAME"), nachname},
                                                                       {QStringLiteral("VORNAME"), vorname},
                                                                       {QStringLiteral("MITARBEITER"), QStringLiteral("J")}},
                                                                      kd));
    Insert(QStringLiteral("MITARBEITER"), merged({{QStringLiteral("MITARBEITER_ID"), mitarbeiterId},
                                                  {QStringLiteral("KONTAKTDATEN_ID"), kontakt},
                                                  {QStringLiteral("ESD_MESSUNG"), QStringLiteral("J")}},
                                                 ma));
    return kontakt;
}

// Same two-step insert as Employee, into DEBITOREN, with the DEBITOR flag set to J on the contact.
int ContactsTest::Customer(int debitorId, const QString &nachname, const QVariantMap &kd, const QVariantMap &deb)
{
    const int kontakt = Insert(QStringLiteral("KONTAKTDATEN"),
                               merged({{QStringLiteral("NACHNAME"), nachname}, {QStringLiteral("DEBITOR"), QStringLiteral("J")}}, kd));
    Insert(QStringLiteral("DEBITOREN"),
           merged({{QStringLiteral("DEBITOR_ID"), debitorId}, {QStringLiteral("KONTAKTDATEN_ID"), kontakt}}, deb));
    return kontakt;
}

// Same two-step insert into KREDITOREN, with the KREDITOR flag set to J on the contact.
int ContactsTest::Supplier(int kreditorId, const QString &nachname, const QVariantMap &kd, const QVariantMap &kred)
{
    const int kontakt = Insert(QStringLiteral("KONTAKTDATEN"),
                               merged({{QStringLiteral("NACHNAME"), nachname}, {QStringLiteral("KREDITOR"), QStringLiteral("J")}}, kd));
    Insert(QStringLiteral("KREDITOREN"),
           merged({{QStringLiteral("KREDITOR_ID"), kreditorId}, {QStringLiteral("KONTAKTDATEN_ID"), kontakt}}, kred));
    return kontakt;
}

QVariant ContactsTest::Value(const QString &sql, const QVariantList &values)
{
    return Db().Scalar(sql, values);
}
