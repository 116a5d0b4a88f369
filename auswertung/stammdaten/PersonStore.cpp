/*
 * Reads people with plain SQL and writes them through the contact model inside one transaction.
 * Every read of a whole person shares one SELECT…FROM text and one row reader, so the column order
 * and PersonOf's indices stay in step. Saves from the form, the import and the batch all go
 * through savePersonIn. It first locks the stored row and compares its Version() hash with the
 * form's, then checks the department and uniqueness, and only then writes the contact model, the
 * test flag, the language, any photo and the protocol. savePerson and ImportBatch take the contact
 * modules, the master-data lock and the transaction in that order, so they end in reverse and the
 * transaction closes before the lock is released.
 */
#include "auswertung/stammdaten/PersonStore.h"

#include "auswertung/queries/ReadQuery.h"
#include "auswertung/stammdaten/ChangeProtocol.h"
#include "auswertung/stammdaten/MasterDataConnection.h"
#include "contacts/uKontakt.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/Transaction.h"
#include "db/YesNo.h"
#include "employees/SmallPicture.h"
#include "employees/SmallPictureQueries.h"
#include "platform/Exceptions.h"

#include <QSqlQuery>

namespace PersonStore {

// Column positions 0 to 10 are the indices PersonOf reads, so a column added or moved here must
// move there too. COALESCE turns a missing department name, photo MD5 or language into "", so
// PersonOf and Version() see an empty string instead of a null.
QString PersonColumns()
{
    return QStringLiteral(
        "SELECT M.MITARBEITER_ID, K.NACHNAME, K.VORNAME, M.LOGINNAME, M.PERSONALNUMMER, M.ABTEILUNG_ID, "
        "COALESCE(A.ABTEILUNG, ''), M.ESD_MESSUNG, M.INAKTIV, COALESCE(M.FOTO_MD5, ''), COALESCE(M.SPRACHE, '') ");
}

// The inner JOIN drops a MITARBEITER row that has no contact row. The LEFT JOIN keeps a person
// whose department row is missing; the department name then comes back empty through the COALESCE
// above.
QString PersonTables()
{
    return QStringLiteral(
        "FROM MITARBEITER M JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID "
        "LEFT JOIN VORGABEN_ABTEILUNG A ON A.ABTEILUNG_ID = M.ABTEILUNG_ID");
}

// Reads by position in PersonColumns' order. The two flag columns become bools through IsYes.
PersonValues PersonOf(const QSqlQuery &q)
{
    PersonValues p;
    p.id = q.value(0).toInt();
    p.nachname = q.value(1).toString();
    p.vorname = q.value(2).toString();
    p.loginname = q.value(3).toString();
    p.personalnummer = q.value(4).toString();
    p.abteilungId = q.value(5).toInt();
    p.abteilung = q.value(6).toString();
    p.esdTest = IsYes(q.value(7).toString());
    p.inaktiv = IsYes(q.value(8).toString());
    p.fotoMd5 = q.value(9).toString();
    p.sprache = q.value(10).toString();
    return p;
}

namespace {

// The kind handed to TKontakt::Init for every contact record this file loads or creates.
const QString kContactKind = QStringLiteral("Mitarbeiter");

// Holds the SELECT and FROM parts together, so single-person reads and Find only append their
// WHERE and ORDER clauses.
const QString kPersonColumns = PersonColumns() + PersonTables();

// "%" and "_" of a typed name are plain characters here.
QString prefixPattern(QString text)
{
    text.replace(QLatin1Char('|'), QStringLiteral("||"));
    text.replace(QLatin1Char('%'), QStringLiteral("|%"));
    text.replace(QLatin1Char('_'), QStringLiteral("|_"));
    return text + QLatin1Char('%');
}

// Locked: the row stays as read until the save's transaction ends.
std::optional<PersonValues> loadPerson(TMyConnection &connection, int id, bool locked)
{
    std::optional<PersonValues> found;
    ReadQuery query;
    query.Add(kPersonColumns).Add(QStringLiteral("WHERE M.MITARBEITER_ID = ?"), {id});
    if (locked)
        query.Add(QStringLiteral("FOR UPDATE"));
    query.Run(connection, [&](const QSqlQuery &q) {
        found = PersonOf(q);
        return false;
    });
    return found;
}

// "Meier", "Anna" gives "Meier, Anna"; with an empty first name only "Meier".
QString nameOf(const QString &nachname, const QString &vorname)
{
    return vorname.isEmpty() ? nachname : QStringLiteral("%1, %2").arg(nachname, vorname);
}

// The other person who has the value already, as "Nachname, Vorname (Nr. 12)"; empty when none.
QString holderOf(TMyConnection &connection, const char *column, const QString &value, int ownId)
{
    if (value.isEmpty())
        return {};
    QString holder;
    ReadQuery query;
    query.Add(QStringLiteral("SELECT M.MITARBEITER_ID, K.NACHNAME, K.VORNAME, M.INAKTIV FROM MITARBEITER M "
                             "JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID WHERE M.%1 = ? AND M.MITARBEITER_ID <> ? "
                             "ORDER BY M.MITARBEITER_ID LIMIT 1")
                  .arg(QLatin1String(column)),
              {value, ownId});
    query.Run(connection, [&](const QSqlQuery &q) {
        holder = QStringLiteral("%1 (Nr. %2%3)")
                     .arg(nameOf(q.value(1).toString(), q.value(2).toString()), q.value(0).toString(),
                          IsYes(q.value(3).toString()) ? QStringLiteral(", inaktiv") : QString());
        return false;
    });
    return holder;
}

// nullopt when the id has no row, e.g. a department removed after the form was loaded.
std::optional<Department> departmentOf(TMyConnection &connection, int id)
{
    std::optional<Department> found;
    ReadQuery query;
    query.Add(QStringLiteral("SELECT ABTEILUNG_ID, ABTEILUNG, INAKTIV FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG_ID = ?"), {id});
    query.Run(connection, [&](const QSqlQuery &q) {
        found = Department{q.value(0).toInt(), q.value(1).toString(), IsYes(q.value(2).toString())};
        return false;
    });
    return found;
}

// Who changed the person last and when, for the refusal of a stale form.
QString lastChangeOf(TMyConnection &connection, int id)
{
    QString text;
    ReadQuery query;
    query.Add(QStringLiteral("SELECT BENUTZER, ZEITPUNKT FROM STAMMDATEN_PROTOKOLL WHERE MITARBEITER_ID = ? "
                             "ORDER BY PROTOKOLL_ID DESC LIMIT 1"),
              {id});
    query.Run(connection, [&](const QSqlQuery &q) {
        text = QStringLiteral(" (zuletzt von %1 am %2)")
                   .arg(q.value(0).toString(), q.value(1).toDateTime().toString(QStringLiteral("dd.MM.yyyy 'um' hh:mm:ss")));
        return false;
    });
    return text;
}

// Both checks always run, so a form with a taken login name and a taken number gets both reasons
// at once.
void checkFree(TMyConnection &connection, const PersonValues &values, QStringList &problems)
{
    const QString loginHolder = holderOf(connection, "LOGINNAME", values.loginname, values.id);
    if (!loginHolder.isEmpty())
        problems
            << QStringLiteral("Der Loginname „%1“ gehört schon %2. Loginnamen müssen eindeutig sein.").arg(values.loginname, loginHolder);
    const QString numberHolder = holderOf(connection, "PERSONALNUMMER", values.personalnummer, values.id);
    if (!numberHolder.isEmpty())
        problems << QStringLiteral("Die Personalnummer „%1“ gehört schon %2. Personalnummern müssen eindeutig sein.")
                        .arg(values.personalnummer, numberHolder);
}

// The contact model's record of the person: loaded whole (so that every field the form
// does not show stays as it is), or a new one.
TKontakt contactOf(int id)
{
    TKontakt kontakt;
    kontakt.Init(kContactKind);
    if (id == 0) {
        kontakt._NeuerDatensatz = true;
        // "1" is the empty postal code every search joins; the save would write an empty
        // key that no search finds again.
        kontakt.PLZ_ID = QStringLiteral("1");
        return kontakt;
    }
    kontakt.SuchenInklGeloeschterDS(QString::number(id), QStringLiteral("MITARBEITER_ID"), true);
    kontakt.LadeDaten();
    if (kontakt.Mitarbeiter_ID != QString::number(id))
        throw EMyError(QStringLiteral("Der Eintrag Nr. %1 ließ sich über die Kontaktdaten nicht eindeutig laden "
                                      "(fehlt eine Zeile der Nachschlagetabellen, z. B. Anrede, Titel oder PLZ?).")
                           .arg(id));
    return kontakt;
}

// Written on every save, changed or not, because the contact model does not carry this column.
void writeTestFlag(TMyConnection &connection, int id, bool esdTest)
{
    TMyQuery query(&connection);
    query.SQL.SetText(QStringLiteral("UPDATE MITARBEITER SET ESD_MESSUNG = :Esd WHERE MITARBEITER_ID = :Id"));
    query.ParamByName(QStringLiteral("Esd")).SetAsString(YesNo(esdTest));
    query.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(id));
    query.ExecSQL();
}

// Empty: the station's own language (NULL, as on a row nobody has given a language yet).
void writeLanguage(TMyConnection &connection, int id, const QString &sprache)
{
    TMyQuery query(&connection);
    query.SQL.SetText(QStringLiteral("UPDATE MITARBEITER SET SPRACHE = NULLIF(:Sprache, '') WHERE MITARBEITER_ID = :Id"));
    query.ParamByName(QStringLiteral("Sprache")).SetAsString(sprache);
    query.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(id));
    query.ExecSQL();
}

