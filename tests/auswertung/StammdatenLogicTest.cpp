// The master data's logic without a database: the person form, the change protocol's
// differences, the photo's preparation and the posted multipart form.

#include "auswertung/http/Multipart.h"
#include "auswertung/stammdaten/Absence.h"
#include "auswertung/stammdaten/ChangeProtocol.h"
#include "auswertung/stammdaten/ChangeWords.h"
#include "auswertung/stammdaten/CsvReader.h"
#include "auswertung/stammdaten/PersonValues.h"
#include "auswertung/stammdaten/PhotoPreparation.h"
#include "tests/support/QtPrinting.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// Encodes the image as JPEG into a byte array in memory, at quality 90 unless a caller asks
// otherwise. Most tests below use it to produce valid input for PhotoPreparation.
QByteArray jpegOf(const QImage &image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImageWriter can only write to an open device; without this call write() fails and the array
    // stays empty.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions returning
    // void. A failed write is still reported, and the empty array is then returned.
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

QImage decoded(const QByteArray &jpeg)
{
    // Reads the prepared bytes back as JPEG. Broken or empty input gives a null image, whose size
    // matches none of the sizes the tests expect.
    return QImage::fromData(jpeg, "JPEG");
}

// Left half one colour, right half another.
QImage halves(int width, int height, QColor left, QColor right)
{
    // RGB32 has no alpha channel, so the colours survive JPEG encoding without any transparency to
    // drop.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(left);
    // The right colour starts at width / 2, rounded down. For 2400 pixels that is columns 1200 to
    // 2399; for an odd width such as 5 it is columns 2 to 4.
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            image.setPixelColor(x, y, right);
    return image;
}

// JPEG is lossy, so decoded colours drift from the ones drawn. Each channel may differ by less
// than 40; pure red (255, 0, 0) decoded as (250, 6, 3) still counts as red.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

}  // namespace

TEST(PersonFormTest, ReadsTheFieldsAndSaysWhatIsWrong)
{
    struct Case {
        QByteArray form;
        // Only the first case supplies every field, with the department as id 3, the box ticked
        // and "%C3%BC" for ü.
        QString problem;  // part of the one message; empty: none
    };
    const Case cases[] = {
        {"nachname=M%C3%BCller&vorname=Anna&loginname=amueller&personalnummer=0815&abteilung=3&esd_test=1", {}},
        {"nachname=&vorname=Anna", QStringLiteral("Nachname fehlt.")},
        {"nachname=" + QByteArray(101, 'x'), QStringLiteral("länger als 100 Zeichen")},
        {"nachname=A%0AB", QStringLiteral("Steuerzeichen")},
        {"nachname=A%E2%80%A8B", QStringLiteral("Steuerzeichen")},  // U+2028, a line break of its own
        // Direction marks: U+202E before "rekceB" shows it as "Becker" on every page.
        {"nachname=%E2%80%AErekceB", QStringLiteral("Schreibrichtung (U+202E)")},
        {"nachname=A&vorname=J%E2%80%AAo",
         QStringLiteral("Vorname enthält ein unsichtbares Steuerzeichen für die Schreibrichtung (U+202A)")},
        {"nachname=A&loginname=%E2%81%A6x%E2%81%A9", QStringLiteral("Loginname enthält ein unsichtbares Steuerzeichen")},
        {"nachname=A&personalnummer=1%E2%81%A92", QStringLiteral("(U+2069)")},
        {"nachname=A%E2%80%8FB", QStringLiteral("(U+200F)")},
        // Letters of every script and joiners stay names: Arabic, a ZWJ emoji, combining marks.
        {"nachname=%D8%B9%D9%84%D9%8A&vorname=%F0%9F%91%A9%E2%80%8D%F0%9F%94%AC", {}},
        {"nachname=Jo%CC%88rg", {}},
        {"nachname=A&abteilung=x", QStringLiteral("Die Abteilung „x“ gibt es nicht.")},
        {"nachname=A&id=-4", QStringLiteral("Mitarbeiternummer „-4“ ist ungültig")},
        {"nachname=A&loginname=Gast3", QStringLiteral("bitte „Gast“ ankreuzen")},
        {"nachname=A&loginname=besuch&gast=1", QStringLiteral("mit „Gast“ beginnt")},
        {"nachname=A&loginname=Gast3&gast=1", {}},
        {"nachname=A&sprache=pl", {}},
        {"nachname=A&sprache=", {}},
        {"nachname=A&sprache=fr", QStringLiteral("Die Sprache „fr“ spricht die Station nicht (de, en, pl, tr oder leer).")},
    };
    for (const Case &c : cases) {
        QStringList problems;
        // Each case gets a fresh problem list. The form text is split and percent-decoded into
        // fields before PersonForm reads them.
        const PersonValues p = PersonForm::Read(FormFields::Parse(c.form), problems);
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(problems.isEmpty()) << c.form.constData() << ": " << problems.join(QLatin1Char('|')).toStdString();
        } else {
            // A bad case must produce exactly one message, so one fault never hides behind or
            // doubles another. ASSERT ends the test here, because first() below needs an element.
            ASSERT_EQ(problems.size(), 1) << c.form.constData();
            EXPECT_TRUE(problems.first().contains(c.problem)) << problems.first().toStdString();
        }
        // Only the first case starts with "nachname=M". It checks that the UTF-8 percent escapes
        // decode to "Müller".
        if (c.form.startsWith("nachname=M")) {
            EXPECT_EQ(p.nachname, QStringLiteral("Müller"));
        }
    }
    // This single list is shared by the next three reads. The check at the end therefore proves
    // that none of them added a message.
    QStringList problems;
    const PersonValues p = PersonForm::Read(FormFields::Parse("nachname=A&abteilung=3&inaktiv=1"), problems);
    EXPECT_EQ(p.abteilungId, 3);
    EXPECT_FALSE(p.esdTest);  // an unticked box is not sent
    EXPECT_TRUE(p.inaktiv);
    // The language code is stored in lower case: "TR" becomes "tr".
    EXPECT_EQ(PersonForm::Read(FormFields::Parse("nachname=A&sprache=TR"), problems).sprache, QStringLiteral("tr"));
    // A missing language field gives a null QString, the same as an explicitly empty one.
    EXPECT_EQ(PersonForm::Read(FormFields::Parse("nachname=A"), problems).sprache, QString());
    EXPECT_TRUE(problems.isEmpty());
}

