// The HR import's reading without a database: the rows of the CSV file as people with
// their refusals, the ZIP archive of the photos (zip bombs, damage), the previews kept
// for the confirmation, the archives kept on disk until the preview, and the progress.

#include "auswertung/http/SpooledBody.h"
#include "auswertung/stammdaten/ImportArchives.h"
#include "auswertung/stammdaten/ImportPreviews.h"
#include "auswertung/stammdaten/ImportProgress.h"
#include "auswertung/stammdaten/ImportRows.h"
#include "auswertung/stammdaten/ZipArchive.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/ZipMaker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

const QByteArray kHeader = "Personalnummer;Nachname;Vorname;Abteilung;Loginname;ESD-Test\r\n";

}  // namespace

TEST(ImportRowsTest, TheHeaderNamesTheColumnsInAnyOrderAndCase)
{
    // This header uses commas and other spellings (esd_test j/n, Pers.-Nr., Foto-Datei) in another
    // order and case. The assertions expect each to land in the same field. Foto-Datei also sets
    // hasPhotoColumn and the row's photoFile.
    const ImportRows rows = ImportRowsReader::Read(
        "esd_test j/n,LOGINNAME,vorname,Nachname,Foto-Datei,Abteilung,Pers.-Nr.\nJ,amueller,Anna,M\xFCller,a.jpg,Montage,0815\n");
    ASSERT_TRUE(rows.problem.isEmpty()) << rows.problem.toStdString();
    ASSERT_EQ(rows.rows.size(), 1);
    const PersonValues &p = rows.rows.first().values;
    EXPECT_EQ(p.personalnummer, QStringLiteral("0815"));
    EXPECT_EQ(p.nachname, QStringLiteral("Müller"));
    EXPECT_EQ(p.loginname, QStringLiteral("amueller"));
    EXPECT_EQ(p.abteilung, QStringLiteral("Montage"));
    EXPECT_TRUE(p.esdTest);
    EXPECT_EQ(rows.rows.first().photoFile, QStringLiteral("a.jpg"));
    EXPECT_TRUE(rows.hasPhotoColumn);
    EXPECT_TRUE(rows.windows1252);

    // When required columns are absent, the reader sets a problem for the whole file that names
    // all three missing columns in one list. Nothing is refused row by row.
    const ImportRows missing = ImportRowsReader::Read("Nachname;Vorname;Abteilung\nA;B;C\n");
    EXPECT_TRUE(missing.problem.contains(QStringLiteral("Personalnummer, Loginname, ESD-Test"))) << missing.problem.toStdString();
}

// The optional column Sprache: a language of the station in any case, empty for the
// station's own; anything else refuses the row. Without the column nobody's language changes.
TEST(ImportRowsTest, TheLanguageColumnNamesALanguageOfTheStationOrNone)
{
    // The replace adds Sprache as a seventh column. PL is expected as pl, and " tr " as tr, so the
    // value is trimmed and lowercased. An empty cell stays empty.
    const ImportRows rows = ImportRowsReader::Read(QByteArray(kHeader).replace("ESD-Test\r\n", "ESD-Test;Sprache\r\n")
                                                   + "1;Nowak;Zofia;;znowak;J;PL\r\n2;Yılmaz;Ayşe;;ayilmaz;J; tr \r\n"
                                                     "3;Adler;Anna;;aadler;J;\r\n4;Dupont;Jean;;jdupont;J;fr\r\n");
    ASSERT_TRUE(rows.problem.isEmpty()) << rows.problem.toStdString();
    EXPECT_TRUE(rows.hasLanguageColumn);
    // Four data rows go in but only three are taken, because the fr row is refused rather than
    // dropped in silence.
    ASSERT_EQ(rows.rows.size(), 3);
    EXPECT_EQ(rows.rows.at(0).values.sprache, QStringLiteral("pl"));
    EXPECT_EQ(rows.rows.at(1).values.sprache, QStringLiteral("tr"));
    EXPECT_EQ(rows.rows.at(2).values.sprache, QString());
    ASSERT_EQ(rows.refusals.size(), 1);
    EXPECT_EQ(rows.refusals.first().line, 5);
    EXPECT_EQ(rows.refusals.first().reason, QStringLiteral("Die Sprache „fr“ spricht die Station nicht (de, en, pl, tr oder leer)."));

    // Only the header decides hasLanguageColumn. The same rows read without Sprache leave it
    // false.
    EXPECT_FALSE(ImportRowsReader::Read(kHeader + "1;Nowak;Zofia;;znowak;J\r\n").hasLanguageColumn);
}

