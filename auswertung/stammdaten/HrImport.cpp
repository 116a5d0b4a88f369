/*
 * Plans and applies an HR import in two stages. Plan reads the CSV and the optional ZIP, takes a
 * snapshot of the database in Current, and decides for each row whether it adds a person, changes
 * one or is refused. Photos are prepared together afterwards, and rows that turn out unchanged are
 * dropped. Plan also counts the people the file no longer names, and either plans to switch them
 * off or lists them with their Version. SwitchOffs checks those listed people again just before
 * saving, and Apply writes the plan's changes in short batch transactions, retrying a failed batch
 * one person at a time.
 */
#include "auswertung/stammdaten/HrImport.h"

#include "auswertung/queries/ReadQuery.h"
#include "auswertung/stammdaten/ImportPhotoPreparation.h"
#include "auswertung/stammdaten/PersonStore.h"
#include "auswertung/stammdaten/PhotoPreparation.h"
#include "auswertung/stammdaten/PinStore.h"
#include "auswertung/stammdaten/ZipArchive.h"
#include "db/Transaction.h"
#include "platform/Exceptions.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

namespace {

bool sameFields(const PersonValues &a, const PersonValues &b)
{
    // Eight fields are compared; the photo and the PIN are not. Callers judge those separately
    // before treating a row as unchanged.
    return a.nachname == b.nachname && a.vorname == b.vorname && a.loginname == b.loginname && a.personalnummer == b.personalnummer
           && a.abteilungId == b.abteilungId && a.esdTest == b.esdTest && a.inaktiv == b.inaktiv && a.sprache == b.sprache;
}

// What the database holds, looked up by the file's keys (all lower case, as the
// collation compares).
struct Current {
    QList<PersonValues> people;
    // A list, because a personnel number can belong to several people in the database. Plan
    // refuses such rows instead of picking one.
    QHash<QString, QList<int>> byNumber;  // → indexes into people
    // Only one index per login; if the database has the same login twice, the later entry wins.
    QHash<QString, int> byLogin;
    QHash<QString, Department> departments;
    QHash<int, QString> photoSources;  // MITARBEITER_ID → MD5 of the imported file
    QSet<int> withPin;                 // MITARBEITER_ID of those who have a PIN
};

Current currentOf(TMyConnection &connection)
{
    Current current;
    // Row positions in people serve as the indexes stored in byNumber and byLogin.
    for (const PersonListEntry &entry : PersonStore::Find(connection, QString(), true, INT_MAX)) {
        const int index = int(current.people.size());
        current.people << entry.values;
        if (!entry.values.personalnummer.isEmpty())
            current.byNumber[entry.values.personalnummer.toLower()] << index;
        if (!entry.values.loginname.isEmpty())
            current.byLogin.insert(entry.values.loginname.toLower(), index);
    }
    for (const Department &d : PersonStore::Departments(connection))
        current.departments.insert(d.name.trimmed().toLower(), d);
    ReadQuery sources;
    sources.Add(QStringLiteral("SELECT MITARBEITER_ID, QUELLE_MD5 FROM MITARBEITER_FOTO_HERKUNFT"));
    sources.Run(connection, [&](const QSqlQuery &q) {
        current.photoSources.insert(q.value(0).toInt(), q.value(1).toString());
        return true;
    });
    current.withPin = PinStore::WithPin(connection);
    return current;
}

// The photos of the HR file: entries of its ZIP archive.
class ArchivePhotos : public ImportPhotos {
public:
    explicit ArchivePhotos(ZipArchive *archive) : m_archive(archive) {}
    QByteArray Original(const QString &name, QString &refusal) const override
    {
        // Without an archive every named photo is refused. Plan(csv…) clears the photo names first
        // in that case, so this matters only to other callers.
        if (!m_archive) {
            refusal = QStringLiteral("Foto „%1“: es wurde kein ZIP-Archiv mit Fotos hochgeladen.").arg(name);
            return {};
        }
        const ZipArchive::Entry *entry = m_archive->Find(name);
        if (!entry) {
            refusal = QStringLiteral("Foto „%1“ fehlt im ZIP-Archiv (oder steht dort mehrfach).").arg(name);
            return {};
        }
        QString problem;
        // The extract is capped at PhotoPreparation::MaxBytes. An empty result means a refusal,
        // with the archive's own reason when it gave one.
        const QByteArray original = m_archive->Extract(*entry, PhotoPreparation::MaxBytes, &problem);
        if (original.isEmpty())
            refusal = QStringLiteral("Foto: ") + (problem.isEmpty() ? QStringLiteral("„%1“ ist leer.").arg(entry->name) : problem);
        return original;
    }

private:
    ZipArchive *m_archive;
};

QString holderText(const PersonValues &p)
{
    // Shows the full name, then for example "(Nr. 12, inaktiv)", so a refusal names the exact
    // database entry.
    return QStringLiteral("%1 (Nr. %2%3)").arg(p.FullName()).arg(p.id).arg(p.inaktiv ? QStringLiteral(", inaktiv") : QString());
}

}  // namespace