TEST(PersonValuesTest, TheVersionChangesWithEveryStoredValueButNotWithTheDepartmentsName)
{
    PersonValues base;
    base.id = 7;
    base.nachname = QStringLiteral("Adler");
    // Version is compared as a string. Every mutation below must change it, and the department's
    // display name must not.
    const QString version = base.Version();
    PersonValues named = base;
    named.abteilung = QStringLiteral("Montage");
    // Only abteilungId counts; the department's name is just shown alongside the person.
    EXPECT_EQ(named.Version(), version);
    const std::function<void(PersonValues &)> changes[] = {
        [](PersonValues &p) { p.nachname += QLatin1Char('x'); },
        [](PersonValues &p) { p.vorname = QStringLiteral("A"); },
        [](PersonValues &p) { p.loginname = QStringLiteral("a"); },
        [](PersonValues &p) { p.personalnummer = QStringLiteral("1"); },
        [](PersonValues &p) { p.abteilungId = 2; },
        [](PersonValues &p) { p.esdTest = false; },
        [](PersonValues &p) { p.inaktiv = true; },
        [](PersonValues &p) { p.sprache = QStringLiteral("pl"); },
        [](PersonValues &p) { p.fotoMd5 = QStringLiteral("ab"); },
        // Fields that only differ in where one ends and the next begins.
        [](PersonValues &p) {
            // "Adle" + "r" joins to the same text as "Adler" + "". The version must keep field
            // boundaries apart for this case to differ.
            p.nachname = QStringLiteral("Adle");
            p.vorname = QStringLiteral("r");
        },
    };
    for (const auto &change : changes) {
        PersonValues changed = base;
        change(changed);
        // Each change is applied to a fresh copy of base, so exactly one field (or the one pair)
        // differs from the original.
        EXPECT_NE(changed.Version(), version);
    }
}

TEST(ChangeProtocolTest, OnlyChangedFieldsAreRecordedAndANewPersonFromNothing)
{
    // The two lists share NACHNAME unchanged and differ only in INAKTIV, N before and J after.
    const QList<QPair<QString, QString>> before{{QStringLiteral("NACHNAME"), QStringLiteral("Adler")},
                                                {QStringLiteral("INAKTIV"), QStringLiteral("N")}};
    const QList<QPair<QString, QString>> after{{QStringLiteral("NACHNAME"), QStringLiteral("Adler")},
                                               {QStringLiteral("INAKTIV"), QStringLiteral("J")}};
    // Arguments are the kind of change, the employee id, and the field/value pairs before and
    // after. One entry comes out per field whose value differs.
    const QList<ProtocolEntry> changed = ChangeProtocol::Differences(QStringLiteral("geändert"), 4, before, after);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().feld, QStringLiteral("INAKTIV"));
    EXPECT_EQ(changed.first().alt, QStringLiteral("N"));
    EXPECT_EQ(changed.first().neu, QStringLiteral("J"));
    EXPECT_EQ(changed.first().mitarbeiterId, 4);
    // With nothing before, every field of after counts as changed, which gives two entries for a
    // newly created person.
    EXPECT_EQ(ChangeProtocol::Differences(QStringLiteral("angelegt"), 5, {}, after).size(), 2);
    EXPECT_TRUE(ChangeProtocol::Differences(QStringLiteral("geändert"), 4, after, after).isEmpty());
}