// Every photo the web overview writes goes through here, and with it its small picture for
// the stations (made beside the preparation when it came along, else here), in the same
// transaction: a station never finds the new photo without it.
void writePhoto(TMyConnection &connection, int id, const QByteArray &jpeg, QByteArray smallPicture)
{
    TMyQuery query(&connection);
    query.SQL.SetText(QStringLiteral("UPDATE MITARBEITER SET FOTO = :Foto WHERE MITARBEITER_ID = :Id"));
    query.ParamByName(QStringLiteral("Foto")).SetAsBytes(jpeg);
    query.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(id));
    query.ExecSQL();
    if (smallPicture.isEmpty())
        smallPicture = SmallPicture::Make(jpeg);
    // A photo no decoder reads has none; the stations report it as they always did.
    if (!smallPicture.isEmpty())
        SmallPictureQueries::Write(connection, id, SmallPicture::VersionOf(jpeg), smallPicture);
}

// Which file of the HR system the photo was made from: the same file again is no change.
void writePhotoSource(TMyConnection &connection, int id, const QString &sourceMd5)
{
    TMyQuery query(&connection);
    query.SQL.SetText(
        QStringLiteral("INSERT INTO MITARBEITER_FOTO_HERKUNFT (MITARBEITER_ID, QUELLE_MD5) VALUES (:Id, :Quelle) "
                       "ON DUPLICATE KEY UPDATE QUELLE_MD5 = VALUES(QUELLE_MD5)"));
    query.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(id));
    query.ParamByName(QStringLiteral("Quelle")).SetAsString(sourceMd5);
    query.ExecSQL();
}

