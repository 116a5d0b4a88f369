/*
 * Reads and writes departments across two tables, VORGABEN_ABTEILUNG for the name and switch-off
 * state and ABTEILUNG_VERANTWORTUNG for the responsible person and the address, read together by
 * one shared SELECT. DepartmentForm::Read turns posted fields into DepartmentValues and collects
 * problems. DepartmentStore::Save then works under the master-data lock and one transaction: it
 * reloads the row for update, compares its Version with the one the form carried, checks name
 * uniqueness and active people, writes both tables, and records the differences in the change
 * protocol before committing.
 */
#include "auswertung/stammdaten/DepartmentStore.h"

#include "auswertung/queries/ReadQuery.h"
#include "auswertung/stammdaten/ChangeProtocol.h"
#include "auswertung/stammdaten/MasterDataConnection.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/Transaction.h"
#include "db/YesNo.h"
#include "platform/Exceptions.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlQuery>

QString DepartmentValues::Version() const
{
    QByteArray text;
    // Every part is followed by the unit separator 0x1f, so "ab"+"c" and "a"+"bc" hash
    // differently. activePeople is left out, so people joining or leaving does not make an open
    // form stale.
    for (const QString &part : {QString::number(id), name, YesNo(inaktiv), verantwortlich, email}) {
        text += part.toUtf8();
        text += '\x1f';
    }
    // SHA-256 in hex, cut to its first 32 characters (128 bits): short enough for a hidden field
    // and still a digest of every editable value.
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(32));
}

QList<QPair<QString, QString>> DepartmentValues::ProtocolFields() const
{
    // The keys name the columns in the change protocol. id is not among them, since the id does
    // not change on a save.
    return {
        {QStringLiteral("ABTEILUNG"), name},
        {QStringLiteral("INAKTIV"), YesNo(inaktiv)},
        {QStringLiteral("VERANTWORTLICH"), verantwortlich},
        {QStringLiteral("EMAIL"), email},
    };
}

namespace DepartmentForm {

DepartmentValues Read(const FormFields &fields, QStringList &problems)
{
    DepartmentValues d;
    const QString idText = fields.Value(QStringLiteral("id"));
    if (!idText.isEmpty()) {
        bool ok = false;
        d.id = idText.toInt(&ok);
        // A non-numeric id, or one of 1 or less, is refused. Row 1 is the empty department, and
        // the form has no way to change it.
        if (!ok || d.id <= 1) {
            problems << QStringLiteral("Die Abteilung „%1“ lässt sich hier nicht ändern.").arg(idText);
            d.id = 0;
        }
    }
    d.name = fields.Value(QStringLiteral("abteilung"));
    // A checkbox is only posted when ticked, so whether the field is present is the value.
    d.inaktiv = fields.Has(QStringLiteral("inaktiv"));
    d.verantwortlich = fields.Value(QStringLiteral("verantwortlich"));
    d.email = fields.Value(QStringLiteral("email"));
    for (const QString &problem : {PersonForm::CheckText(QStringLiteral("Der Name der Abteilung"), d.name, MaxName, true),
                                   PersonForm::CheckText(QStringLiteral("Verantwortlich"), d.verantwortlich, MaxResponsible, false),
                                   PersonForm::CheckText(QStringLiteral("E-Mail"), d.email, MaxEmail, false)}) {
        if (!problem.isEmpty())
            problems << problem;
    }
    // One address, as a mail server takes it: no blanks, one "@", a dot in the domain.
    static const QRegularExpression address(QStringLiteral("^[^@\\s,;<>]+@[^@\\s,;<>]+\\.[^@\\s,;<>]+$"));
    // An empty address is allowed; the field is optional.
    if (!d.email.isEmpty() && !address.match(d.email).hasMatch())
        problems << QStringLiteral("„%1“ ist keine E-Mail-Adresse (Form name@firma.de, nur eine Adresse).").arg(d.email);
    return d;
}

}  // namespace DepartmentForm