TEST(ChangeWordsTest, EveryStoredFieldReadsInWords)
{
    // FOTO entries carry 32-character hex values. The words below only say whether a photo was
    // added, changed or removed, and never show the value itself.
    const QString md5a = QStringLiteral("0cc175b9c0f1b6a831c399e269772661"), md5b = QStringLiteral("92eb5ffee6ae2fec3ad71c777531578f");
    struct Case {
        QString feld, alt, neu;
        int mitarbeiterId, abteilungId;
        QString words;
    };
    // Rows with employee id 0 and a department id describe a department. For ABTEILUNG this turns
    // "Abteilung:" into "Name:", while INAKTIV reads the same for both.
    const QList<Case> cases = {
        {"INAKTIV", "N", "J", 7, 0, "abgeschaltet"},
        {"INAKTIV", "J", "N", 7, 0, "eingeschaltet"},
        {"INAKTIV", "", "N", 7, 0, "aktiv"},
        {"INAKTIV", "N", "J", 0, 3, "abgeschaltet"},
        {"ESD_MESSUNG", "N", "J", 7, 0, "ESD-Test: nein → ja"},
        {"ESD_MESSUNG", "J", "N", 7, 0, "ESD-Test: ja → nein"},
        {"ESD_MESSUNG", "", "J", 7, 0, "ESD-Test: ja"},
        {"FOTO", md5a, md5b, 7, 0, "Foto geändert"},
        {"FOTO", "", md5b, 7, 0, "Foto hinzugefügt"},
        {"FOTO", md5a, "", 7, 0, "Foto entfernt"},
        {"NACHNAME", "Meier", "Maier", 7, 0, "Nachname: Meier → Maier"},
        {"VORNAME", "", "Anna", 7, 0, "Vorname: Anna"},
        {"PERSONALNUMMER", "4711", "", 7, 0, "Personalnummer: 4711 → (leer)"},
        {"LOGINNAME", "ameier", "amaier", 7, 0, "Loginname: ameier → amaier"},
        {"ABTEILUNG", "Montage (3)", "Lager (4)", 7, 0, "Abteilung: Montage (3) → Lager (4)"},
        {"ABTEILUNG", "Lager", "Lager Nord", 0, 4, "Name: Lager → Lager Nord"},
        {"SPRACHE", "", "pl", 7, 0, "Sprache: Polnisch"},
        {"SPRACHE", "pl", "", 7, 0, "Sprache: Polnisch → Standard"},
        {"EMAIL", "a@example.org", "b@example.org", 0, 4, "E-Mail: a@example.org → b@example.org"},
        {"PIN", "", "neu vergeben", 7, 0, "PIN neu vergeben"},
        {"ABWESENHEIT", "", "Urlaub 01.03.2026", 7, 0, "Abwesenheit eingetragen: Urlaub 01.03.2026"},
        {"ABWESENHEIT", "Urlaub 01.03.2026", "", 7, 0, "Abwesenheit entfernt: Urlaub 01.03.2026"},
        {"ABWESENHEIT", "Urlaub 01.03.2026 – 05.03.2026", "Urlaub 01.03.2026 – 03.03.2026", 7, 0,
         "Abwesenheit: Urlaub 01.03.2026 – 05.03.2026 → Urlaub 01.03.2026 – 03.03.2026"},
        // A field written by a later version is still shown, as stored.
        {"NEUES_FELD", "a", "b", 7, 0, "NEUES_FELD: a → b"},
    };
    for (const Case &c : cases) {
        // The aggregate order is kind, employee id, department id, field, old value, new value.
        // The kind is the same for every case, so only the field and values decide the words.
        const ProtocolEntry entry{QStringLiteral("geändert"), c.mitarbeiterId, c.abteilungId, c.feld, c.alt, c.neu};
        EXPECT_EQ(ChangeWords::Describe(entry), c.words) << (c.feld + " " + c.alt + " → " + c.neu).toStdString();
    }
}