// The person, locked, when the form's version is still theirs; else the reason in outcome.
std::optional<PersonValues> lockedUnchanged(TMyConnection &connection, int id, const QString &version, SaveOutcome &outcome)
{
    const std::optional<PersonValues> current = loadPerson(connection, id, true);
    if (!current) {
        outcome.problems << QStringLiteral("Den Eintrag Nr. %1 gibt es nicht.").arg(id);
        return std::nullopt;
    }
    if (current->Version() != version) {
        outcome.changedMeanwhile = true;
        outcome.problems << QStringLiteral(
                                "Der Eintrag wurde inzwischen geändert%1. Es wurde nichts gespeichert; bitte die "
                                "Seite neu laden, die Änderungen prüfen und erneut eintragen.")
                                .arg(lastChangeOf(connection, id));
        return std::nullopt;
    }
    return current;
}

// The one save of a person, from the form or the import: checks, the contact model, the
// test flag, the photo when one comes along, and the protocol, inside the caller's
// transaction (with the contact model's modules and the master-data lock taken). A person
// refused by the checks has nothing written: every check comes before the first write.
SaveOutcome savePersonIn(TMyConnection &connection, const PersonValues &values, const QString &version, const ImportedPhoto *photo,
                         const QString &herkunft, const QString &user, const QDateTime &when)
{
    SaveOutcome outcome;
    // For a new person this stays default-constructed, and the department and language comparisons
    // below are made against those defaults.
    PersonValues before;
    if (values.id > 0) {
        const std::optional<PersonValues> current = lockedUnchanged(connection, values.id, version, outcome);
        if (!current)
            return outcome;
        before = *current;
    }

    PersonValues after = values;
    // The photo MD5 always comes from the stored row, never from the incoming values. A new person
    // starts with an empty one.
    after.fotoMd5 = before.fotoMd5;
    // Ids of 1 or below mean no department and are stored as 1 with an empty name; Departments
    // never lists them.
    if (after.abteilungId > 1) {
        const std::optional<Department> department = departmentOf(connection, after.abteilungId);
        if (!department)
            outcome.problems << QStringLiteral("Die gewählte Abteilung gibt es nicht mehr.");
        else if (department->inaktiv && after.abteilungId != before.abteilungId)
            outcome.problems << QStringLiteral("Die Abteilung „%1“ ist abgeschaltet; bitte eine andere wählen.").arg(department->name);
        else
            after.abteilung = department->name;
    } else {
        after.abteilungId = 1;
        after.abteilung.clear();
    }
    // Runs after the department check so every reason is collected. The return just below comes
    // before the first write, so a refused person leaves nothing behind.
    checkFree(connection, after, outcome.problems);
    if (!outcome.problems.isEmpty())
        return outcome;

    // A new record when values.id is 0, otherwise the full stored one with only the fields below
    // overwritten.
    TKontakt kontakt = contactOf(values.id);
    kontakt.Nachname = after.nachname;
    kontakt.Vorname = after.vorname;
    kontakt.Loginname = after.loginname;
    kontakt.Personalnummer = after.personalnummer;
    kontakt.Abteilung_ID = QString::number(after.abteilungId);
    kontakt.Geloescht = after.inaktiv;
    if (!kontakt.SpeichereDaten())
        throw EMyError(QStringLiteral("Die Kontaktdaten ließen sich nicht speichern."));
    // Taken from the contact model after its save, so a new person gets the id the model assigned.
    after.id = kontakt.Mitarbeiter_ID.toInt();
    writeTestFlag(connection, after.id, after.esdTest);
    // Only on a change. A new person with an empty language writes nothing here, since
    // before.sprache is empty too.
    if (after.sprache != before.sprache)
        writeLanguage(connection, after.id, after.sprache);
    if (photo) {
        writePhoto(connection, after.id, photo->jpeg, photo->smallPicture);
        writePhotoSource(connection, after.id, photo->sourceMd5);
        // The version the server's trigger gave the photo, as the stations will see it.
        const std::optional<PersonValues> stored = loadPerson(connection, after.id, false);
        if (!stored)
            throw EMyError(QStringLiteral("Der Eintrag Nr. %1 ist nach dem Speichern des Fotos nicht mehr da.").arg(after.id));
        after.fotoMd5 = stored->fotoMd5;
    }

    const QString vorgang = values.id == 0 ? QStringLiteral("angelegt") : QStringLiteral("geändert");
    // A new person is compared with an empty list instead of the default-constructed before.
    const QList<QPair<QString, QString>> old = values.id == 0 ? QList<QPair<QString, QString>>() : before.ProtocolFields();
    ChangeProtocol::Write(connection, user, herkunft, when, ChangeProtocol::Differences(vorgang, after.id, old, after.ProtocolFields()));
    outcome.id = after.id;
    return outcome;
}

