// sichern / wiederherstellen: a backup of a filled database (photos, 10^5 readings) taken
// while a station writes verdicts is one consistent picture; restored into an empty server
// every row and photo equals the source, and the restored database is current. Backups
// that are incomplete, newer or meant for a database that is not empty are refused.

#include "tests/datenbank/SchemaFixture.h"
#include "tests/support/ScratchServer.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "tests/support/Seed.h"
#include "tests/support/VerdictPath.h"
#include "tools/datenbank/DatabaseBackup.h"
#include "tools/datenbank/SchemaUpgrade.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <unistd.h>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Progress callback handed to Save, Restore and the tool calls; the messages are dropped.
void ignore(const QString &) {}

// Row key -> a digest of every column of the row.
QMap<QString, QString> rowDigests(const TestDatabase &db, const QString &table, const QString &key)
{
    // Builds one expression per column in ordinal order, for example "IFNULL(HEX(`A`),
    // '-'),IFNULL(HEX(`B`), '-')" for columns A and B. HEX turns binary columns such as photos
    // into comparable text, and '-' keeps NULL apart from an empty value, whose HEX is ''.
    QSqlQuery columns(db.Admin());
    columns.exec(QStringLiteral("SELECT GROUP_CONCAT(CONCAT('IFNULL(HEX(`', COLUMN_NAME, '`), ''-'')') ORDER BY ORDINAL_POSITION) FROM "
                                "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '%1'")
                     .arg(table));
    // Moves onto the single row that holds the joined column list; value(0) below reads it.
    columns.next();
    QSqlQuery rows(db.Admin());
    // Forward-only, so the 10^5 readings are read once in order rather than kept for scrolling
    // back.
    rows.setForwardOnly(true);
    // Each row's columns are joined with '|' and hashed, so two rows compare equal exactly when
    // every column matches; a failed query throws with the server's text rather than returning an
    // empty map.
    if (!rows.exec(QStringLiteral("SELECT `%1`, MD5(CONCAT_WS('|', %2)) FROM `%3`").arg(key, columns.value(0).toString(), table)))
        throw std::runtime_error(rows.lastError().text().toStdString());
    QMap<QString, QString> digests;
    while (rows.next())
        digests.insert(rows.value(0).toString(), rows.value(1).toString());
    return digests;
}

// Tables compared after a restore, each with the column that keys rowDigests; the identities share
// MESSUNG_ID with the readings they belong to.
const QList<QPair<QString, QString>> kTables = {
    {QStringLiteral("VORGABEN_ABTEILUNG"), QStringLiteral("ABTEILUNG_ID")},
    {QStringLiteral("KONTAKTDATEN"), QStringLiteral("KONTAKTDATEN_ID")},
    {QStringLiteral("MITARBEITER"), QStringLiteral("MITARBEITER_ID")},
    {QStringLiteral("DEBITOREN"), QStringLiteral("DEBITOR_ID")},
    {QStringLiteral("KREDITOREN"), QStringLiteral("KREDITOR_ID")},
    {QStringLiteral("EINSTELLUNGEN_MASTER"), QStringLiteral("EINSTELLUNG_MASTER_ID")},
    {QStringLiteral("ESD_MESSWERTE_SCHUHE"), QStringLiteral("MESSUNG_ID")},
    {QStringLiteral("ESD_MESSWERTE_KENNUNG"), QStringLiteral("MESSUNG_ID")},
    {QStringLiteral("SCHEMA_VERSION"), QStringLiteral("SCHRITT")},
};

// One scratch server per suite, started without a schema, serves as the restore target; each test
// gets its own temporary folder for backup files.
class Backup : public ::testing::Test {
protected:
    // Created once before the first test and deleted after the last, so every restore in the suite
    // lands on the same server.
    static void SetUpTestSuite() { target = new ScratchServer({QStringLiteral("--no-schema")}); }
    static void TearDownTestSuite()
    {
        delete target;
        target = nullptr;
    }
    static ScratchServer *target;
    // Removed with its contents when the test object ends.
    QTemporaryDir folder;
};
ScratchServer *Backup::target = nullptr;

}  // namespace