TEST(PhotoPreparationTest, AJpegCutAnywhereIsIncomplete)
{
    // A 300 × 400 picture: the complete JPEG that the cut versions below are taken from.
    const QByteArray whole = jpegOf(halves(300, 400, Qt::red, Qt::blue));
    EXPECT_TRUE(PhotoPreparation::JpegComplete(whole));
    // Cuts range from two bytes to all but the last two. Dropping only the final two bytes removes
    // the JPEG end-of-image marker, and even that must count as incomplete.
    for (const qsizetype keep : {qsizetype(2), qsizetype(20), whole.size() / 3, whole.size() / 2, whole.size() - 2})
        EXPECT_FALSE(PhotoPreparation::JpegComplete(whole.left(keep))) << keep;
    EXPECT_FALSE(PhotoPreparation::JpegComplete(QByteArray("not a jpeg at all")));
    // Preparation refuses a cut file rather than storing a partly decoded picture. It returns no
    // JPEG, and the problem says why.
    const PreparedPhoto cut = PhotoPreparation::Prepare(whole.left(whole.size() / 2), PhotoFrame());
    EXPECT_TRUE(cut.jpeg.isEmpty());
    EXPECT_TRUE(cut.problem.contains(QStringLiteral("unvollständig"))) << cut.problem.toStdString();
}

TEST(PhotoPreparationTest, TheFrameIsCutIn3To4AndNeverEnlarged)
{
    // A wide 2400 × 1200 picture, green on the left and yellow from column 1200. The corner
    // colours show which part a frame cut out.
    const QByteArray data = jpegOf(halves(2400, 1200, Qt::green, Qt::yellow));
    struct Case {
        PhotoFrame frame;
        QSize size;
        QColor topLeft, bottomRight;
    };
    // Default frame: 1200 high gives 900 wide at 3:4, centred on columns 750 to 1649. So the
    // top-left corner is green and the bottom-right is yellow. In the second case, a third of 2400
    // is 800 wide, and 800 × 4 / 3 is 1066.67, expected as 1066 tall. Its left edge at 0.6 × 2400
    // = 1440 lies wholly in the yellow half. In the third case, 0.9 of the width would need 2880
    // rows, so the frame shrinks to 900 × 1200 and is pushed left until it ends at column 2399.
    const Case cases[] = {
        // The largest 3:4 part in the middle: 900 × 1200 across both halves.
        {PhotoFrame(), QSize(900, 1200), Qt::green, Qt::yellow},
        // In the right half, a third of the width: 800 × 1067 from the picture.
        {PhotoFrame{0.6, 0.05, 1.0 / 3}, QSize(800, 1066), Qt::yellow, Qt::yellow},
        // Beyond the edges: pushed back inside, as large as the picture allows.
        {PhotoFrame{0.9, 0.9, 0.9}, QSize(900, 1200), Qt::yellow, Qt::yellow},
    };
    for (const Case &c : cases) {
        const PreparedPhoto photo = PhotoPreparation::Prepare(data, c.frame);
        ASSERT_TRUE(photo.problem.isEmpty()) << photo.problem.toStdString();
        const QImage image = decoded(photo.jpeg);
        EXPECT_EQ(image.size(), c.size) << c.frame.left;
        // Pixels are sampled three pixels in from each corner, away from the very edge of the cut.
        EXPECT_TRUE(near(image.pixelColor(3, 3), c.topLeft)) << c.frame.left;
        EXPECT_TRUE(near(image.pixelColor(image.width() - 4, image.height() - 4), c.bottomRight)) << c.frame.left;
    }
    // A large picture becomes at most 1200 × 1600.
    QImage big(4000, 6000, QImage::Format_RGB32);
    // Plain grey, because only the size matters here.
    big.fill(Qt::gray);
    // 4000 × 6000 is first cut at 3:4 to 4000 × 5333. That is then scaled down to the 1200 × 1600
    // limit.
    const PreparedPhoto large = PhotoPreparation::Prepare(jpegOf(big), PhotoFrame());
    EXPECT_EQ(decoded(large.jpeg).size(), QSize(1200, 1600));
}

