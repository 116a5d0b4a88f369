/*
 * Turns an uploaded HR CSV into checked person rows. Read streams the records through
 * CsvReader::ForEach and maps the header's names to column indices once. It then builds
 * ImportCells for each record and hands them to an ImportRowChecker, which applies the per-row
 * checks and collects accepted rows, refusals and every personnel number. A CSV fault, a missing
 * header, missing required columns or too many rows make the whole file unusable; the answer then
 * carries only the problem text.
 */
#include "auswertung/stammdaten/ImportRows.h"

#include "auswertung/stammdaten/CsvReader.h"
#include "platform/Languages.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <optional>

namespace ImportRowsReader {
namespace {

// Personalnummer through EsdTest must stay contiguous, because readColumns treats exactly that
// range as required; ColumnCount sizes kColumnNames and the index array.
enum Column { Personalnummer, Nachname, Vorname, Abteilung, Loginname, EsdTest, Foto, Sprache, PinZuruecksetzen, ColumnCount };

const char *const kColumnNames[ColumnCount] = {"Personalnummer", "Nachname", "Vorname", "Abteilung",       "Loginname",
                                               "ESD-Test",       "Foto",     "Sprache", "PIN zurücksetzen"};

// A header as people write it: "ESD-Test J/N", "esd_test", "Foto-Datei" …
QString headerKey(const QString &text)
{
    // Only letters and digits survive, in lower case: "ESD-Test J/N" becomes "esdtestjn", which
    // the startsWith("esdtest") test accepts.
    QString key;
    for (const QChar c : text.toLower())
        if (c.isLetterOrNumber())
            key += c;
    return key;
}

int columnOf(const QString &header)
{
    const QString key = headerKey(header);
    // "Pers.-Nr." reduces to "persnr" and so matches here.
    if (key == QLatin1String("personalnummer") || key == QLatin1String("persnr") || key == QLatin1String("personalnr"))
        return Personalnummer;
    if (key == QLatin1String("nachname") || key == QLatin1String("name"))
        return Nachname;
    if (key == QLatin1String("vorname"))
        return Vorname;
    if (key == QLatin1String("abteilung"))
        return Abteilung;
    if (key == QLatin1String("loginname") || key == QLatin1String("login"))
        return Loginname;
    if (key.startsWith(QLatin1String("esdtest")) || key.startsWith(QLatin1String("esdmessung"))
        || key.startsWith(QStringLiteral("esdprüfung")))
        return EsdTest;
    if (key.startsWith(QLatin1String("foto")) || key.startsWith(QLatin1String("bild")))
        return Foto;
    if (key == QLatin1String("sprache"))
        return Sprache;
    if (key == QStringLiteral("pinzurücksetzen") || key == QLatin1String("pinzuruecksetzen"))
        return PinZuruecksetzen;
    // An unknown header gives -1 and its column is ignored.
    return -1;
}

}  // namespace

// J/N as HR systems write it; nothing when it is neither.
std::optional<bool> YesNo(const QString &text)
{
    // Case does not matter, but nothing is trimmed, so " j" counts as neither.
    const QString t = text.toLower();
    if (t == QLatin1String("j") || t == QLatin1String("ja") || t == QLatin1String("y") || t == QLatin1String("1")
        || t == QLatin1String("x"))
        return true;
    if (t == QLatin1String("n") || t == QLatin1String("nein") || t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

ImportRows Read(const QByteArray &csv)
{
    // Record by record: only the rows found (the preview) are kept, never the whole file
    // as text and cells (a 19 MB file took some 570 MB that way).
    ImportRows refused;
    CsvTable table;
    // index[c] is the file column of c, or -1 when the header lacks it.
    int index[ColumnCount];
    std::fill(std::begin(index), std::end(index), -1);
    // needed is one past the highest column in use; a record with fewer cells gets a reason.
    int needed = 0;
    bool columnsRead = false;
    int count = 0;
    ImportRowChecker checker;
    // The header's columns, once, before the first row; false when one is missing.
    const auto readColumns = [&] {
        columnsRead = true;
        for (int i = 0; i < table.header.size(); ++i) {
            const int column = columnOf(table.header.at(i));
            // The first header mapping to a column wins; a later header with the same meaning is
            // ignored.
            if (column >= 0 && index[column] < 0)
                index[column] = i;
        }
        QStringList missing;
        // Only the six columns up to ESD-Test are required; Foto, Sprache and PIN zurücksetzen may
        // be absent.
        for (int c = Personalnummer; c <= EsdTest; ++c)
            if (index[c] < 0)
                missing << QString::fromLatin1(kColumnNames[c]);
        if (!missing.isEmpty()) {
            // With only Loginname missing, this reads "In der Kopfzeile fehlt die Spalte
            // Loginname."
            refused.problem = QStringLiteral(
                                  "In der Kopfzeile fehlt %1 %2. Erwartet: Personalnummer, Nachname, Vorname, Abteilung, Loginname, "
                                  "ESD-Test und wahlweise Foto und Sprache (Trennzeichen „;“ oder „,“).")
                                  .arg(missing.size() == 1 ? QStringLiteral("die Spalte") : QStringLiteral("die Spalten"),
                                       missing.join(QStringLiteral(", ")));
            return false;
        }
        checker.Result().hasPhotoColumn = index[Foto] >= 0;
        checker.Result().hasLanguageColumn = index[Sprache] >= 0;
        // Absent columns hold -1 and so contribute 0, which changes nothing.
        for (const int i : index)
            needed = std::max(needed, i + 1);
        return true;
    };
    CsvReader::ForEach(csv, table, [&](const CsvRecord &record) {
        // A file refused as a whole is still read to its end, unkept: a quote never closed
        // is the first thing to tell.
        if (!refused.problem.isEmpty() || (!columnsRead && !readColumns()))
            return true;
        // count counts data records only, so the record after MaxRows refuses the file.
        if (++count > MaxRows) {
            refused.problem = QStringLiteral("Die Datei hat mehr als %1 Zeilen; bitte in kleineren Teilen einlesen.").arg(MaxRows);
            // A fresh checker drops the rows gathered so far.
            checker = ImportRowChecker();
            return true;
        }
        // An absent column, or one beyond the record's end, reads as an empty string.
        const auto cell = [&](Column c) { return index[c] < 0 || index[c] >= record.cells.size() ? QString() : record.cells.at(index[c]); };
        ImportCells cells;
        cells.personalnummer = cell(Personalnummer);
        cells.nachname = cell(Nachname);
        cells.vorname = cell(Vorname);
        cells.abteilung = cell(Abteilung);
        cells.loginname = cell(Loginname);
        cells.esdTest = cell(EsdTest);
        cells.foto = cell(Foto);
        cells.sprache = cell(Sprache);
        cells.hasSprache = index[Sprache] >= 0;
        cells.pinZuruecksetzen = cell(PinZuruecksetzen);
        QStringList reasons;
        // With needed 6 and a 4-cell record the reason is "die Zeile hat 4 statt 6 Spalten". The
        // cells are still checked, so all reasons land in one refusal.
        if (record.cells.size() < needed)
            reasons << QStringLiteral("die Zeile hat %1 statt %2 Spalten").arg(record.cells.size()).arg(needed);
        checker.Add(record.line, cells, reasons);
        return true;
    });
    // The order decides which single problem is reported: a CSV fault first, then an empty file,
    // then a refusal found while reading.
    if (const QString problem = table.Problem(); !problem.isEmpty()) {
        refused.problem = problem;
        return refused;
    }
    if (table.header.isEmpty()) {
        refused.problem = QStringLiteral("Die Datei ist leer (keine Kopfzeile).");
        return refused;
    }
    // columnsRead is still false only when no record reached the callback; the header is checked
    // here so that missing columns are reported even then.
    if (!refused.problem.isEmpty() || (!columnsRead && !readColumns()))
        return refused;
    // Result returns a reference, so the move takes the checker's rows without copying them.
    ImportRows result = std::move(checker.Result());
    result.windows1252 = table.windows1252;
    return result;
}

}  // namespace ImportRowsReader

// Copies the cells into an ImportRow, gathers every reason against it, and either refuses the row
// or accepts it and remembers its number and login for later rows.
void ImportRowChecker::Add(int line, const ImportCells &cells, QStringList reasons)
{
    ImportRow row;
    row.line = line;
    row.hasSprache = cells.hasSprache;
    PersonValues &p = row.values;
    p.personalnummer = cells.personalnummer;
    p.nachname = cells.nachname;
    p.vorname = cells.vorname;
    p.abteilung = cells.abteilung;
    p.loginname = cells.loginname;
    row.photoFile = cells.foto;
    // Lower case makes "A12" and "a12" the same number; the list of numbers keeps refused rows
    // too.
    const QString number = p.personalnummer.toLower();
    if (!number.isEmpty())
        m_result.personalnummern << number;

    // Each check yields an empty text or a sentence ending in a full stop.
    for (const QString &problem :
         {PersonForm::CheckText(QStringLiteral("Personalnummer"), p.personalnummer, PersonForm::MaxPersonalnummer, true),
          PersonForm::CheckText(QStringLiteral("Nachname"), p.nachname, PersonForm::MaxName, true),
          PersonForm::CheckText(QStringLiteral("Vorname"), p.vorname, PersonForm::MaxName, false),
          PersonForm::CheckText(QStringLiteral("Abteilung"), p.abteilung, PersonForm::MaxName, false),
          PersonForm::CheckText(QStringLiteral("Loginname"), p.loginname, PersonForm::MaxLogin, false),
          PersonForm::CheckText(QStringLiteral("Foto"), row.photoFile, 255, false)}) {
        if (!problem.isEmpty())
            reasons << problem.chopped(1);  // without the full stop: joined below
    }
    const std::optional<bool> esd = ImportRowsReader::YesNo(cells.esdTest);
    if (esd)
        p.esdTest = *esd;
    else
        reasons << QStringLiteral("ESD-Test „%1“ ist weder J noch N").arg(cells.esdTest);
    if (const std::optional<QString> code = Languages::Normalise(cells.sprache))
        p.sprache = *code;
    else
        reasons << QStringLiteral("die Sprache „%1“ spricht die Station nicht (%2 oder leer)").arg(cells.sprache, Languages::CodeList());
    // An empty or blank PIN column leaves resetPin false.
    if (const QString pin = cells.pinZuruecksetzen.trimmed(); !pin.isEmpty()) {
        if (const std::optional<bool> reset = ImportRowsReader::YesNo(pin))
            row.resetPin = *reset;
        else
            reasons << QStringLiteral("PIN zurücksetzen „%1“ ist weder J noch N").arg(cells.pinZuruecksetzen);
    }
    if (p.Gast())
        reasons << QStringLiteral("ein Loginname, der mit „Gast“ beginnt, gehört einem Gasteintrag; Gäste werden nicht importiert");
    // Only accepted rows are remembered, so a row that repeats the number of a refused row is not
    // refused for that.
    if (!number.isEmpty() && m_numberLine.contains(number))
        reasons << QStringLiteral("die Personalnummer steht schon in %1 %2").arg(m_unit).arg(m_numberLine.value(number));
    const QString login = p.loginname.toLower();
    if (!login.isEmpty() && m_loginLine.contains(login))
        reasons << QStringLiteral("der Loginname „%1“ steht schon in %2 %3").arg(p.loginname, m_unit).arg(m_loginLine.value(login));

    // Reasons are joined with "; ", the first letter is raised and a full stop is added: "die
    // Zeile hat 4 statt 6 Spalten" becomes "Die Zeile hat 4 statt 6 Spalten.".
    if (!reasons.isEmpty()) {
        QString reason = reasons.join(QStringLiteral("; "));
        reason[0] = reason.at(0).toUpper();
        // Number and name are cut to the form's lengths; the name gets room for two names and a
        // separator.
        m_result.refusals << ImportRefusal{line, p.personalnummer.left(PersonForm::MaxPersonalnummer),
                                           p.FullName().left(2 * PersonForm::MaxName + 2), reason + QLatin1Char('.')};
        return;
    }
    m_numberLine.insert(number, line);
    if (!login.isEmpty())
        m_loginLine.insert(login, line);
    m_result.rows << row;
}
