/*
 * Reads in one statement what EntryCheck needs about a person and turns its text columns into
 * EntryFacts, with the department's name so the caller can pick that department's ValidityRule.
 */
#include "employees/EntryFactsQuery.h"

#include "db/MyQuery.h"
#include "db/YesNo.h"

namespace EmployeeQueries {

std::optional<PersonEntryFacts> ReadEntryFacts(TMyConnection &connection, int mitarbeiterId)
{
    TMyQuery q(&connection);
    // The newest verdict's result and time in one text, so its index is read once.
    q.SQL.SetText(QStringLiteral(
        "SELECT M.LOGINNAME, M.ESD_MESSUNG, M.DATUM_ESD_MESSUNG, "
        "(SELECT CONCAT(E.MESSWERTE_OK, E.ZEITSTEMPEL) FROM ESD_MESSWERTE_SCHUHE E WHERE E.MITARBEITER_ID = M.MITARBEITER_ID "
        "ORDER BY E.ZEITSTEMPEL DESC, E.MESSUNG_ID DESC LIMIT 1) AS LETZTES_URTEIL, "
        "(SELECT A.ABTEILUNG FROM VORGABEN_ABTEILUNG A WHERE A.ABTEILUNG_ID = M.ABTEILUNG_ID) AS ABTEILUNG "
        "FROM MITARBEITER M WHERE M.MITARBEITER_ID = :Id"));
    q.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(mitarbeiterId));
    q.Open();
    // No row means the id is not in MITARBEITER at all; the statement does not filter on INAKTIV,
    // so an inactive person is read too.
    if (q.Eof())
        return std::nullopt;
    PersonEntryFacts person;
    EntryFacts &facts = person.Facts;
    facts.Guest = q.FieldByName(QStringLiteral("LOGINNAME")).AsString().startsWith(QLatin1String("Gast"));
    facts.EsdTest = IsYes(q.FieldByName(QStringLiteral("ESD_MESSUNG")).AsString());
    const TField lastPass = q.FieldByName(QStringLiteral("DATUM_ESD_MESSUNG"));
    // A NULL date leaves LastPass invalid, which EntryCheck reads as never passed.
    if (!lastPass.IsNull())
        facts.LastPass = lastPass.AsVariant().toDateTime();
    const QString verdict = q.FieldByName(QStringLiteral("LETZTES_URTEIL")).AsString();
    // Empty: no verdict on record, and both verdict facts keep their defaults.
    if (!verdict.isEmpty()) {
        // The first character is the verdict's MESSWERTE_OK flag and the rest its timestamp; a
        // timestamp in another format leaves LastVerdict invalid, and EntryCheck then disregards
        // the verdict.
        facts.LastVerdictPassed = IsYes(verdict.left(1));
        facts.LastVerdict = QDateTime::fromString(verdict.mid(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    person.Abteilung = q.FieldByName(QStringLiteral("ABTEILUNG")).AsString();
    return person;
}

}  // namespace EmployeeQueries