TEST(PhotoPreparationTest, PicturesThatClaimTooManyPixelsAreRefusedBeforeDecoding)
{
    // Only the header of a PNG of 30 000 × 30 000: the size alone refuses it.
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000075300000753008000000");
    // The bytes hold a header with no image data, so any refusal must come from the header alone.
    const PreparedPhoto photo = PhotoPreparation::Prepare(png, PhotoFrame());
    EXPECT_TRUE(photo.jpeg.isEmpty());
    // Either message is accepted: the pixel limit, or the image not being readable at all.
    EXPECT_TRUE(photo.problem.contains(QStringLiteral("höchstens 50 Megapixel")) || photo.problem.contains(QStringLiteral("kein lesbares")))
        << photo.problem.toStdString();
    // Only the header of a PNG of 6000 × 8000 with 16 bits a colour: 384 MB decoded.
    const auto chunk = [](const QByteArray &type, const QByteArray &content) {
        QByteArray out;
        const auto big = [&out](quint32 v) {
            // Writes the value most significant byte first, as PNG requires.
            for (int shift = 24; shift >= 0; shift -= 8)
                out += char((v >> shift) & 0xFF);
        };
        big(quint32(content.size()));
        out += type + content;
        const QByteArray checked = type + content;
        big(quint32(crc32(0, reinterpret_cast<const Bytef *>(checked.constData()), uInt(checked.size()))));
        return out;
    };
    // Signature, then an IHDR whose content is the first 13 bytes of the hex, then an empty IDAT
    // and an IEND. There are no pixels, so only the header's claims can lead to a refusal.
    const QByteArray deep = QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", QByteArray::fromHex("0000177000001f40100200000000").left(13))
                            + chunk("IDAT", QByteArray()) + chunk("IEND", QByteArray());
    const PreparedPhoto deepPhoto = PhotoPreparation::Prepare(deep, PhotoFrame());
    // The refusal must name both the 16-bit depth that was sent and 8 bits as the way out.
    EXPECT_TRUE(deepPhoto.problem.contains(QStringLiteral("mit 16 Bit je Farbe"))) << deepPhoto.problem.toStdString();
    EXPECT_TRUE(deepPhoto.problem.contains(QStringLiteral("oder mit 8 Bit je Farbe"))) << deepPhoto.problem.toStdString();
    // Empty input must also come back with a problem, not with an empty photo and no message.
    const PreparedPhoto empty = PhotoPreparation::Prepare(QByteArray(), PhotoFrame());
    EXPECT_FALSE(empty.problem.isEmpty());
    const PreparedPhoto text = PhotoPreparation::Prepare(QByteArray("<script>alert(1)</script>"), PhotoFrame());
    EXPECT_TRUE(text.problem.contains(QStringLiteral("kein JPEG- oder PNG-Bild"))) << text.problem.toStdString();
}

TEST(PhotoPreparationTest, OnlyJpegAndPngByTheirContentWhateverTheName)
{
    const QImage picture = halves(300, 400, Qt::red, Qt::blue);
    // Like jpegOf, but for any format Qt can write, optionally as a progressive scan.
    const auto written = [&](const QImage &image, const char *format, bool progressive = false) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.setProgressiveScanWrite(progressive);
        EXPECT_TRUE(writer.write(image)) << format;
        return bytes;
    };
    // A GIF of one pixel (Qt reads GIF but cannot write it).
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
    const QByteArray svg =
        "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"400\">"
        "<script>alert(1)</script><rect width=\"300\" height=\"400\" fill=\"red\"/></svg>";
    struct Case {
        const char *name;
        QByteArray data;
        bool stored;
    };
    // Both 16-bit PNG variants, colour and grey, must be accepted. The last case starts with the
    // three bytes of a JPEG, yet the rest is SVG text, so the first bytes alone must not decide.
    const Case cases[] = {
        {"JPEG", jpegOf(picture), true},
        {"progressive JPEG", written(picture, "jpeg", true), true},
        {"PNG", written(picture, "png"), true},
        {"PNG 16 bit", written(picture.convertToFormat(QImage::Format_RGBX64), "png"), true},
        {"PNG 16 bit grey", written(picture.convertToFormat(QImage::Format_Grayscale16), "png"), true},
        {"SVG", svg, false},
        {"GIF", gif, false},
        {"BMP", written(picture, "bmp"), false},
        {"SVG after JPEG bytes", QByteArray("\xFF\xD8\xFF") + svg, false},
    };
    for (const Case &c : cases) {
        const PreparedPhoto photo = PhotoPreparation::Prepare(c.data, PhotoFrame());
        EXPECT_EQ(!photo.jpeg.isEmpty(), c.stored) << c.name << ": " << photo.problem.toStdString();
        // A stored picture keeps 300 × 400. It is already 3:4 and below 1200 × 1600, so the
        // default frame neither cuts nor scales it.
        if (c.stored)
            EXPECT_EQ(decoded(photo.jpeg).size(), QSize(300, 400)) << c.name;
        else
            EXPECT_FALSE(photo.problem.isEmpty()) << c.name;
    }
    // The SVG refusal lists the formats that are not taken, with SVG first and then GIF.
    EXPECT_TRUE(PhotoPreparation::Prepare(svg, PhotoFrame()).problem.contains(QStringLiteral("SVG, GIF")));
}

