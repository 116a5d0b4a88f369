/*
 * Runs parameterised statements on a TMyConnection and keeps their whole result in memory. Every
 * change to the SQL lines calls textChanged, which closes the query, rescans the text into
 * positional markers and builds new, empty parameters, so values must be set after the text. run
 * binds those values in marker order and picks how to check the link from the transaction state
 * and from session use. It repeats a statement at most once after a lost link and copies every row
 * into m_rows. TField reads m_rows at the query's current row, so a field value read after Close
 * or a text change is NULL.
 */
#include "db/MyQuery.h"

#include "db/MyConnection.h"
#include "db/ParameterScan.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

// ---------------------------------------------------------------- statement text

void TSQLStrings::Clear()
{
    m_lines.clear();
    changed();
}

void TSQLStrings::Add(const QString &line)
{
    m_lines.append(line);
    changed();
}

// CR LF becomes LF and one trailing line break is dropped before splitting: "a\r\nb\r\n" gives the
// two lines "a" and "b", an empty text gives no lines, but "\n" gives one empty line.
void TSQLStrings::SetText(const QString &text)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (normalised.endsWith(QLatin1Char('\n')))
        normalised.chop(1);
    m_lines = normalised.isEmpty() && text.isEmpty() ? QStringList() : normalised.split(QLatin1Char('\n'));
    changed();
}