// The optional column PIN zurücksetzen: J clears the person's PIN, N or empty keeps it;
// anything else refuses the row. Files without the column read as before.
TEST(ImportRowsTest, ThePinResetColumnIsJOrNAndOptional)
{
    // The values are J, lowercase n, empty and 1234. The first three are taken, and only J sets
    // resetPin.
    const ImportRows rows = ImportRowsReader::Read(QByteArray(kHeader).replace("ESD-Test\r\n", "ESD-Test;PIN zurücksetzen\r\n")
                                                   + "1;Nowak;Zofia;;znowak;J;J\r\n2;Adler;Anna;;aadler;J;n\r\n3;Berg;Bernd;;bberg;J;\r\n"
                                                     "4;Cramer;Carla;;ccramer;J;1234\r\n");
    ASSERT_TRUE(rows.problem.isEmpty()) << rows.problem.toStdString();
    ASSERT_EQ(rows.rows.size(), 3);
    EXPECT_TRUE(rows.rows.at(0).resetPin);
    EXPECT_FALSE(rows.rows.at(1).resetPin);
    EXPECT_FALSE(rows.rows.at(2).resetPin);
    ASSERT_EQ(rows.refusals.size(), 1);
    EXPECT_EQ(rows.refusals.first().line, 5);
    EXPECT_EQ(rows.refusals.first().reason, QStringLiteral("PIN zurücksetzen „1234“ ist weder J noch N."));

    // The header as people write it; an old file has no such column and nobody's PIN changes.
    EXPECT_TRUE(ImportRowsReader::Read("Personalnummer;Nachname;Vorname;Abteilung;Loginname;ESD-Test;PIN_Zuruecksetzen\n1;A;a;;al;J;ja\n")
                    .rows.first()
                    .resetPin);
    // The plain kHeader has no PIN column, so resetPin keeps its false default for every row.
    const ImportRows old = ImportRowsReader::Read(kHeader + "1;Nowak;Zofia;;znowak;J\r\n");
    ASSERT_EQ(old.rows.size(), 1);
    EXPECT_FALSE(old.rows.first().resetPin);
}

TEST(ImportRowsTest, AFileWithAQuoteNeverClosedIsRefusedAsAWhole)
{
    const ImportRows rows = ImportRowsReader::Read("Personalnummer;Nachname;Vorname\n1;A;a\n2;\"B;b\n3;C;c\n");
    EXPECT_TRUE(rows.problem.contains(QStringLiteral("Zeile 3"))) << qPrintable(rows.problem);
}