TEST(PhotoPreparationTest, AProgressiveJpegOfManyScansIsRefusedBeforeDecoding)
{
    // 1200 × 1600 is large enough for Qt's progressive writer to emit several scans.
    QImage picture = halves(1200, 1600, Qt::red, Qt::blue);
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(picture));
    }
    // A progressive file must show more than one scan and stay within MaxScans. A baseline JPEG of
    // the same picture shows exactly one.
    const int scans = PhotoPreparation::JpegScans(progressive);
    EXPECT_GT(scans, 1);
    EXPECT_LE(scans, PhotoPreparation::MaxScans);
    EXPECT_EQ(PhotoPreparation::JpegScans(jpegOf(picture)), 1);

    // The attack: the last scan's header again and again, without data, before the end.
    const qsizetype lastScan = progressive.lastIndexOf("\xFF\xDA");
    // The two bytes after the marker are the segment length, big-endian, counting themselves but
    // not the marker. So mid(lastScan, 2 + length) copies the marker and the scan header without
    // any scan data.
    const int length =
        (static_cast<unsigned char>(progressive.at(lastScan + 2)) << 8) | static_cast<unsigned char>(progressive.at(lastScan + 3));
    const QByteArray emptyScan = progressive.mid(lastScan, 2 + length);
    // Drops the end marker FF D9, appends 20000 scan headers, then puts the end marker back, so
    // the file still looks complete.
    QByteArray many = progressive.left(progressive.size() - 2);
    for (int i = 0; i < 20000; ++i)
        many += emptyScan;
    many += "\xFF\xD9";
    // The count must exceed MaxScans here, so the refusal checked next comes from counting, not
    // from a later decoding failure.
    EXPECT_GT(PhotoPreparation::JpegScans(many), PhotoPreparation::MaxScans);
    const PreparedPhoto photo = PhotoPreparation::Prepare(many, PhotoFrame());
    EXPECT_TRUE(photo.jpeg.isEmpty());
    EXPECT_TRUE(photo.problem.contains(QStringLiteral("mehr als 10 Durchgängen"))) << photo.problem.toStdString();
}

TEST(MultipartTest, FieldsAndFilesOfABrowsersFormAndNothingOfABrokenOne)
{
    // The header names the boundary "----grenze". Each delimiter line in the body is "--" plus
    // that boundary, which is why it shows six dashes.
    const QByteArray type = "multipart/form-data; boundary=----grenze";
    // The file part's content contains CRLF and "--not the end". Neither is a delimiter, because
    // the boundary text does not follow the dashes.
    const QByteArray body =
        "------grenze\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\n12\r\n"
        "------grenze\r\nContent-Disposition: form-data; name=\"foto\"; filename=\"../../etc/passwd\"\r\n"
        "Content-Type: image/jpeg\r\n\r\n\xff\xd8\r\n--not the end\r\n"
        "------grenze--\r\n";
    const std::optional<MultipartForm> form = MultipartForm::Parse(type, body);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->Fields().Value(QStringLiteral("id")), QStringLiteral("12"));
    const FormFile *file = form->File(QStringLiteral("foto"));
    ASSERT_TRUE(file);
    // Only the CRLF directly before the next delimiter belongs to the delimiter. The CRLF inside
    // the content is kept.
    EXPECT_EQ(file->data, QByteArray("\xff\xd8\r\n--not the end"));
    EXPECT_EQ(file->fileName, QStringLiteral("../../etc/passwd"));  // only ever shown
    // Three broken bodies: one ending without any closing delimiter, one with no delimiter at all,
    // and the good body minus its last 12 bytes, which removes "--grenze--\r\n" from the closing
    // line.
    for (const QByteArray &broken : {QByteArray("------grenze\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\n12"),
                                     QByteArray("no delimiter"), body.left(body.size() - 12)})
        EXPECT_FALSE(MultipartForm::Parse(type, broken)) << broken.constData();
    // A correct body under a non-multipart content type is refused too.
    EXPECT_FALSE(MultipartForm::Parse("application/x-www-form-urlencoded", body));
}