int ImportPlan::Count(ImportChange::Kind kind) const
{
    int n = 0;
    for (const ImportChange &c : changes)
        n += c.kind == kind ? 1 : 0;
    return n;
}

qint64 ImportPlan::Bytes() const
{
    qint64 bytes = 0;
    for (const ImportChange &c : changes)
        bytes += c.photo.size() + c.smallPicture.size() + 512;
    return bytes + refusals.size() * 256;
}

namespace HrImport {

ImportPlan Plan(TMyConnection &connection, const QByteArray &csv, const QByteArray &photos, bool switchOffMissing,
                const ImportStepSink &progress)
{
    if (progress)
        progress(QStringLiteral("Datei einlesen"), 0, 0);
    ImportRows file = ImportRowsReader::Read(csv);
    // A file that cannot be read refuses the whole plan. switchOff is still copied so that the
    // answer can show the choice made.
    if (!file.problem.isEmpty()) {
        ImportPlan plan;
        plan.switchOff = switchOffMissing;
        plan.problem = file.problem;
        return plan;
    }
    std::optional<ZipArchive> archive;
    if (!photos.isEmpty()) {
        QString problem;
        archive = ZipArchive::Open(photos, &problem);
        if (!archive) {
            ImportPlan plan;
            plan.switchOff = switchOffMissing;
            plan.problem = problem;
            // Marks that the archive, not the CSV, is at fault.
            plan.problemInArchive = true;
            return plan;
        }
    }
    // The file alone (its photos were sent before, or not at all): everybody keeps the
    // photo they have.
    int photosKept = 0;
    // Without photos, a row's photo name is cleared and counted, so that person keeps their stored
    // photo instead of being refused.
    if (!archive) {
        for (ImportRow &row : file.rows) {
            photosKept += row.photoFile.isEmpty() ? 0 : 1;
            row.photoFile.clear();
        }
    }
    // The ArchivePhotos temporary lives until the end of this statement, and so through the whole
    // inner Plan call that uses it.
    ImportPlan plan = Plan(connection, file, ArchivePhotos(archive ? &*archive : nullptr), switchOffMissing, progress);
    plan.photosKept = photosKept;
    return plan;
}

ImportPlan Plan(TMyConnection &connection, const ImportRows &file, const ImportPhotos &photos, bool switchOffMissing,
                const ImportStepSink &progress)
{
    ImportPlan plan;
    plan.switchOff = switchOffMissing;
    // rows counts accepted and refused rows alike: every data row of the file.
    plan.rows = int(file.rows.size() + file.refusals.size());
    plan.windows1252 = file.windows1252;
    plan.refusals = file.refusals;

    const Current current = currentOf(connection);
    // Every row as far as it can be decided without its photo, in the file's order; the
    // photos are prepared together afterwards, on all cores, and put into their changes.
    // Only the plan holds the people (a file of 10^5 rows is held once, not twice).
    struct PendingPhoto {
        qsizetype change = 0;  // into plan.changes
        qsizetype photo = 0;   // into toPrepare
    };
    QList<PendingPhoto> pending;
    QList<PhotoToPrepare> toPrepare;
    for (const ImportRow &row : file.rows) {
        const auto refuse = [&](const QString &reason) {
            plan.refusals << ImportRefusal{row.line, row.values.personalnummer, row.values.FullName(), reason};
        };
        ImportChange change;
        change.line = row.line;
        // Personnel numbers are compared in lower case, as in Current.
        const QList<int> holders = current.byNumber.value(row.values.personalnummer.toLower());
        if (holders.size() > 1) {
            QStringList names;
            for (const int i : holders)
                names << holderText(current.people.at(i));
            refuse(QStringLiteral("Die Personalnummer gehört in der Datenbank mehreren Einträgen (%1); bitte zuerst dort klären.")
                       .arg(names.join(QStringLiteral(", "))));
            continue;
        }
        if (holders.isEmpty()) {
            change.kind = ImportChange::Kind::Add;
        } else {
            change.kind = ImportChange::Kind::Change;
            change.before = current.people.at(holders.first());
        }

        // A change starts from the stored person, so fields the file has no column for, such as
        // the id or the photo, are carried over.
        PersonValues after = change.kind == ImportChange::Kind::Add ? PersonValues() : change.before;
        after.nachname = row.values.nachname;
        after.vorname = row.values.vorname;
        after.loginname = row.values.loginname;
        after.personalnummer = row.values.personalnummer;
        after.esdTest = row.values.esdTest;
        // A file without the column leaves everybody's language as it is.
        if (row.hasSprache)
            after.sprache = row.values.sprache;
        // Being named in the file makes a switched-off person active again.
        after.inaktiv = false;  // in the file: works here (again)
        if (row.values.abteilung.isEmpty()) {
            // An empty department means row 1, the empty department.
            after.abteilungId = 1;
            after.abteilung.clear();
        } else {
            const auto department = current.departments.constFind(row.values.abteilung.toLower());
            if (department == current.departments.constEnd()) {
                refuse(
                    QStringLiteral("Die Abteilung „%1“ gibt es nicht; bitte zuerst unter Abteilungen anlegen.").arg(row.values.abteilung));
                continue;
            }
            // The file speaks for the department even where its row is refused.
            plan.coveredDepartments.insert(department->id);
            // A switched-off department is refused only for people it would gain. Someone already
            // in it may keep it.
            if (department->inaktiv && department->id != change.before.abteilungId) {
                refuse(QStringLiteral("Die Abteilung „%1“ ist abgeschaltet.").arg(department->name));
                continue;
            }
            after.abteilungId = department->id;
            after.abteilung = department->name;
        }
        // Also covers row 1, for people without a department.
        plan.coveredDepartments.insert(after.abteilungId);
        if (!after.loginname.isEmpty()) {
            const auto holder = current.byLogin.constFind(after.loginname.toLower());
            // A login held by another person refuses the row. For a Change, the person's own login
            // is excluded by comparing ids.
            if (holder != current.byLogin.constEnd() && current.people.at(*holder).id != change.before.id) {
                refuse(QStringLiteral("Der Loginname „%1“ gehört schon %2. Loginnamen müssen eindeutig sein.")
                           .arg(after.loginname, holderText(current.people.at(*holder))));
                continue;
            }
        }

        change.after = std::move(after);
        // Only a PIN that is there can be reset; a new person has none.
        change.resetPin = row.resetPin && change.kind == ImportChange::Kind::Change && current.withPin.contains(change.before.id);

        if (!row.photoFile.isEmpty()) {
            // The same file as last time is no change (known by its MD5).
            const bool hasPhoto = change.kind == ImportChange::Kind::Change && !change.before.fotoMd5.isEmpty();
            // plan.changes.size() is the index this change is about to get: no continue follows in
            // this branch, so the change is appended at the end of this pass.
            pending << PendingPhoto{plan.changes.size(), toPrepare.size()};
            toPrepare << PhotoToPrepare{row.photoFile, hasPhoto ? current.photoSources.value(change.before.id) : QString()};
            change.photoFile = row.photoFile;
        } else if (change.kind == ImportChange::Kind::Change && sameFields(change.after, change.before) && !change.resetPin) {
            ++plan.unchanged;
            continue;
        }
        plan.changes << std::move(change);
    }

    const qint64 photoCount = toPrepare.size();
    if (progress)
        progress(QStringLiteral("Fotos vorbereiten"), 0, photoCount);
    // prepared is read by the same indexes as toPrepare. progress reports each finished photo
    // against photoCount.
    const QList<PreparedImportPhoto> prepared = ImportPhotoPreparation::Prepare(
        [&photos](const QString &name, QString &refusal) { return photos.Original(name, refusal); }, toPrepare,
        [&progress, photoCount](qint64 done) {
            if (progress)
                progress(QStringLiteral("Fotos vorbereiten"), done, photoCount);
        });
    if (progress)
        progress(QStringLiteral("Mit den Stammdaten vergleichen"), 0, 0);
    // Changes are only flagged here and not removed, because the indexes in pending must stay
    // valid until every photo is placed.
    std::vector<bool> dropped(size_t(plan.changes.size()), false);
    for (const PendingPhoto &p : pending) {
        ImportChange &change = plan.changes[p.change];
        const PreparedImportPhoto &photo = prepared.at(p.photo);
        if (!photo.refusal.isEmpty()) {
            plan.refusals << ImportRefusal{change.line, change.after.personalnummer, change.after.FullName(), photo.refusal};
            dropped[size_t(p.change)] = true;
        } else if (photo.same) {
            change.photoFile.clear();
            if (change.kind == ImportChange::Kind::Change && sameFields(change.after, change.before) && !change.resetPin) {
                ++plan.unchanged;
                dropped[size_t(p.change)] = true;
            }
        } else {
            change.photo = photo.jpeg;
            change.smallPicture = photo.smallPicture;
            change.photoSource = photo.source;
        }
    }
    qsizetype kept = 0;
    // Compacts in place and keeps the file's order. For example, flags on indexes 1 and 3 of five
    // leave 0, 2 and 4 at 0, 1 and 2.
    for (qsizetype i = 0; i < plan.changes.size(); ++i) {
        if (dropped[size_t(i)])
            continue;
        if (kept != i)
            plan.changes[kept] = std::move(plan.changes[i]);
        ++kept;
    }
    plan.changes.resize(kept);

    // The file's order: the rows the reader refused and those refused here, together.
    std::stable_sort(plan.refusals.begin(), plan.refusals.end(),
                     [](const ImportRefusal &a, const ImportRefusal &b) { return a.line < b.line; });

    // Lookups below use p.personalnummer.toLower(), so these entries are taken to be lower case.
    const QSet<QString> named(file.personalnummern.cbegin(), file.personalnummern.cend());
    plan.coversAll = true;
    for (const PersonValues &p : current.people) {
        // Inactive people, guests and people without a personnel number are never counted as
        // missing.
        if (p.inaktiv || p.Gast() || p.personalnummer.isEmpty())
            continue;
        // coversAll turns false when any active person with a number belongs to a department the
        // file does not speak for.
        if (!plan.coveredDepartments.contains(p.abteilungId))
            plan.coversAll = false;
        if (named.contains(p.personalnummer.toLower()))
            continue;
        // Counts every missing person, including those in departments the file does not cover.
        ++plan.missing;
        if (!switchOffMissing) {
            // Without switching off, only missing people in covered departments are listed. Each
            // carries its Version so that SwitchOffs can notice later edits.
            if (!plan.coveredDepartments.contains(p.abteilungId))
                continue;
            MissingPerson missing{p.id, p.Version(), p.personalnummer, {}, {}, {}};
            // Full details only for the first MissingListed people; the rest keep id, version and
            // number.
            if (plan.missingPeople.size() < MissingListed) {
                missing.name = p.FullName();
                missing.loginname = p.loginname;
                missing.abteilung = p.abteilung;
            }
            plan.missingPeople << missing;
            continue;
        }
        // With switching off, every missing person becomes a SwitchOff change, whatever their
        // department.
        ImportChange change;
        change.kind = ImportChange::Kind::SwitchOff;
        change.before = p;
        change.after = p;
        change.after.inaktiv = true;
        plan.changes << change;
    }
    for (const Department &d : current.departments)
        if (plan.coveredDepartments.contains(d.id))
            plan.coveredNames << d.name;
    // Several departments can share a name (a switched-off one, for example), so duplicates are
    // removed before sorting.
    plan.coveredNames.removeDuplicates();
    plan.coveredNames.sort(Qt::CaseInsensitive);
    return plan;
}

QList<ImportChange> SwitchOffs(TMyConnection &connection, const ImportPlan &plan, QList<ImportRefusal> &refused)
{
    QList<ImportChange> changes;
    // Nothing was listed in Plan: the switch-offs are either already in plan.changes or not
    // wanted.
    if (plan.missingPeople.isEmpty())
        return changes;
    QHash<int, PersonValues> now;
    for (const PersonListEntry &entry : PersonStore::Find(connection, QString(), true, INT_MAX))
        now.insert(entry.values.id, entry.values);
    for (const MissingPerson &m : plan.missingPeople) {
        const auto current = now.constFind(m.id);
        if (current == now.constEnd() || current->Version() != m.version) {
            refused << ImportRefusal{0, m.personalnummer, current == now.constEnd() ? m.name : current->FullName(),
                                     QStringLiteral("Wurde seit der Vorschau geändert und bleibt, wie er ist; bitte die Datei erneut "
                                                    "einlesen.")};
            continue;
        }
        ImportChange change;
        change.kind = ImportChange::Kind::SwitchOff;
        change.before = *current;
        change.after = *current;
        change.after.inaktiv = true;
        changes << change;
    }
    return changes;
}

ImportOutcome Apply(TMyConnection &connection, const ImportPlan &plan, const QString &user, const QDateTime &when, const QString &herkunft,
                    const ImportStepSink &progress)
{
    const auto told = [&](qsizetype done) {
        if (progress)
            progress(QStringLiteral("Speichern"), done, plan.changes.size());
    };
    told(0);
    ImportOutcome outcome;
    const auto refusalOf = [](const ImportChange &change, const QString &reason) {
        return ImportRefusal{change.line, change.after.personalnummer, change.after.FullName(), reason};
    };
    const auto versionOf = [](const ImportChange &change) {
        // An Add has no stored version; a Change or SwitchOff is saved only if the person still
        // matches the preview.
        return change.kind == ImportChange::Kind::Add ? QString() : change.before.Version();
    };
    const auto photoOf = [](const ImportChange &change) {
        return PersonStore::ImportedPhoto{change.photo, change.photoSource, change.smallPicture};
    };
    const auto count = [&](const ImportChange &change, const SaveOutcome &saved) {
        if (saved.Saved()) {
            ++outcome.saved;
            outcome.savedIds << saved.id;
        } else {
            // A refused save does not stop the import; its reasons are joined into one refusal.
            outcome.failed << refusalOf(change, saved.problems.join(QLatin1Char(' ')));
        }
    };
    // Alone in its transaction, as a batch that failed is done again; false: stopped here.
    const auto saveAlone = [&](const ImportChange &change) {
        const PersonStore::ImportedPhoto photo = photoOf(change);
        try {
            const SaveOutcome saved = PersonStore::SaveImported(connection, change.after, versionOf(change),
                                                                change.photo.isEmpty() ? nullptr : &photo, user, when, herkunft);
            // The PIN is reset in its own transaction after the person is saved. If the reset
            // fails, the saved person stays.
            if (saved.Saved() && change.resetPin) {
                TTransaction transaction(connection);
                PinStore::Reset(connection, saved.id, user, herkunft, when);
                transaction.Commit();
            }
            count(change, saved);
            return true;
        } catch (const Exception &e) {
            qWarning().noquote() << "Auswertung: Import bei" << change.after.personalnummer.left(50) << "angehalten –"
                                 << DescribeException(e);
            // The database is away or refused: what is saved stays saved, the rest waits
            // for the next run (which finds those already done unchanged).
            outcome.failed << refusalOf(
                change,
                QStringLiteral("Die Datenbank hat das Speichern abgelehnt oder ist nicht erreichbar; der Import wurde hier angehalten."));
            // stopped tells the caller that the changes after this one were not tried.
            outcome.stopped = true;
            return false;
        }
    };

    for (qsizetype start = 0; start < plan.changes.size();) {
        // The next people, as many as make one short transaction.
        qsizetype end = start;
        qint64 bytes = 0;
        // A batch ends at BatchPeople changes or once its pictures reach BatchBytes. The byte
        // limit is checked before a change is added, so the last photo may push a batch past it,
        // and each batch takes at least one change.
        while (end < plan.changes.size() && end - start < BatchPeople && bytes < BatchBytes) {
            bytes += plan.changes.at(end).photo.size() + plan.changes.at(end).smallPicture.size();
            ++end;
        }
        QList<SaveOutcome> saved;
        try {
            PersonStore::ImportBatch batch(connection);
            for (qsizetype i = start; i < end; ++i) {
                const ImportChange &change = plan.changes.at(i);
                const PersonStore::ImportedPhoto photo = photoOf(change);
                saved << batch.Save(change.after, versionOf(change), change.photo.isEmpty() ? nullptr : &photo, user, when, herkunft);
                if (saved.last().Saved() && change.resetPin)
                    PinStore::Reset(connection, saved.last().id, user, herkunft, when);
            }
            // Only after the commit are the outcomes counted. A batch that fails is counted
            // through saveAlone instead.
            batch.Commit();
        } catch (const Exception &e) {
            // Undone as a whole: its people once more one by one, so that everyone before the
            // person the database refuses is saved, as without batches.
            qWarning().noquote() << "Auswertung: Import – ein Stapel von" << (end - start)
                                 << "Personen wurde zurückgenommen und wird einzeln wiederholt:" << DescribeException(e);
            for (qsizetype i = start; i < end; ++i) {
                // Stops at the first person the database refuses outright; those saved before stay
                // saved.
                if (!saveAlone(plan.changes.at(i)))
                    return outcome;
            }
            start = end;
            continue;
        }
        for (qsizetype i = start; i < end; ++i)
            count(plan.changes.at(i), saved.at(i - start));
        start = end;
        // Progress is reported after each committed batch.
        told(start);
    }
    return outcome;
}

}  // namespace HrImport