TEST(ImportRowsTest, EveryBadRowIsRefusedWithItsLineAndReasonAndTheOthersGoOn)
{
    // One row of the file and what must become of it. A refusal only has to contain the reason, so
    // the tests survive changes to the wording around it.
    struct Case {
        QByteArray row;
        QString reason;  // part of the refusal; empty: taken
    };
    const Case cases[] = {
        {"100;Adler;Anna;Montage;aadler;J", {}},
        {";Ohne;Nummer;Montage;x1;J", QStringLiteral("Personalnummer fehlt")},
        {"101;;Namenlos;Montage;x2;N", QStringLiteral("Nachname fehlt")},
        {"102;Berg;Bernd;Montage;bberg;vielleicht", QStringLiteral("ESD-Test „vielleicht“ ist weder J noch N")},
        {"103;Gast;Gerda;;Gast7;J", QStringLiteral("Gäste werden nicht importiert")},
        {"100;Doppelt;Dora;;ddoppelt;J", QStringLiteral("Personalnummer steht schon in Zeile 2")},
        {"104;Login;Lena;;AADLER;J", QStringLiteral("Loginname „AADLER“ steht schon in Zeile 2")},
        {"105;\"Tab\there\";X;;t;J", QStringLiteral("Steuerzeichen")},
        {"106;" + QByteArray(101, 'n') + ";X;;t2;J", QStringLiteral("länger als 100 Zeichen")},
        {"109;\xE2\x80\xAErekceB;Ben;;t3;J",
         QStringLiteral("Nachname enthält ein unsichtbares Steuerzeichen für die Schreibrichtung (U+202E)")},
        {"110;Lenz;\xE2\x81\xA7Lea;;t4;J", QStringLiteral("Schreibrichtung (U+2067)")},
        {"107;Kurz", QStringLiteral("2 statt 6 Spalten")},
        {"108;\"=HYPERLINK(\"\"x\"\")\";@Anna;+Montage;-1;n", {}},
    };
    // Every row ends with CRLF after kHeader, so the line numbers used below hold.
    QByteArray csv = kHeader;
    for (const Case &c : cases)
        csv += c.row + "\r\n";
    const ImportRows rows = ImportRowsReader::Read(csv);
    // Bad rows are refusals and not a file-wide problem, so the good rows are still read.
    ASSERT_TRUE(rows.problem.isEmpty());
    // These two counters walk rows and refusals in step. This assumes both lists keep file order.
    int taken = 0, refused = 0;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const int line = i + 2;
        const Case &c = cases[i];
        if (c.reason.isEmpty()) {
            // This is an ASSERT and not an EXPECT, so at() is never reached past the end when
            // fewer rows were taken than expected.
            ASSERT_LT(taken, rows.rows.size());
            EXPECT_EQ(rows.rows.at(taken++).line, line);
            continue;
        }
        ASSERT_LT(refused, rows.refusals.size());
        const ImportRefusal &r = rows.refusals.at(refused++);
        EXPECT_EQ(r.line, line);
        EXPECT_TRUE(r.reason.contains(c.reason)) << line << ": " << r.reason.toStdString();
    }
    // Equal counts mean no row was both taken and refused, and nothing extra appeared.
    EXPECT_EQ(taken, rows.rows.size());
    EXPECT_EQ(refused, rows.refusals.size());
    // A cell a spreadsheet would calculate is a name like any other.
    const PersonValues &formula = rows.rows.last().values;
    // Doubled quotes inside the quoted cell read as one quote.
    EXPECT_EQ(formula.nachname, QStringLiteral("=HYPERLINK(\"x\")"));
    EXPECT_EQ(formula.vorname, QStringLiteral("@Anna"));
    EXPECT_EQ(formula.abteilung, QStringLiteral("+Montage"));
    EXPECT_EQ(formula.loginname, QStringLiteral("-1"));
    EXPECT_FALSE(formula.esdTest);
    // Refused rows still name their number: such a person is not "missing from the file".
    EXPECT_TRUE(rows.personalnummern.contains(QStringLiteral("102")));
}