TEST(MultipartTest, AFormOfMoreThan500PartsIsNoForm)
{
    // Each part costs a field and its headers: a body of many tiny parts is refused whole.
    const auto bodyOf = [](int parts) {
        QByteArray body;
        for (int i = 0; i < parts; ++i)
            body += "--g\r\nContent-Disposition: form-data; name=\"f" + QByteArray::number(i) + "\"\r\n\r\nx\r\n";
        return body + "--g--\r\n";
    };
    // Exactly MaxParts parts are accepted, and the last one, f499 when the limit is 500, is still
    // read.
    const std::optional<MultipartForm> full = MultipartForm::Parse("multipart/form-data; boundary=g", bodyOf(MultipartForm::MaxParts));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->Fields().Value(QStringLiteral("f499")), QStringLiteral("x"));
    // One part more and Parse returns no form at all, not the first MaxParts parts.
    EXPECT_FALSE(MultipartForm::Parse("multipart/form-data; boundary=g", bodyOf(MultipartForm::MaxParts + 1)));
}

// ---------------------------------------------------------------- CSV reading

TEST(CsvReaderTest, SeparatorEncodingQuotesAndLineEndsAsOtherProgramsWriteThem)
{
    struct Case {
        const char *what;
        QByteArray file;
        QChar separator;
        QList<QStringList> rows;
        QList<int> lines;
    };
    const QString mueller = QStringLiteral("Müller");
    const QList<Case> cases = {
        {"Excel, UTF-8 with BOM, CR LF",
         QByteArray("\xEF\xBB\xBFNr;Name\r\n1;M\xC3\xBCller\r\n"),
         QLatin1Char(';'),
         {{QStringLiteral("1"), mueller}},
         {2}},
        {"Windows-1252, commas",
         QByteArray("Nr,Name\n1,M\xFCller\n2,\x80 \x84x\x93\n"),
         QLatin1Char(','),
         {{QStringLiteral("1"), mueller}, {QStringLiteral("2"), QStringLiteral("€ „x“")}},
         {2, 3}},
        {"mixed lines",
         QByteArray("Nr;Name\n1;M\xC3\xBCller\n2;M\xFCller\n"),
         QLatin1Char(';'),
         {{QStringLiteral("1"), mueller}, {QStringLiteral("2"), mueller}},
         {2, 3}},
        {"quotes, separators and a line break inside",
         QByteArray("Nr;Name\n\"1\";\"a;\"\"b\"\"\nc\"\n2;d\n"),
         QLatin1Char(';'),
         {{QStringLiteral("1"), QStringLiteral("a;\"b\"\nc")}, {QStringLiteral("2"), QStringLiteral("d")}},
         {2, 4}},
        {"blank lines, padding, no last line end",
         QByteArray("Nr ; Name\n\n ; \n 7 ;  x  "),
         QLatin1Char(';'),
         {{QStringLiteral("7"), QStringLiteral("x")}},
         {4}},
        {"a comma inside quotes does not make the header comma-separated",
         QByteArray("\"a,b,c\";x\n1;2\n"),
         QLatin1Char(';'),
         {{QStringLiteral("1"), QStringLiteral("2")}},
         {2}},
    };
    // The separator is checked before the rows, because every cell depends on which separator was
    // detected.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CsvTable table = CsvReader::Read(c.file);
        EXPECT_EQ(table.separator, c.separator);
        ASSERT_EQ(table.records.size(), c.rows.size());
        for (int i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(table.records.at(i).cells, c.rows.at(i));
            EXPECT_EQ(table.records.at(i).line, c.lines.at(i));
        }
    }
}

TEST(CsvReaderTest, AQuoteNeverClosedRefusesTheFileInsteadOfSwallowingTheRestIntoOneCell)
{
    // A typo in line 3 would otherwise make lines 3 to 5 one record with one long cell,
    // and the people of lines 4 and 5 would silently be missing from the import.
    const QByteArray file("Nr;Name\n1;a\n2;\"b\n3;c\n4;d\n");
    const CsvTable table = CsvReader::Read(file);
    EXPECT_EQ(table.unclosedQuoteLine, 3);
    EXPECT_EQ(table.records.size(), 1) << "only the record before the open quote";
    EXPECT_TRUE(table.Problem().contains(QStringLiteral("Zeile 3"))) << qPrintable(table.Problem());
    // A doubled quote inside a quoted cell is an escaped quote character, not an open quote, so no
    // problem is reported.
    EXPECT_TRUE(CsvReader::Read("Nr;Name\n1;\"a\"\"b\"\n").Problem().isEmpty());
}