// The save of one person in a transaction of its own.
SaveOutcome savePerson(TMyConnection &connection, const PersonValues &values, const QString &version, const ImportedPhoto *photo,
                       const QString &herkunft, const QString &user, const QDateTime &when)
{
    const ContactModules modules(connection);
    const MasterDataLock lock(connection);
    TTransaction transaction(connection);
    SaveOutcome outcome = savePersonIn(connection, values, version, photo, herkunft, user, when);
    if (outcome.Saved())
        transaction.Commit();
    return outcome;
}

}  // namespace

QList<PersonListEntry> Find(TMyConnection &connection, const QString &text, bool withInactive, int limit)
{
    ReadQuery query;
    // "1 = 1" lets each optional condition below start with AND.
    query.Add(kPersonColumns).Add(QStringLiteral("WHERE 1 = 1"));
    if (!withInactive)
        query.Add(QStringLiteral("AND M.INAKTIV <> 'J'"));
    if (!text.isEmpty()) {
        const QString pattern = prefixPattern(text);
        // The same escaped prefix is bound once for each of the four columns.
        query.Add(QStringLiteral("AND (K.NACHNAME LIKE ? ESCAPE '|' OR K.VORNAME LIKE ? ESCAPE '|' OR M.LOGINNAME LIKE ? ESCAPE '|' "
                                 "OR M.PERSONALNUMMER LIKE ? ESCAPE '|')"),
                  {pattern, pattern, pattern, pattern});
    }
    // MITARBEITER_ID breaks ties between equal names, so the same search lists people in the same
    // order each time.
    query.Add(QStringLiteral("ORDER BY K.NACHNAME, K.VORNAME, M.MITARBEITER_ID LIMIT ?"), {limit});
    QList<PersonListEntry> found;
    query.Run(connection, [&](const QSqlQuery &q) {
        PersonListEntry entry{PersonOf(q), false};
        // Decided from the MD5 column alone, so no photo data is read for the list.
        entry.hasPhoto = !entry.values.fotoMd5.isEmpty();
        found << entry;
        return true;
    });
    return found;
}