QString TSQLStrings::Text() const
{
    QString text;
    for (const QString &line : m_lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

// Every edit goes through here, so the owner's parameters and prepared text never lag behind the
// lines.
void TSQLStrings::changed()
{
    m_owner->textChanged();
}

// ---------------------------------------------------------------- parameters

namespace {

// Empty text is a value, not NULL: Qt would send a null QString as NULL, which NOT NULL
// text columns reject.
QVariant textValue(const QString &value)
{
    return QVariant(value.isNull() ? QStringLiteral("") : value);
}

}  // namespace

void TParam::SetAsString(const QString &value)
{
    m_value = textValue(value);
}
void TParam::SetAsMemo(const QString &value)
{
    m_value = textValue(value);
}
void TParam::SetAsDate(const QDate &value)
{
    m_value = QVariant(value);
}
void TParam::SetAsDateTime(const QDateTime &value)
{
    m_value = QVariant(value);
}
void TParam::SetAsBytes(const QByteArray &value)
{
    // A null array binds as a NULL typed as bytes; an empty but non-null array is an empty blob.
    m_value = value.isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(value);
}
void TParam::Clear()
{
    // Leaves an invalid value, which run sends as a NULL typed as text.
    m_value = QVariant();
}

// ---------------------------------------------------------------- fields

const QVariant &TField::value() const
{
    // Static so that the returned reference outlives the call; it answers for every field of a
    // query without rows.
    static const QVariant null;
    if (m_query->m_rows.empty())
        return null;
    return m_query->m_rows[size_t(m_query->m_current)][size_t(m_index)];
}

QString TField::FieldName() const
{
    return m_query->m_fieldNames.at(m_index);
}
bool TField::IsNull() const
{
    return value().isNull();
}
bool TField::IsBlob() const
{
    return m_query->m_blobColumns[size_t(m_index)];
}
QVariant TField::AsVariant() const
{
    return value();
}

QString TField::AsString() const
{
    const QVariant &v = value();
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
        case QMetaType::QDateTime:
            return DateTimeToStr(v.toDateTime());
        case QMetaType::QDate:
            return DateToStr(v.toDate());
        case QMetaType::QTime:
            return v.toTime().toString(QStringLiteral("hh:mm:ss"));
        case QMetaType::QByteArray:
            return QString::fromUtf8(v.toByteArray());
        case QMetaType::Double:
        case QMetaType::Float:
            // Fifteen significant digits with a comma as the decimal separator: 2.5 reads "2,5".
            return QString::number(v.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
        default:
            return v.toString();
    }
}

int TField::AsInteger() const
{
    if (IsNull())
        return 0;
    // NULL reads 0; every other value is parsed from its AsString text.
    return StrToInt(AsString());
}

bool TField::AsBoolean() const
{
    const QString text = AsString();
    // Only "true" in any case and "1" are true; NULL, "0", "yes" and all other text read false.
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

QByteArray TField::AsBytes() const
{
    const QVariant &v = value();
    if (v.isNull())
        return QByteArray();
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    // A column that does not hold bytes gives the UTF-8 of its AsString text, so dates and doubles
    // arrive in that format.
    return AsString().toUtf8();
}

// ---------------------------------------------------------------- query

TMyQuery::TMyQuery(TMyConnection *connection, QObject *parent) : QObject(parent), m_connection(connection) {}

// Finds the statement's own ":Name" markers and turns them into positional ones.
void TMyQuery::textChanged()
{
    Close();
    // Lines are joined with CR LF as Text does. A name that occurs twice yields one TParam bound
    // to both markers, and the earlier parameters and their values are discarded.
    ScannedStatement scanned = ScanParameters(SQL.Lines().join(QLatin1String("\r\n")));
    std::vector<std::unique_ptr<TParam>> params;
    for (const QString &name : scanned.names)
        params.push_back(std::unique_ptr<TParam>(new TParam(name)));
    m_params = std::move(params);
    m_prepared = Prepared{std::move(scanned.text), std::move(scanned.order), scanned.dependsOnSession};
}

TParam &TMyQuery::ParamByName(const QString &name)
{
    for (auto &param : m_params) {
        if (param->Name().compare(name, Qt::CaseInsensitive) == 0)
            return *param;
    }
    throw EDatabaseError(QStringLiteral("Parameter '%1' nicht gefunden").arg(name));
}

void TMyQuery::ExecSQL()
{
    run(false);
}

void TMyQuery::Open()
{
    // An open query is not run again; Close it first to fetch anew.
    if (m_active)
        return;
    run(true);
}

void TMyQuery::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

void TMyQuery::Close()
{
    m_active = false;
    m_fieldNames.clear();
    m_blobColumns.clear();
    m_rows.clear();
    m_current = 0;
    m_eof = true;
}

void TMyQuery::run(bool returnsRows)
{
    // The rows of any earlier run are dropped before the link is touched, so a failure leaves the
    // query closed.
    Close();
    const bool inTransaction = m_connection->InTransaction();
    // Its answer comes from the session of the statements before it: never from another.
    const bool sessionBound = inTransaction || m_prepared.dependsOnSession;
    // A write outside a transaction must not be repeated blindly: make sure the link
    // is alive first, so a later loss can only be a real failure.
    if (sessionBound)
        m_connection->EnsureSameSession();
    else if (!returnsRows)
        m_connection->EnsureAlive();
    else
        m_connection->EnsureConnected();

    // At most two passes: the retry below happens only on attempt 0.
    for (int attempt = 0;; ++attempt) {
        QSqlQuery query(m_connection->Handle());
        query.setForwardOnly(true);
        bool ok = query.prepare(m_prepared.text);
        if (ok) {
            for (int index : m_prepared.order) {
                const QVariant &value = m_params[size_t(index)]->Value();
                // Each positional marker takes the value of the parameter whose index it holds; a
                // cleared or never-set parameter goes as a NULL typed as text.
                query.addBindValue(value.isValid() ? value : QVariant(QMetaType::fromType<QString>()));
            }
            ok = query.exec();
        }
        if (ok) {
            // ExecSQL and an Open of a statement that is not a SELECT keep no rows; such an Open
            // still ends active, with Eof true.
            if (returnsRows && query.isSelect()) {
                const QSqlRecord record = query.record();
                for (int i = 0; i < record.count(); ++i) {
                    m_fieldNames.append(record.fieldName(i));
                    m_blobColumns.push_back(record.field(i).metaType().id() == QMetaType::QByteArray);
                }
                while (query.next()) {
                    std::vector<QVariant> row(size_t(record.count()));
                    for (int i = 0; i < record.count(); ++i)
                        row[size_t(i)] = query.value(i);
                    m_rows.push_back(std::move(row));
                }
                // The link can break while rows are fetched, and next() then just stops, so the
                // error is checked here and the partial rows are dropped.
                if (query.lastError().isValid() && query.lastError().type() != QSqlError::NoError) {
                    const QSqlError error = query.lastError();
                    Close();
                    if (TMyConnection::IsConnectionLost(error))
                        m_connection->MarkLost();
                    throw TMyConnection::Failure(error);
                }
            }
            m_active = returnsRows;
            m_current = 0;
            m_eof = m_rows.empty();
            return;
        }
        const QSqlError error = query.lastError();
        if (!TMyConnection::IsConnectionLost(error))
            throw TMyConnection::Failure(error);
        // Repeat only what cannot have taken effect: a read, or a write whose request
        // never left (2006); and never what needs the lost session (inside a transaction,
        // which the server has dropped, or LAST_INSERT_ID(), a user variable, ...).
        const bool repeatable = returnsRows || error.nativeErrorCode() == QLatin1String("2006");
        // Example: an UPDATE outside a transaction failing with 2013 may have been applied, so it
        // is not repeated; an Open failing with 2013 on its first attempt reconnects and runs once
        // more.
        if (sessionBound || attempt > 0 || !repeatable) {
            m_connection->MarkLost();
            throw TMyConnection::Failure(error);
        }
        // The query is released before Reconnect closes the handle it uses.
        query = QSqlQuery();
        m_connection->Reconnect();
    }
}

void TMyQuery::First()
{
    m_current = 0;
    m_eof = m_rows.empty();
}

void TMyQuery::Next()
{
    // On the last row Next stays there and only sets Eof.
    if (m_current + 1 < int(m_rows.size()))
        ++m_current;
    else
        m_eof = true;
}

bool TMyQuery::Eof() const
{
    return m_rows.empty() || m_eof;
}

int TMyQuery::indexOf(const QString &name) const
{
    for (int i = 0; i < m_fieldNames.size(); ++i) {
        // The first case-insensitive match wins among equal names.
        if (m_fieldNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TField TMyQuery::FieldByName(const QString &name) const
{
    const int index = indexOf(name);
    if (index < 0)
        throw EDatabaseError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
    return TField(this, index);
}

TField TMyQuery::Fields(int index) const
{
    if (index < 0 || index >= m_fieldNames.size())
        throw EDatabaseError(QStringLiteral("Feldindex %1 außerhalb des gültigen Bereichs").arg(index));
    return TField(this, index);
}
