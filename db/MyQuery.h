#pragma once
// A query on TMyConnection with the semantics the station's code relies on: statement
// text as a list of lines, parameters ":Name" looked up regardless of case and always
// sent typed (never pasted into the text), the whole result fetched on open and walked
// with First/Next/Eof, fields by name regardless of case (the first of equal names wins),
// and a null column reading as empty text.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TMyConnection;
class TMyQuery;

// The statement text, a list of lines; any change closes the query.
class TSQLStrings {
public:
    void Clear();
    void Add(const QString &line);
    void SetText(const QString &text);
    // Every line followed by CR LF.
    QString Text() const;
    int Count() const { return int(m_lines.size()); }
    const QStringList &Lines() const { return m_lines; }

private:
    friend class TMyQuery;
    explicit TSQLStrings(TMyQuery *owner) : m_owner(owner) {}
    void changed();
    TMyQuery *m_owner;
    QStringList m_lines;
};

class TParam {
public:
    const QString &Name() const { return m_name; }
    void SetAsString(const QString &value);
    void SetAsMemo(const QString &value);
    void SetAsDate(const QDate &value);
    void SetAsDateTime(const QDateTime &value);
    // Bytes for a blob column (a photo); null bytes are NULL.
    void SetAsBytes(const QByteArray &value);
    void Clear();
    const QVariant &Value() const { return m_value; }

private:
    friend class TMyQuery;
    explicit TParam(QString name) : m_name(std::move(name)) {}
    QString m_name;
    QVariant m_value;
};

// A column of the current row of an open query.
class TField {
public:
    TField(const TMyQuery *query, int index) : m_query(query), m_index(index) {}

    QString FieldName() const;
    bool IsNull() const;
    bool IsBlob() const;
    QString AsString() const;
    int AsInteger() const;
    bool AsBoolean() const;
    QVariant AsVariant() const;
    QByteArray AsBytes() const;

private:
    const QVariant &value() const;
    const TMyQuery *m_query;
    int m_index;
};

class TMyQuery : public QObject {
    Q_OBJECT
public:
    explicit TMyQuery(TMyConnection *connection, QObject *parent = nullptr);

    TMyConnection *Connection() const { return m_connection; }

    TSQLStrings SQL{this};

    // Parameters of the current text, in order of first appearance.
    int ParamCount() const { return int(m_params.size()); }
    TParam &ParamByName(const QString &name);

    void ExecSQL();
    void Execute() { ExecSQL(); }
    void Open();
    void Close();
    bool Active() const { return m_active; }
    void SetActive(bool active);

    int RecordCount() const { return int(m_rows.size()); }
    void First();
    void Next();
    bool Eof() const;
    bool Bof() const { return m_current == 0; }
    int RecNo() const { return m_current; }

    int FieldCount() const { return int(m_fieldNames.size()); }
    TField FieldByName(const QString &name) const;
    bool HasField(const QString &name) const { return indexOf(name) >= 0; }
    TField Fields(int index) const;

    void DisableControls() {}
    void EnableControls() {}

private:
    friend class TSQLStrings;
    friend class TField;

    void textChanged();
    int indexOf(const QString &name) const;
    void run(bool returnsRows);
    struct Prepared {
        QString text;
        std::vector<int> order;  // parameter index per positional marker
        bool dependsOnSession = false;
    };

    TMyConnection *m_connection;
    std::vector<std::unique_ptr<TParam>> m_params;
    Prepared m_prepared;
    bool m_active = false;
    QStringList m_fieldNames;
    std::vector<bool> m_blobColumns;
    std::vector<std::vector<QVariant>> m_rows;
    int m_current = 0;
    bool m_eof = true;
};