std::optional<PersonValues> Load(TMyConnection &connection, int id)
{
    return loadPerson(connection, id, false);
}

QList<Department> Departments(TMyConnection &connection)
{
    QList<Department> departments;
    ReadQuery query;
    // Id 1, the stored "no department" value, and anything below it never show up as a choice.
    query.Add(QStringLiteral("SELECT ABTEILUNG_ID, ABTEILUNG, INAKTIV FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG_ID > 1 ORDER BY ABTEILUNG"));
    query.Run(connection, [&](const QSqlQuery &q) {
        departments << Department{q.value(0).toInt(), q.value(1).toString(), IsYes(q.value(2).toString())};
        return true;
    });
    return departments;
}

SaveOutcome Save(TMyConnection &connection, const PersonValues &values, const QString &version, const QString &user, const QDateTime &when)
{
    // No photo; the protocol's origin is "Formular".
    return savePerson(connection, values, version, nullptr, QStringLiteral("Formular"), user, when);
}

SaveOutcome SaveImported(TMyConnection &connection, const PersonValues &values, const QString &version, const ImportedPhoto *photo,
                         const QString &user, const QDateTime &when, const QString &herkunft)
{
    return savePerson(connection, values, version, photo, herkunft, user, when);
}

// Members are built in savePerson's order: modules, lock, then transaction.
ImportBatch::ImportBatch(TMyConnection &connection)
    : m_connection(connection),
      m_modules(std::make_unique<ContactModules>(connection)),
      m_lock(std::make_unique<MasterDataLock>(connection)),
      m_transaction(std::make_unique<TTransaction>(connection))
{
}

ImportBatch::~ImportBatch()
{
    // The transaction ends first (rolled back unless committed), then the lock goes.
    m_transaction.reset();
    m_lock.reset();
    // Released last, as in savePerson.
    m_modules.reset();
}

SaveOutcome ImportBatch::Save(const PersonValues &values, const QString &version, const ImportedPhoto *photo, const QString &user,
                              const QDateTime &when, const QString &herkunft)
{
    // Does not commit. A refused person wrote nothing, so the caller can go on with the next one
    // in the same transaction.
    return savePersonIn(m_connection, values, version, photo, herkunft, user, when);
}

void ImportBatch::Commit()
{
    m_transaction->Commit();
}

// Takes the master-data lock but no ContactModules, because only direct statements are written
// here. The version check is the same as in Save.
SaveOutcome SavePhoto(TMyConnection &connection, int id, const QString &version, const QByteArray &jpeg, const QString &user,
                      const QDateTime &when)
{
    SaveOutcome outcome;
    const MasterDataLock lock(connection);
    TTransaction transaction(connection);
    const std::optional<PersonValues> before = lockedUnchanged(connection, id, version, outcome);
    if (!before)
        return outcome;
    // An empty small picture, so writePhoto makes one from the JPEG.
    writePhoto(connection, id, jpeg, QByteArray());
    // The version the server's trigger gave the new photo, as the stations will see it.
    const std::optional<PersonValues> after = loadPerson(connection, id, false);
    if (!after)
        throw EMyError(QStringLiteral("Der Eintrag Nr. %1 ist nach dem Speichern des Fotos nicht mehr da.").arg(id));
    // One protocol entry, FOTO, from the old MD5 to the one the server gave the new photo.
    ChangeProtocol::Write(connection, user, QStringLiteral("Formular"), when,
                          {ProtocolEntry{QStringLiteral("Foto"), id, 0, QStringLiteral("FOTO"), before->fotoMd5, after->fotoMd5}});
    transaction.Commit();
    outcome.id = id;
    return outcome;
}

QByteArray Photo(TMyConnection &connection, int id)
{
    QByteArray photo;
    ReadQuery query;
    // A null photo yields no row, so the result stays empty, the same as for an unknown id.
    query.Add(QStringLiteral("SELECT FOTO FROM MITARBEITER WHERE MITARBEITER_ID = ? AND FOTO IS NOT NULL"), {id});
    query.Run(connection, [&](const QSqlQuery &q) {
        photo = q.value(0).toByteArray();
        return false;
    });
    return photo;
}

}  // namespace PersonStore