TEST(CsvReaderTest, ColumnsAreFoundByNameWhateverTheCaseAndBlanks)
{
    // "personal-nummer" matches "Personalnummer" and " VON " matches "von". Case, blanks and the
    // hyphen do not matter. The only record has just two cells.
    const CsvTable table = CsvReader::Read("personal-nummer; VON ;Bis;art\n4711;1.2.2027\n");
    EXPECT_EQ(table.Column(QStringLiteral("Personalnummer")), 0);
    EXPECT_EQ(table.Column(QStringLiteral("von")), 1);
    EXPECT_EQ(table.Column(QStringLiteral("Art")), 3);
    // A column that is not in the header gives -1.
    EXPECT_EQ(table.Column(QStringLiteral("Abteilung")), -1);
    // A short record has empty cells where it ends.
    EXPECT_EQ(CsvTable::Cell(table.records.at(0), 3), QString());
}

// ---------------------------------------------------------------- absences

TEST(AbsenceTest, WhatIsRefusedAndWhy)
{
    const QDate d(2027, 3, 1);
    struct Case {
        QDate von, bis;
        QString art;
        QString problem;  // part of the one problem; empty: fine
    };
    // A span counts both of its ends. d to d + 365 is 366 days and allowed, while d to d + 366 is
    // 367 days and refused.
    const QList<Case> cases = {
        {d, d, QStringLiteral("Urlaub"), QString()},
        {d, d.addDays(365), QStringLiteral("krank"), QString()},
        {d, d.addDays(366), QStringLiteral("krank"), QStringLiteral("höchstens 366 Tage")},
        {d, d.addDays(-1), QStringLiteral("Urlaub"), QStringLiteral("liegt vor dem ersten")},
        {QDate(), d, QStringLiteral("Urlaub"), QStringLiteral("erste Tag fehlt")},
        {d, d, QStringLiteral("Ferien"), QStringLiteral("„Ferien“ gibt es nicht")},
    };
    for (const Case &c : cases) {
        // Built with 0 and 5 as its first two values and not withdrawn. Only the dates and the
        // kind vary between cases.
        Absence a{0, 5, c.von, c.bis, c.art, false};
        const QStringList problems = Absences::Problems(a);
        SCOPED_TRACE(c.problem.toStdString());
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('|')).toStdString();
        } else {
            // ASSERT stops before at(0) if the list is empty, and also demands exactly one problem
            // per bad case.
            ASSERT_EQ(problems.size(), 1);
            EXPECT_TRUE(problems.at(0).contains(c.problem)) << problems.at(0).toStdString();
        }
    }
    // The kind is trimmed and matched without regard to case, and comes back in its stored
    // spelling.
    EXPECT_EQ(Absences::KindOf(QStringLiteral(" KRANK ")), QStringLiteral("krank"));
    EXPECT_EQ(Absences::ParseDate(QStringLiteral("1.3.2027")), d);
    EXPECT_EQ(Absences::ParseDate(QStringLiteral("2027-03-01")), d);
    // 31 February does not exist, so the result is an invalid date instead of a date rolled over
    // into March.
    EXPECT_FALSE(Absences::ParseDate(QStringLiteral("31.02.2027")).isValid());
}

TEST(AbsenceTest, OverlapAndTheDaysItCovers)
{
    const Absence urlaub{1, 5, QDate(2027, 3, 1), QDate(2027, 3, 5), QStringLiteral("Urlaub"), false};
    // The last day belongs to the absence, and the day after does not.
    EXPECT_TRUE(urlaub.Covers(QDate(2027, 3, 5)));
    EXPECT_FALSE(urlaub.Covers(QDate(2027, 3, 6)));
    Absence withdrawn = urlaub;
    withdrawn.inaktiv = true;
    // A withdrawn absence covers no day, even inside its range. Its version differs, so the change
    // can be detected.
    EXPECT_FALSE(withdrawn.Covers(QDate(2027, 3, 3)));
    EXPECT_NE(withdrawn.Version(), urlaub.Version());
    // Sharing one day, the 5th, is enough to overlap. Starting the day after the end, the 6th, is
    // not.
    EXPECT_TRUE(urlaub.Overlaps(Absence{2, 5, QDate(2027, 3, 5), QDate(2027, 3, 9), QStringLiteral("krank"), false}));
    EXPECT_FALSE(urlaub.Overlaps(Absence{2, 5, QDate(2027, 3, 6), QDate(2027, 3, 9), QStringLiteral("krank"), false}));
    // The text gives the kind, then both dates as dd.MM.yyyy joined by an en dash.
    EXPECT_EQ(urlaub.Text(), QStringLiteral("Urlaub 01.03.2027 – 05.03.2027"));
}
