#pragma once
// The people as the master-data pages read and write them. Reading is plain SQL on the
// master-data connection; writing goes through the contact model (TKontakt::SpeichereDaten),
// so KONTAKTDATEN with its role flag, the MITARBEITER row and the key store's copies are
// exactly what the station and every other program of the contact model write. What the
// model does not know (whether the person takes the test) is set beside it, in the same
// transaction, together with the change protocol.

#include "auswertung/stammdaten/PersonValues.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ContactModules;
class MasterDataLock;
class TMyConnection;
class TTransaction;

class QSqlQuery;

struct PersonListEntry {
    PersonValues values;
    bool hasPhoto = false;
};

struct Department {
    int id = 0;
    QString name;
    bool inaktiv = false;
};

// The outcome of a save: the person's id, or the German reasons it was refused (nothing
// was written then).
struct SaveOutcome {
    int id = 0;
    QStringList problems;
    bool changedMeanwhile = false;
    bool Saved() const { return problems.isEmpty(); }
};

namespace PersonStore {

constexpr int MaxListed = 200;

// One person's row as the people's statements read it: the columns ("SELECT …"), the
// tables they come from ("FROM …"), and the row read back.
QString PersonColumns();
QString PersonTables();
PersonValues PersonOf(const QSqlQuery &q);

// Name, login name or personnel number starting with the text (any case); everyone when
// empty. Inactive people only when asked for. At most limit rows, by name.
QList<PersonListEntry> Find(TMyConnection &connection, const QString &text, bool withInactive, int limit);
std::optional<PersonValues> Load(TMyConnection &connection, int id);
// Every department, the switched-off ones included (a person may still be in one).
QList<Department> Departments(TMyConnection &connection);

// Creates (values.id 0) or changes the person. `version` is PersonValues::Version() of
// the values the form was filled with; a person changed since is refused ("inzwischen
// geändert"). A login name or personnel number that another person has is refused,
// naming that person. `user` and `when` go into the change protocol.
SaveOutcome Save(TMyConnection &connection, const PersonValues &values, const QString &version, const QString &user, const QDateTime &when);

// A photo of the HR import: the prepared JPEG, the MD5 of the file it was made from, and
// its small picture for the stations (SmallPicture::Make of the JPEG, made beside the
// preparation; empty: made on saving).
struct ImportedPhoto {
    QByteArray jpeg;
    QString sourceMd5;
    QByteArray smallPicture;
};
// Save for the HR import: the same checks and writes, the photo (when given) in the same
// transaction, and herkunft ("Import", or "API" for the JSON API's) as the protocol's origin.
SaveOutcome SaveImported(TMyConnection &connection, const PersonValues &values, const QString &version, const ImportedPhoto *photo,
                         const QString &user, const QDateTime &when, const QString &herkunft = QStringLiteral("Import"));

// Saves of the HR import, several people in one transaction: the contact model's modules
// and the master-data lock are taken once, each person is checked and written as by
// SaveImported, and nothing of them is seen by anybody before Commit. A person the checks
// refuse has nothing written, so the batch goes on with the others; a failure of the
// database (an exception) undoes the whole batch.
class ImportBatch {
public:
    explicit ImportBatch(TMyConnection &connection);
    ~ImportBatch();
    ImportBatch(const ImportBatch &) = delete;
    ImportBatch &operator=(const ImportBatch &) = delete;

    SaveOutcome Save(const PersonValues &values, const QString &version, const ImportedPhoto *photo, const QString &user,
                     const QDateTime &when, const QString &herkunft = QStringLiteral("Import"));
    // Raises EMyError when the server does not take it (then nothing of the batch is saved).
    void Commit();

private:
    TMyConnection &m_connection;
    std::unique_ptr<ContactModules> m_modules;
    std::unique_ptr<MasterDataLock> m_lock;
    std::unique_ptr<TTransaction> m_transaction;
};

// Replaces the person's photo with the prepared JPEG (and its small picture for the
// stations), refused like Save when the person changed since `version`. The protocol
// records the photos by their MD5.
SaveOutcome SavePhoto(TMyConnection &connection, int id, const QString &version, const QByteArray &jpeg, const QString &user,
                      const QDateTime &when);
// The stored JPEG; empty when there is none.
QByteArray Photo(TMyConnection &connection, int id);

}  // namespace PersonStore
