#pragma once
// The HR import: a CSV file of the people (ImportRows) with their photos in a ZIP archive,
// compared with the database into a plan of who would be added, changed (old → new) and
// switched off (people missing from the file, only when asked), with every refused row
// and its reason. Nothing is written while planning; the photos are prepared on all cores
// (ImportPhotoPreparation). Applying the plan saves the people in batches, several to a
// transaction, through the same save as the form (PersonStore), so the rows, checks and
// protocol are the same; a person someone changed after the preview is left alone and
// named, and a batch the database refuses is done again person by person, so that
// everybody before the refusal is saved. Running the same file again plans nothing: the
// personnel number is the key, and a photo is known by the MD5 of the file it was made from.

#include "auswertung/stammdaten/ImportProgress.h"
#include "auswertung/stammdaten/ImportRows.h"
#include "auswertung/stammdaten/PersonValues.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class TMyConnection;

struct ImportChange {
    enum class Kind { Add, Change, SwitchOff };
    Kind kind = Kind::Add;
    int line = 0;             // of the file; 0 for a person switched off
    PersonValues before;      // as read when planning (empty for Add)
    PersonValues after;       // as it will be saved
    QString photoFile;        // the file in the archive; empty: the photo stays
    QByteArray photo;         // the prepared JPEG
    QByteArray smallPicture;  // the photo's small picture for the stations (SmallPicture)
    QString photoSource;      // MD5 of the file in the archive
    bool resetPin = false;    // the person's PIN is cleared (only for a person who has one)
};

// An active person of the file's departments whom the file does not name: switched off at
// the confirmation when the user asks for it. Kept small: a file of 10^5 new people beside
// 10^5 that are missing must not hold everybody twice; the names only of the first
// HrImport::MissingListed, whom the preview lists.
struct MissingPerson {
    int id = 0;
    QString version;  // PersonValues::Version() when planned: a change since is not overwritten
    QString personalnummer;
    QString name;
    QString loginname;
    QString abteilung;
};

struct ImportPlan {
    QString problem;  // why nothing can be planned (German); empty when the plan stands
    QList<ImportChange> changes;
    QList<ImportRefusal> refusals;
    int rows = 0;       // data rows of the file
    int unchanged = 0;  // rows whose person is already as the file says
    int missing = 0;    // active people of the database the file does not name
    // Those of them in the file's departments, when the plan does not switch them off itself
    // (switchOffMissing false).
    QList<MissingPerson> missingPeople;
    bool switchOff = false;
    bool windows1252 = false;       // some lines of the file were Windows-1252
    bool problemInArchive = false;  // the problem is the photo archive's, not the file's
    // Rows that name a photo while no archive came along: their people keep the photo they have.
    int photosKept = 0;
    // The departments the file's rows name (MITARBEITER.ABTEILUNG_ID), their names, and
    // whether they are all departments that have active people: people missing from a file
    // of some departments are only switched off in those.
    QSet<int> coveredDepartments;
    QStringList coveredNames;
    bool coversAll = false;

    int Count(ImportChange::Kind kind) const;
    qint64 Bytes() const;  // roughly what the plan holds in memory (its photos mostly)
};

struct ImportOutcome {
    int saved = 0;
    QList<int> savedIds;          // MITARBEITER_ID of each person saved, in the plan's order
    QList<ImportRefusal> failed;  // people the database refused, with the reason
    bool stopped = false;         // the database failed; the rest was not tried
};

// Where the photos of the rows come from: the ZIP archive that came with the file, or the
// photos inside the API's list.
class ImportPhotos {
public:
    virtual ~ImportPhotos() = default;
    // The photo as delivered (at most PhotoPreparation::MaxBytes); empty with the German
    // reason the row is refused for.
    virtual QByteArray Original(const QString &name, QString &refusal) const = 0;
};

namespace HrImport {

// People per transaction of the confirmation, and at most this many bytes of photos: a
// commit (the disk's flush, the cluster's round) per batch instead of per person, while
// every transaction stays short for the stations beside it.
constexpr int BatchPeople = 25;
constexpr qint64 BatchBytes = 8LL * 1024 * 1024;

// Photos: the ZIP archive's bytes (empty when none came along: then everybody keeps the
// photo they have). progress: where the steps are told (may be empty).
ImportPlan Plan(TMyConnection &connection, const QByteArray &csv, const QByteArray &photos, bool switchOffMissing,
                const ImportStepSink &progress = {});
// The same for rows read elsewhere (the API): rows that ImportRowChecker has checked.
ImportPlan Plan(TMyConnection &connection, const ImportRows &rows, const ImportPhotos &photos, bool switchOffMissing,
                const ImportStepSink &progress = {});

// Missing people of the file's departments listed with their names in a plan.
constexpr int MissingListed = 1000;

// The switching off of the plan's missing people, as they are in the database now; who was
// changed since the plan goes into refused instead.
QList<ImportChange> SwitchOffs(TMyConnection &connection, const ImportPlan &plan, QList<ImportRefusal> &refused);

// herkunft: the origin the change protocol records ("Import", "API").
ImportOutcome Apply(TMyConnection &connection, const ImportPlan &plan, const QString &user, const QDateTime &when,
                    const QString &herkunft = QStringLiteral("Import"), const ImportStepSink &progress = {});

}  // namespace HrImport