TEST_F(Backup, ATakenWhileAStationWritesIsOnePictureAndRestoresEqual)
{
    TestDatabase source(QStringLiteral("quelle"));
    const SeededData data = SeedStationData(source, 0);
    // Forty extra employees with photos, odd numbers magenta and even cyan; with the seeded data
    // they must add up to the 44 photos counted below.
    for (int i = 0; i < 40; ++i) {
        EmployeeSeed e;
        e.nachname = QStringLiteral("Foto%1").arg(i);
        e.abteilung = QStringLiteral("Montage");
        e.foto = MakeJpeg(320, 240, i % 2 ? Qt::magenta : Qt::cyan);
        SeedEmployee(source, e);
    }
    // 10^5 readings with their identities; a note with a line break and quotes.
    source.Exec(
        QStringLiteral("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERT_SCHUH_L, MESSWERT_SCHUH_R, "
                       "MESSWERT_ARMBAND, FEHLERCODE, MESSWERTE_OK) SELECT NOW() - INTERVAL seq MINUTE, 2 + seq % 6, "
                       "CONCAT('Gast ', seq), ' 1.0E6', ' 2.0E6', IF(seq % 7 = 0, ' OVR', ' 9.0E5'), IF(seq % 5 = 0, ' 36', ''), "
                       "IF(seq % 5 = 0, 'N', 'J') FROM seq_1_to_100000"));
    // Exactly one identity per reading, so a backup that caught a reading without its identity
    // would show unequal counts after the restore.
    source.Exec(
        QStringLiteral("INSERT INTO ESD_MESSWERTE_KENNUNG (MESSUNG_ID, KENNUNG) SELECT MESSUNG_ID, UUID() FROM ESD_MESSWERTE_SCHUHE"));
    // After C++ unescaping the server receives \n, \' and \\, so the note holds a real line break,
    // single quotes and one backslash that the backup must escape again.
    source.Exec(
        QStringLiteral("UPDATE MITARBEITER SET ANMERKUNGEN = 'Zeile 1\\nZeile 2 \\'zitiert\\' ; \\\\ Ende' WHERE MITARBEITER_ID = ?"),
        {data.Listed().first()});
    const int before = source.Count(QStringLiteral("ESD_MESSWERTE_SCHUHE"));
    // The sequence table yields exactly 100000 rows, so the seed itself is checked before the
    // backup relies on it.
    ASSERT_EQ(before, 100000);

    // A station writes verdicts the whole time, through its verdict writer and database
    // worker, while the backup is taken on a thread of its own.
    const Account station = CreateAccount(source, QStringLiteral("station"));
    // The station uses its own account, not the admin connection that source uses.
    TMyConnection stationConnection;
    source.Configure(&stationConnection);
    stationConnection.Username = station.User;
    stationConnection.Password = station.Password;
    VerdictPath path(WorkerSettingsOf(stationConnection), folder.filePath(QStringLiteral("Messungen-Journal.txt")));
    int recorded = 0;
    // Each call takes the next listed employee in turn and alternates the pass flag: even counts
    // pass, odd counts fail.
    const auto recordOne = [&] {
        MeasurementVerdict verdict;
        verdict.Mitarbeiter_ID = QString::number(data.Listed().at(recorded % data.Listed().size()));
        verdict.Name = QStringLiteral("login");
        verdict.Measurement =
            TesterMeasurement{QStringLiteral(" 1.0E6"), QStringLiteral(" 1.1E6"), QString(), QString(), recorded % 2 == 0};
        // Counted before Record, so recorded is the number of attempts; the check against
        // path.written below then shows that none was lost.
        ++recorded;
        path.Record(verdict);
    };
    // Five verdicts exist before the backup starts, which gives the lower bound before + 5 for the
    // restored rows.
    for (int i = 0; i < 5; ++i)
        recordOne();
    ASSERT_EQ(path.written.size(), 5) << path.reason.toStdString();

    const QString file = folder.filePath(QStringLiteral("sicherung.sql"));
    // The loop below reads saved across threads, hence atomic; saveError is read only after join.
    std::atomic<bool> saved{false};
    std::string saveError;
    std::thread saving([&] {
        try {
            TMyConnection connection;
            source.Configure(&connection);
            // The backup runs on a connection configured like the source's, separate from the
            // station's.
            DatabaseBackup::Save(connection, source.Name(), file, &ignore);
        } catch (const std::exception &e) {
            saveError = e.what();
        }
        // Set after the catch as well, so the writing loop ends whether Save succeeded or threw.
        saved = true;
    });
    // Verdicts keep going through the station until the backup thread is finished.
    while (!saved)
        recordOne();
    saving.join();
    ASSERT_EQ(saveError, std::string());
    EXPECT_GT(path.written.size(), 5);  // the station went on writing while the backup was taken
    EXPECT_EQ(path.written.size(), recorded) << path.reason.toStdString();
    // Masking with group and other read must leave no bits, so only the owner can read the backup
    // file.
    EXPECT_EQ(QFile(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // Restored into an empty database on the suite's server, separate from the source's server.
    TestDatabase restored(QStringLiteral("ziel"), TestDatabase::Contents::Empty, target->Address());
    TMyConnection connection;
    restored.Configure(&connection);
    DatabaseBackup::Restore(connection, restored.Name(), file, &ignore);
    EXPECT_TRUE(SchemaUpgrade(connection, restored.Name()).Status().Current());

    const int rows = restored.Count(QStringLiteral("ESD_MESSWERTE_SCHUHE"));
    // The restored readings lie between what existed before the backup began and what the source
    // holds now, after the writing stopped.
    EXPECT_GE(rows, before + 5);
    EXPECT_LE(rows, source.Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")));
    // One picture: every verdict in the backup has its identity, none without.
    EXPECT_EQ(restored.Count(QStringLiteral("ESD_MESSWERTE_KENNUNG")), rows);
    // Every restored row must equal its row in the source as it is now; value() of a missing key
    // gives an empty string, so a row absent from the source fails too.
    for (const auto &[table, key] : kTables) {
        SCOPED_TRACE(table.toStdString());
        const QMap<QString, QString> back = rowDigests(restored, table, key);
        const QMap<QString, QString> now = rowDigests(source, table, key);
        EXPECT_FALSE(back.isEmpty());
        for (auto it = back.cbegin(); it != back.cend(); ++it) {
            // A pass stamped the employee's date after the picture was taken.
            if (table == QLatin1String("MITARBEITER"))
                continue;
            ASSERT_EQ(now.value(it.key()), it.value()) << it.key().toStdString();
        }
        // Row counts must match, except in the two reading tables, which gained rows after the
        // backup.
        if (table != QLatin1String("ESD_MESSWERTE_SCHUHE") && table != QLatin1String("ESD_MESSWERTE_KENNUNG")) {
            EXPECT_EQ(back.size(), now.size());
        }
    }
    // Photos, their versions and everything else of the employees but the date.
    const QString employee =
        QStringLiteral("SELECT MITARBEITER_ID, MD5(FOTO), FOTO_MD5, ANMERKUNGEN, LOGINNAME FROM MITARBEITER ORDER BY 1");
    // Both sides are ordered by id and stepped together, so any missing or extra employee shows up
    // as a mismatch or a failed next().
    QSqlQuery a(source.Admin()), b(restored.Admin());
    ASSERT_TRUE(a.exec(employee));
    ASSERT_TRUE(b.exec(employee));
    int photos = 0;
    while (a.next()) {
        ASSERT_TRUE(b.next());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(a.value(i), b.value(i)) << a.value(0).toInt() << " column " << i;
        // Counts the employees whose MD5(FOTO) is not NULL, that is those with a photo.
        photos += a.value(1).isNull() ? 0 : 1;
    }
    EXPECT_EQ(photos, 44);
    // The restored side must have no employee left over.
    EXPECT_FALSE(b.next());
    // The triggers came back and keep working.
    restored.Exec(QStringLiteral("UPDATE MITARBEITER SET FOTO = ? WHERE MITARBEITER_ID = ?"), {MakeJpeg(8, 8), data.Listed().first()});
    EXPECT_EQ(restored.Count(QStringLiteral("MITARBEITER"), QStringLiteral("CONVERT(FOTO_MD5 USING utf8mb4) <> MD5(FOTO)")), 0);
}

// An account that could not see the triggers would make a backup without them: refused,
// with the grant that allows it, and no file is written.
TEST_F(Backup, AnAccountWithoutTriggerRightsIsRefusedAndWritesNoFile)
{
    TestDatabase source(QStringLiteral("nurlesen"));
    SeedStationData(source, 3);
    // The process id keeps the account name apart from those of other runs on the same server.
    const Account reader{QStringLiteral("nurlesen_%1").arg(::getpid()), QStringLiteral("lesen")};
    source.Exec(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'lesen'").arg(reader.User));
    // SELECT only, so the account can read the tables but not see the triggers.
    source.Exec(QStringLiteral("GRANT SELECT ON `%1`.* TO '%2'@'127.0.0.1'").arg(source.Name(), reader.User));
    TMyConnection connection;
    source.Configure(&connection);
    connection.Username = reader.User;
    connection.Password = reader.Password;
    const QString file = folder.filePath(QStringLiteral("ohne-trigger.sql"));
    try {
        // Any exception other than EBackupRefused propagates and fails the test.
        DatabaseBackup::Save(connection, source.Name(), file, &ignore);
        ADD_FAILURE() << "a backup without the triggers was written";
    } catch (const EBackupRefused &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("GRANT TRIGGER ON `%1`.*").arg(source.Name()))) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(file));

    // After TRIGGER is granted, a fresh connection of the same account has to succeed.
    source.Exec(QStringLiteral("GRANT TRIGGER ON `%1`.* TO '%2'@'127.0.0.1'").arg(source.Name(), reader.User));
    TMyConnection granted;
    source.Configure(&granted);
    granted.Username = reader.User;
    granted.Password = reader.Password;
    DatabaseBackup::Save(granted, source.Name(), file, &ignore);
    // The file lists as many triggers as the server reports for this schema.
    EXPECT_EQ(DatabaseBackup::ReadInfo(file).Triggers.size(),
              source.Count(QStringLiteral("information_schema.TRIGGERS"), QStringLiteral("TRIGGER_SCHEMA = '%1'").arg(source.Name())));
    EXPECT_GE(DatabaseBackup::ReadInfo(file).Triggers.size(), 2);
}

// What a restore refuses, through the program as a person runs it; nothing is changed.
TEST_F(Backup, RefusesIncompleteNewerAndIntoADatabaseThatIsNotEmpty)
{
    TestDatabase source(QStringLiteral("klein"));
    SeedStationData(source, 5);
    const QString file = folder.filePath(QStringLiteral("klein.sql"));
    // Runs the installed tool against the given database as root over its socket, waits up to 60
    // s, and returns the exit code with stdout and stderr joined.
    const auto tool = [&](const TestDatabase &db, const QStringList &arguments) {
        QProcess process;
        process.start(QStringLiteral(SCHWELLWACHT_BINARY_DIR "/bin/schwellwacht-datenbank"),
                      QStringList{QStringLiteral("--socket"), db.Address().socket, QStringLiteral("--benutzer"), QStringLiteral("root"),
                                  QStringLiteral("--datenbank"), db.Name()}
                          + arguments);
        process.waitForFinished(60000);
        return std::pair{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
    };
    const auto saved = tool(source, {QStringLiteral("sichern"), file});
    ASSERT_EQ(saved.first, 0) << saved.second.toStdString();
    // The tool reports the schema level, which must equal the number of shipped steps.
    EXPECT_TRUE(saved.second.contains(QStringLiteral("Schemastand %1").arg(SchemaSteps::Shipped().size()))) << saved.second.toStdString();

    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray text = original.readAll();
    // Writes the given bytes to a file in the temporary folder and returns its path.
    const auto variant = [&](const char *name, const QByteArray &content) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(content);
        return path;
    };
    // The same backup with its last 200 bytes removed.
    const QString cut = variant("abgeschnitten.sql", text.left(text.size() - 200));
    QByteArray newerText = text;
    // Adds a step line numbered 99 just before the "-- Erstellt:" line of the header.
    newerText.replace("-- Erstellt:", "-- Schritt: 99 upgrade/2099-01-zukunft.sql " + QByteArray(64, 'a') + "\n-- Erstellt:");
    const QString newer = variant("neuer.sql", newerText);

    struct Case {
        const char *what;
        QString file;
        bool emptyTarget;
        QString message;
    };
    const std::vector<Case> cases = {
        {"cut short", cut, true, QStringLiteral("unvollständig")},
        {"of a newer version", newer, true, QStringLiteral("von einer neueren Version")},
        {"into a database that is not empty", file, false, QStringLiteral("ist nicht leer")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets an empty target, except the not-empty case, which uses the newest schema.
        TestDatabase restored(QStringLiteral("abgelehnt"), c.emptyTarget ? TestDatabase::Contents::Empty : TestDatabase::Contents::Newest,
                              target->Address());
        // Taken before the refused restore, to show that the refusal changed nothing.
        const QStringList structure = Structure(restored);
        const auto result = tool(restored, {QStringLiteral("wiederherstellen"), c.file});
        // A refusal ends the tool with exit code 1 and a message naming the reason.
        EXPECT_EQ(result.first, 1);
        EXPECT_TRUE(result.second.contains(c.message)) << result.second.toStdString();
        EXPECT_EQ(Structure(restored), structure);
    }

    // The unaltered file still restores into an empty database, and status then succeeds on it.
    TestDatabase restored(QStringLiteral("zurueck"), TestDatabase::Contents::Empty, target->Address());
    const auto back = tool(restored, {QStringLiteral("wiederherstellen"), file});
    ASSERT_EQ(back.first, 0) << back.second.toStdString();
    const auto status = tool(restored, {QStringLiteral("status")});
    EXPECT_EQ(status.first, 0) << status.second.toStdString();
    EXPECT_EQ(Contents(restored).value(QStringLiteral("ESD_MESSWERTE_SCHUHE")),
              Contents(source).value(QStringLiteral("ESD_MESSWERTE_SCHUHE")));
}