TEST(ZipArchiveTest, StoredAndDeflatedEntriesComeBackByPathOrFileName)
{
    // A 3000-byte photo is deflated under a folder, a small entry is stored, and two entries share
    // the file name x.jpg.
    const QByteArray photo(3000, 'p');
    const QByteArray data = MakeZip({{"fotos/0815.jpg", photo, true}, {"0816.JPG", "klein", false}, {"a/x.jpg", "1"}, {"b/x.jpg", "2"}});
    QString problem;
    std::optional<ZipArchive> zip = ZipArchive::Open(data, &problem);
    ASSERT_TRUE(zip) << problem.toStdString();
    // The folder prefix can be left out when the bare file name is unique.
    ASSERT_TRUE(zip->Find(QStringLiteral("0815.jpg")));
    // The limit of 10'000 lies above the 3000 bytes, so the whole photo comes back.
    EXPECT_EQ(zip->Extract(*zip->Find(QStringLiteral("0815.jpg")), 10'000, &problem), photo);
    // The path also matches regardless of case (FOTOS against fotos).
    EXPECT_EQ(zip->Extract(*zip->Find(QStringLiteral("FOTOS/0815.jpg")), 10'000, &problem), photo);
    EXPECT_EQ(zip->Extract(*zip->Find(QStringLiteral("0816.jpg")), 10'000, &problem), QByteArray("klein"));
    EXPECT_FALSE(zip->Find(QStringLiteral("x.jpg")));  // two of that name: which one is meant?
    EXPECT_TRUE(zip->Find(QStringLiteral("b/x.jpg")));
    // A path that climbs out with .. finds nothing, even though 0815.jpg exists.
    EXPECT_FALSE(zip->Find(QStringLiteral("../0815.jpg")));
}

TEST(ZipArchiveTest, ABombOrADamagedEntryIsRefusedWithoutUnpackingMoreThanTheLimit)
{
    // This is 1 MiB, which the expected messages call 1 MB.
    const qint64 limit = 1024 * 1024;
    const QByteArray zeros(30 * 1024 * 1024, '\0');  // deflates to some 30 KB
    struct Case {
        ZipSource source;
        QString problem;
    };
    // As the case comments say, the first case declares a size far below the 30 MiB it unpacks to,
    // so extraction has to stop at the limit and not trust the header. The last two cases differ
    // from their data and are expected to fail the checksum.
    const Case cases[] = {
        {{"bombe.png", zeros, true, 100}, QStringLiteral("größer als 1 MB")},  // the header lies
        {{"gross.png", zeros, true}, QStringLiteral("größer als 1 MB")},       // the header tells
        {{"crc.jpg", "abc", true, -1, true}, QStringLiteral("Prüfsumme")},
        {{"kurz.jpg", "abcdef", false, 3}, QStringLiteral("Prüfsumme")},
    };
    // Each case is a one-entry archive whose directory is sound, so Open succeeds. The fault only
    // shows in Extract, which returns empty and fills in the problem.
    for (const Case &c : cases) {
        std::optional<ZipArchive> zip = ZipArchive::Open(MakeZip({c.source}), nullptr);
        ASSERT_TRUE(zip);
        QString problem;
        EXPECT_TRUE(zip->Extract(zip->Entries().first(), limit, &problem).isEmpty()) << c.source.name.constData();
        EXPECT_TRUE(problem.contains(c.problem)) << problem.toStdString();
    }

    QString problem;
    // Bytes that are not an archive fail already at Open, and the problem says so.
    EXPECT_FALSE(ZipArchive::Open("kein zip", &problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("kein ZIP-Archiv")));
    const QByteArray whole = MakeZip({{"a.jpg", QByteArray(5000, 'a')}});
    EXPECT_FALSE(ZipArchive::Open(whole.left(whole.size() - 30), &problem));  // end record cut off
    QByteArray moved = whole;
    moved[0] = 'X';  // the directory points at data that is not there
    // Open still succeeds because it reads only the directory at the end. The damaged local data
    // is found by Extract.
    std::optional<ZipArchive> broken = ZipArchive::Open(moved, &problem);
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->Extract(broken->Entries().first(), limit, &problem).isEmpty());
    EXPECT_TRUE(problem.contains(QStringLiteral("beschädigt")));
}

TEST(ImportPreviewsTest, APreviewIsConfirmedOnlyOnceAndOnlyByItsOwnSession)
{
    ImportPreviews previews;
    const auto plan = std::make_shared<ImportPlan>();
    // The id is 32 bytes. The third argument is the time in ms, which expiry and eviction compare.
    const QByteArray id = previews.Keep("token-a", plan, 0);
    ASSERT_EQ(id.size(), 32);
    EXPECT_NE(previews.Keep("token-b", std::make_shared<ImportPlan>(), 0), id);
    // The id alone is not enough, because the session token must match the one that kept the
    // preview.
    EXPECT_EQ(previews.Take("token-b", id, 1), nullptr);  // another session
    // Neither an empty id nor a well-formed but unknown one finds anything.
    EXPECT_EQ(previews.Take("token-a", "", 1), nullptr);
    EXPECT_EQ(previews.Take("token-a", QByteArray(32, '0'), 1), nullptr);
    // The same shared plan comes back, not a copy.
    EXPECT_EQ(previews.Take("token-a", id, 1), plan);
    EXPECT_EQ(previews.Take("token-a", id, 2), nullptr);  // once

    // A new upload replaces the session's preview; an old one expires.
    const QByteArray first = previews.Keep("token-a", plan, 0);
    // A second Keep by token-a drops the first preview, so only the newest id works.
    const QByteArray second = previews.Keep("token-a", plan, 10);
    EXPECT_EQ(previews.Take("token-a", first, 20), nullptr);
    EXPECT_EQ(previews.Take("token-a", second, 20), plan);
    const QByteArray old = previews.Keep("token-a", plan, 0);
    // Every preview kept at 0 is older than KeepMs at KeepMs + 1.
    previews.Expire(ImportPreviews::KeepMs + 1);
    EXPECT_EQ(previews.Count(), 0);  // token-b's, made at 0 as well, went with it
    EXPECT_EQ(previews.Take("token-a", old, ImportPreviews::KeepMs + 1), nullptr);
}

TEST(ImportPreviewsTest, TheOldestPreviewsGoWhenTheStoreIsFull)
{
    // The plan's size for the store's limit is taken here to be its photo bytes.
    const auto withPhotos = [](qsizetype bytes) {
        auto plan = std::make_shared<ImportPlan>();
        ImportChange change;
        change.photo = QByteArray(bytes, 'j');
        plan->changes << change;
        return plan;
    };
    // The store's capacity is 100'000 bytes.
    ImportPreviews previews(100'000);
    const QByteArray a = previews.Keep("a", withPhotos(40'000), 0);
    const QByteArray b = previews.Keep("b", withPhotos(40'000), 1);
    // 3 × 40'000 = 120'000 exceeds 100'000, so the oldest, a, goes.
    const QByteArray c = previews.Keep("c", withPhotos(40'000), 2);  // a goes
    EXPECT_EQ(previews.Take("a", a, 3), nullptr);
    EXPECT_NE(previews.Take("b", b, 3), nullptr);
    EXPECT_NE(previews.Take("c", c, 3), nullptr);
    // 200'000 would not fit even in an empty store, so Keep gives an empty id.
    EXPECT_TRUE(previews.Keep("d", withPhotos(200'000), 4).isEmpty());  // too large on its own
}

TEST(SpooledBodyTest, ABodyOnDiskIsReadBackWholeAndItsFileGoesWithTheLastHolder)
{
    QTemporaryDir folder;
    std::shared_ptr<SpooledBody> body = SpooledBody::Create(folder.path());
    ASSERT_TRUE(body);
    const QByteArray zip = MakeZip({{"a.jpg", QByteArray(300'000, 'a')}, {"b.jpg", "bbb"}});
    // The data goes in chunks of 7000 bytes. The last chunk is shorter, so the min avoids reading
    // past the end of zip.
    for (qsizetype at = 0; at < zip.size(); at += 7000)
        ASSERT_TRUE(body->Append(zip.constData() + at, std::min<qsizetype>(7000, zip.size() - at)));
    // Finish completes the body. After it, Size and Data give the whole upload and Append refuses
    // more.
    ASSERT_TRUE(body->Finish());
    EXPECT_EQ(body->Size(), zip.size());
    EXPECT_EQ(body->Data(), zip);
    // The spooled bytes serve directly as input to ZipArchive.
    std::optional<ZipArchive> archive = ZipArchive::Open(body->Data(), nullptr);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->Extract(*archive->Find(QStringLiteral("b.jpg")), 100, nullptr), "bbb");
    EXPECT_FALSE(body->Append("x", 1));  // complete: nothing more goes in
    // The file has no name in the folder (O_TMPFILE where the system has it): a service that
    // is killed leaves nothing behind.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The store keeps a shared_ptr of its own, so the body outlives the caller's handles.
    ImportArchives archives;
    UploadedArchive kept;
    kept.body = body;
    archives.Keep("token", kept, 0);
    // The weak_ptr watches the body's lifetime without keeping it alive.
    const std::weak_ptr<SpooledBody> watched = body;
    kept.body.reset();
    body.reset();
    EXPECT_FALSE(watched.expired());  // the store still holds it
    // Drop releases the last holder, so the body and its file go.
    archives.Drop("token");
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(SpooledBody::Create(folder.path() + "/fehlt/nicht/da"));
}

TEST(ImportArchivesTest, AnArchiveIsFoundOnlyByItsSessionAndGoesWhenReplacedOldOrTooMany)
{
    QTemporaryDir folder;
    // Each archive is a finished spooled body of the given byte count.
    const auto archiveOf = [&](qint64 bytes) {
        UploadedArchive archive;
        archive.body = SpooledBody::Create(folder.path());
        archive.body->Append(QByteArray(bytes, 'z').constData(), bytes);
        archive.body->Finish();
        return archive;
    };
    // Like the previews, the archive store has a byte capacity.
    ImportArchives archives(100'000);
    const QByteArray a = archives.Keep("a", archiveOf(40'000), 0);
    // The id is the same 32-byte form the previews use.
    ASSERT_EQ(a.size(), 32);
    EXPECT_TRUE(archives.Find("a", a, 1));
    EXPECT_FALSE(archives.Find("b", a, 1));  // another session
    EXPECT_FALSE(archives.Find("a", "", 1));
    // Unlike ImportPreviews::Take, Find does not consume the entry.
    EXPECT_TRUE(archives.Find("a", a, 2));  // found again: a second file with the same photos

    const QByteArray newer = archives.Keep("a", archiveOf(10), 2);  // replaces the session's first
    EXPECT_FALSE(archives.Find("a", a, 3));
    EXPECT_TRUE(archives.Find("a", newer, 3));

    const QByteArray b = archives.Keep("b", archiveOf(60'000), 4);
    const QByteArray c = archives.Keep("c", archiveOf(60'000), 5);  // the oldest go until the rest fit: a's, then b
    // For example, newer (10) + b (60'000) + c (60'000) = 120'010. Dropping newer leaves 120'000,
    // still too much, and dropping b leaves 60'000, which fits.
    EXPECT_FALSE(archives.Find("b", b, 6));
    EXPECT_TRUE(archives.Find("c", c, 6));
    EXPECT_TRUE(archives.Keep("d", archiveOf(200'000), 7).isEmpty());  // too large on its own
    EXPECT_FALSE(archives.Find("c", c, 8 + ImportArchives::KeepMs));   // an hour later
}

TEST(ImportProgressTest, AJobsStepsAreReadOnlyByItsSessionAndOnlyUnderAPlainId)
{
    ImportProgress progress;
    const ImportStepSink sink = progress.Sink("token-a", QStringLiteral("job-1"));
    ASSERT_TRUE(progress.Read("token-a", QStringLiteral("job-1")));
    EXPECT_EQ(progress.Read("token-a", QStringLiteral("job-1"))->text, QStringLiteral("Datei einlesen"));
    // The sink is called with the text of the step, the done count and the total.
    sink(QStringLiteral("Fotos vorbereiten"), 120, 300);
    const std::optional<ImportStep> step = progress.Read("token-a", QStringLiteral("job-1"));
    ASSERT_TRUE(step);
    EXPECT_EQ(step->text, QStringLiteral("Fotos vorbereiten"));
    EXPECT_EQ(step->done, 120);
    EXPECT_EQ(step->total, 300);
    EXPECT_FALSE(step->finished);
    EXPECT_FALSE(progress.Read("token-b", QStringLiteral("job-1")));
    // A finished job stays readable, now with finished set.
    progress.Finish("token-a", QStringLiteral("job-1"));
    EXPECT_TRUE(progress.Read("token-a", QStringLiteral("job-1"))->finished);

    // The unusable ids are an empty one, markup, a slash, and 65 characters.
    for (const QString &id : {QString(), QStringLiteral("<script>"), QStringLiteral("a/b"), QString(65, QLatin1Char('a'))}) {
        EXPECT_FALSE(ImportProgress::UsableId(id)) << id.toStdString();
        // A sink for an unusable id is still callable but records nothing, so nothing can be read
        // under that id.
        progress.Sink("token-a", id)(QStringLiteral("x"), 1, 2);  // does nothing
        EXPECT_FALSE(progress.Read("token-a", id)) << id.toStdString();
    }
    // Letters, digits and a hyphen are accepted.
    EXPECT_TRUE(ImportProgress::UsableId(QStringLiteral("0f3A-9")));
}