namespace DepartmentStore {
namespace {

// WHERE ABTEILUNG_ID > 1 hides row 1 everywhere. Because of it, callers append "AND …" or "ORDER
// BY …". The LEFT JOIN with COALESCE gives '' to departments without a responsibility row. The
// subquery counts people not marked 'J' in INAKTIV.
const QString kColumns = QStringLiteral(
    "SELECT A.ABTEILUNG_ID, A.ABTEILUNG, A.INAKTIV, COALESCE(V.VERANTWORTLICH, ''), COALESCE(V.EMAIL, ''), "
    "(SELECT COUNT(*) FROM MITARBEITER M WHERE M.ABTEILUNG_ID = A.ABTEILUNG_ID AND M.INAKTIV <> 'J') "
    "FROM VORGABEN_ABTEILUNG A LEFT JOIN ABTEILUNG_VERANTWORTUNG V ON V.ABTEILUNG_ID = A.ABTEILUNG_ID WHERE A.ABTEILUNG_ID > 1");

// The column indexes follow the order of the SELECT in kColumns.
DepartmentValues departmentOf(const QSqlQuery &q)
{
    DepartmentValues d;
    d.id = q.value(0).toInt();
    d.name = q.value(1).toString();
    d.inaktiv = IsYes(q.value(2).toString());
    d.verantwortlich = q.value(3).toString();
    d.email = q.value(4).toString();
    d.activePeople = q.value(5).toInt();
    return d;
}

std::optional<DepartmentValues> loadDepartment(TMyConnection &connection, int id, bool locked)
{
    std::optional<DepartmentValues> found;
    ReadQuery query;
    query.Add(kColumns).Add(QStringLiteral("AND A.ABTEILUNG_ID = ?"), {id});
    // FOR UPDATE keeps the row locked for the rest of the transaction, so Save's version check
    // still holds when it writes.
    if (locked)
        query.Add(QStringLiteral("FOR UPDATE"));
    // The id is unique, so returning false after the first row is enough.
    query.Run(connection, [&](const QSqlQuery &q) {
        found = departmentOf(q);
        return false;
    });
    return found;
}

QString sameNameAs(TMyConnection &connection, const QString &name, int ownId)
{
    QString other;
    ReadQuery query;
    // The department's own row and row 1 are left out. For a new department ownId is 0, so every
    // other department counts. A match gives text such as "Nr. 7, abgeschaltet".
    query.Add(QStringLiteral("SELECT ABTEILUNG_ID, INAKTIV FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG = ? AND ABTEILUNG_ID <> ? "
                             "AND ABTEILUNG_ID > 1 LIMIT 1"),
              {name, ownId});
    query.Run(connection, [&](const QSqlQuery &q) {
        other = QStringLiteral("Nr. %1%2")
                    .arg(q.value(0).toString(), IsYes(q.value(1).toString()) ? QStringLiteral(", abgeschaltet") : QString());
        return false;
    });
    return other;
}

// Every parameter is bound as a string, the numeric Id included.
void exec(TMyConnection &connection, const QString &text, const QList<QPair<QString, QString>> &parameters)
{
    TMyQuery query(&connection);
    query.SQL.SetText(text);
    for (const auto &[name, value] : parameters)
        query.ParamByName(name).SetAsString(value);
    query.ExecSQL();
}

}  // namespace

QList<DepartmentValues> List(TMyConnection &connection)
{
    QList<DepartmentValues> departments;
    ReadQuery query;
    query.Add(kColumns).Add(QStringLiteral("ORDER BY A.INAKTIV, A.ABTEILUNG"));
    query.Run(connection, [&](const QSqlQuery &q) {
        departments << departmentOf(q);
        return true;
    });
    return departments;
}

std::optional<DepartmentValues> Load(TMyConnection &connection, int id)
{
    return loadDepartment(connection, id, false);
}

SaveOutcome Save(TMyConnection &connection, const DepartmentValues &values, const QString &version, const QString &user,
                 const QDateTime &when)
{
    SaveOutcome outcome;
    // The master-data lock is taken before the transaction begins, and both stay held until Save
    // returns.
    const MasterDataLock lock(connection);
    TTransaction transaction(connection);

    DepartmentValues before;
    // For a new department, before stays at its defaults: not inactive, no active people, and an
    // empty protocol base.
    if (values.id > 0) {
        const std::optional<DepartmentValues> current = loadDepartment(connection, values.id, true);
        if (!current) {
            outcome.problems << QStringLiteral("Die Abteilung Nr. %1 gibt es nicht.").arg(values.id);
            return outcome;
        }
        before = *current;
        // A mismatch means someone saved between this user's load and post. The save is refused as
        // a whole and not merged.
        if (before.Version() != version) {
            outcome.changedMeanwhile = true;
            outcome.problems << QStringLiteral(
                "Die Abteilung wurde inzwischen geändert. Es wurde nichts gespeichert; bitte die Seite "
                "neu laden und die Änderung erneut eintragen.");
            return outcome;
        }
    }
    // Both rule checks run, so the user sees every reason at once. All checks come before the
    // first write.
    const QString other = sameNameAs(connection, values.name, values.id);
    if (!other.isEmpty())
        outcome.problems
            << QStringLiteral("Eine Abteilung „%1“ gibt es schon (%2). Abteilungsnamen müssen eindeutig sein.").arg(values.name, other);
    // The station's bar would lose them, and nobody would see them any more.
    if (values.inaktiv && !before.inaktiv && before.activePeople > 0)
        outcome.problems << QStringLiteral(
                                "In der Abteilung sind noch %1 aktive Mitarbeiter. Bitte sie zuerst einer anderen "
                                "Abteilung zuordnen oder auf inaktiv setzen; dann lässt sie sich abschalten.")
                                .arg(before.activePeople);
    if (!outcome.problems.isEmpty())
        return outcome;

    int id = values.id;
    const QString yesNo = YesNo(values.inaktiv);
    if (id == 0) {
        exec(connection, QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG, INAKTIV) VALUES (:Name, :Inaktiv)"),
             {{QStringLiteral("Name"), values.name}, {QStringLiteral("Inaktiv"), yesNo}});
        // Read on the same connection right after the INSERT, so it yields the id just created.
        ReadQuery last;
        last.Add(QStringLiteral("SELECT LAST_INSERT_ID()"));
        last.Run(connection, [&](const QSqlQuery &q) {
            id = q.value(0).toInt();
            return false;
        });
    } else {
        exec(connection, QStringLiteral("UPDATE VORGABEN_ABTEILUNG SET ABTEILUNG = :Name, INAKTIV = :Inaktiv WHERE ABTEILUNG_ID = :Id"),
             {{QStringLiteral("Name"), values.name}, {QStringLiteral("Inaktiv"), yesNo}, {QStringLiteral("Id"), QString::number(id)}});
    }
    // Insert or update in one statement, so a department that never had a responsibility row gets
    // one on its first save.
    exec(connection,
         QStringLiteral("INSERT INTO ABTEILUNG_VERANTWORTUNG (ABTEILUNG_ID, VERANTWORTLICH, EMAIL) VALUES (:Id, :Wer, :Mail) "
                        "ON DUPLICATE KEY UPDATE VERANTWORTLICH = VALUES(VERANTWORTLICH), EMAIL = VALUES(EMAIL)"),
         {{QStringLiteral("Id"), QString::number(id)},
          {QStringLiteral("Wer"), values.verantwortlich},
          {QStringLiteral("Mail"), values.email}});

    // values.id is still 0 for a new department (id holds the new number), so the entry compares
    // against an empty list and every field is recorded as set.
    QList<ProtocolEntry> entries =
        ChangeProtocol::Differences(values.id == 0 ? QStringLiteral("Abteilung angelegt") : QStringLiteral("Abteilung geändert"), 0,
                                    values.id == 0 ? QList<QPair<QString, QString>>() : before.ProtocolFields(), values.ProtocolFields());
    for (ProtocolEntry &entry : entries)
        entry.abteilungId = id;
    ChangeProtocol::Write(connection, user, QStringLiteral("Formular"), when, entries);
    // Commit comes last, so the department, its responsibility row and its protocol entries are
    // written together.
    transaction.Commit();
    outcome.id = id;
    return outcome;
}

}  // namespace DepartmentStore
