/*
 * Inserts a set of demo records into the station's tables and draws made-up portraits for them as
 * JPEG bytes. FillDemoData writes departments, salutations, one country and postcode, an
 * administrator, sixty employees, a guest and three master settings, in that order. It reads each
 * new id with LastInsertId directly after its INSERT, because later rows refer to those ids.
 * DemoPortrait turns a seed into one of several face layouts, and the returned summary counts the
 * departments, employees and photos written.
 */
#include "tools/demodaten/DemoData.h"

#include "tools/common/DirectSql.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <stdexcept>

namespace {

// The order matters: the employee plan indexes this list, and index 0 receives 28 employees and
// the guest.
const QStringList kActiveDepartments = {
    QStringLiteral("SMD / AOI"),
    QStringLiteral("Wareneingang"),
    QStringLiteral("THT-Bestückung und Handlötplätze"),
    QStringLiteral("Prüffeld"),
    QStringLiteral("Reparatur"),
    QStringLiteral("Lager"),
    QStringLiteral("Qualitätssicherung"),
    QStringLiteral("Entwicklung"),
    QStringLiteral("Endmontage"),
    QStringLiteral("Versand"),
    QStringLiteral("Instandhaltung"),
    QStringLiteral("Schablonendruck"),
    QStringLiteral("Selektivlöten"),
};
// Inserted with INAKTIV 'J' and their ids are not kept, so no demo employee is ever placed in
// them.
const QStringList kInactiveDepartments = {QStringLiteral("Kabelkonfektion (alt)"), QStringLiteral("Nachtschicht 2019")};

const QStringList kSurnames = {
    QStringLiteral("Müller"),   QStringLiteral("Schäfer"), QStringLiteral("Weiß"),       QStringLiteral("Schröder"),
    QStringLiteral("Köhler"),   QStringLiteral("Günther"), QStringLiteral("Krüger"),     QStringLiteral("Böhm"),
    QStringLiteral("Jäger"),    QStringLiteral("Groß"),    QStringLiteral("Schulz"),     QStringLiteral("Becker"),
    QStringLiteral("Hoffmann"), QStringLiteral("Wagner"),  QStringLiteral("Fischer"),    QStringLiteral("Meyer"),
    QStringLiteral("Lehmann"),  QStringLiteral("Schmitt"), QStringLiteral("Zimmermann"), QStringLiteral("Braun"),
    QStringLiteral("Hartmann"), QStringLiteral("Lange"),   QStringLiteral("Werner"),     QStringLiteral("Krause"),
    QStringLiteral("Lorenz"),   QStringLiteral("Vogel"),   QStringLiteral("Friedrich"),  QStringLiteral("Seidel"),
    QStringLiteral("Kühn"),     QStringLiteral("Möller"),  QStringLiteral("Brückner"),   QStringLiteral("Fuß"),
};
const QStringList kFirstNames = {
    QStringLiteral("Jürgen"), QStringLiteral("Sören"), QStringLiteral("Jörg"),   QStringLiteral("Anna"),  QStringLiteral("Büşra"),
    QStringLiteral("Mia"),    QStringLiteral("Lukas"), QStringLiteral("Hannah"), QStringLiteral("Björn"), QStringLiteral("Zoë"),
    QStringLiteral("Felix"),  QStringLiteral("Lea"),   QStringLiteral("Günter"), QStringLiteral("Käthe"), QStringLiteral("Max"),
    QStringLiteral("Sophie"), QStringLiteral("Jonas"), QStringLiteral("Marie"),  QStringLiteral("Özgür"), QStringLiteral("Lena"),
};

// Builds the login from the first letter of the first name plus the surname, lower-cased first so
// capital umlauts are transliterated too. For example, "Jörg" and "Weiß" give "jweiß" and then
// "jweiss". Only the first letter of the first name is used, so letters later in a first name
// never reach the login.
QString asciiLogin(const QString &first, const QString &last)
{
    QString login = (first.left(1) + last).toLower();
    login.replace(QStringLiteral("ä"), QStringLiteral("ae")).replace(QStringLiteral("ö"), QStringLiteral("oe"));
    login.replace(QStringLiteral("ü"), QStringLiteral("ue")).replace(QStringLiteral("ß"), QStringLiteral("ss"));
    login.replace(QStringLiteral("ş"), QStringLiteral("s"));
    return login;
}

}  // namespace

QByteArray DemoPortrait(int seed, int width, int height)
{
    // The seed chooses every variant: background seed % 5, shirt (seed / 5) % 5, skin (seed / 3) %
    // 5, hair (seed / 2) % 5, and an odd seed adds long hair. For seed 7 that is background 2,
    // shirt 1, skin 2, hair 3, with long hair.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor backgrounds[] = {QColor(70, 110, 150), QColor(120, 140, 110), QColor(150, 120, 90), QColor(90, 90, 120),
                                  QColor(60, 130, 130)};
    const QColor skins[] = {QColor(240, 205, 180), QColor(210, 160, 120), QColor(170, 120, 90), QColor(250, 220, 200), QColor(140, 95, 70)};
    const QColor hairs[] = {QColor(60, 40, 20), QColor(200, 170, 90), QColor(30, 30, 30), QColor(130, 70, 40), QColor(170, 170, 170)};
    const QColor shirts[] = {QColor(30, 60, 120), QColor(160, 30, 40), QColor(40, 110, 60), QColor(90, 90, 90), QColor(200, 200, 210)};
    QLinearGradient bg(0, 0, 0, height);
    bg.setColorAt(0, backgrounds[seed % 5].lighter(130));
    bg.setColorAt(1, backgrounds[seed % 5].darker(120));
    p.fillRect(image.rect(), bg);

    // All shapes are placed as fractions of the width and height, so every image size shows the
    // same face.
    const double w = width, h = height;
    // Shoulders and shirt.
    QPainterPath body;
    body.moveTo(w * 0.08, h);
    body.cubicTo(w * 0.1, h * 0.72, w * 0.3, h * 0.68, w * 0.5, h * 0.68);
    body.cubicTo(w * 0.7, h * 0.68, w * 0.9, h * 0.72, w * 0.92, h);
    body.closeSubpath();
    p.fillPath(body, shirts[(seed / 5) % 5]);
    // Neck and head.
    p.setPen(Qt::NoPen);
    p.setBrush(skins[(seed / 3) % 5].darker(108));
    p.drawRect(QRectF(w * 0.42, h * 0.52, w * 0.16, h * 0.18));
    QRadialGradient face(w * 0.47, h * 0.38, w * 0.3);
    face.setColorAt(0, skins[(seed / 3) % 5].lighter(110));
    face.setColorAt(1, skins[(seed / 3) % 5].darker(110));
    p.setBrush(face);
    p.drawEllipse(QRectF(w * 0.3, h * 0.18, w * 0.4, h * 0.42));
    // Hair.
    p.setBrush(hairs[(seed / 2) % 5]);
    QPainterPath hair;
    hair.moveTo(w * 0.29, h * 0.36);
    hair.cubicTo(w * 0.27, h * 0.12, w * 0.73, h * 0.12, w * 0.71, h * 0.36);
    hair.cubicTo(w * 0.66, h * 0.24, w * 0.36, h * 0.24, w * 0.29, h * 0.36);
    // Long hair is two rounded strips at each side of the head; the left one becomes part of the
    // hair path and the right one is drawn on its own.
    if (seed % 2)  // longer hair
        hair.addRoundedRect(QRectF(w * 0.27, h * 0.25, w * 0.08, h * 0.3), w * 0.03, w * 0.03);
    p.drawPath(hair);
    if (seed % 2)
        p.drawRoundedRect(QRectF(w * 0.65, h * 0.25, w * 0.08, h * 0.3), w * 0.03, w * 0.03);
    // Eyes and mouth.
    p.setBrush(QColor(40, 40, 50));
    p.drawEllipse(QRectF(w * 0.40, h * 0.36, w * 0.04, h * 0.025));
    p.drawEllipse(QRectF(w * 0.56, h * 0.36, w * 0.04, h * 0.025));
    p.setPen(QPen(QColor(150, 60, 60), std::max(1.0, w * 0.01)));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(w * 0.43, h * 0.44, w * 0.14, h * 0.06), 200 * 16, 140 * 16);
    // Fine detail so the JPEG is as large as a camera picture.
    if (width * height > 4000000) {
        for (int y = 0; y < height; y += 2) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = (y / 2) % 3; x < width; x += 3)
                line[x] = qRgb(qRed(line[x]) ^ ((x * y + seed) & 7), qGreen(line[x]) ^ ((x + y) & 7), qBlue(line[x]));
        }
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The image is saved as JPEG at quality 88 into the byte array that is returned.
    image.save(&buffer, "JPEG", 88);
    return bytes;
}

DemoDataSummary FillDemoData(QSqlDatabase db, const DemoDataOptions &options)
{
    DemoDataSummary summary;
    // options.today makes the test dates reproducible; without a valid date the current day is
    // used.
    const QDate today = options.today.isValid() ? options.today : QDate::currentDate();

    QList<int> departmentIds;
    for (const QString &name : kActiveDepartments) {
        ExecDirect(db, QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG, INAKTIV) VALUES (?, 'N')"), {name});
        // The ids are kept in the same order as kActiveDepartments, so one plan index selects both
        // the department name for KONTAKTDATEN and the id for MITARBEITER.
        departmentIds << LastInsertId(db).toInt();
    }
    for (const QString &name : kInactiveDepartments)
        ExecDirect(db, QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG, INAKTIV) VALUES (?, 'J')"), {name});
    summary.departments = int(kActiveDepartments.size() + kInactiveDepartments.size());

    ExecDirect(db, QStringLiteral("INSERT INTO VORGABEN_ANREDE (ANREDE) VALUES ('Herr'), ('Frau')"));
    ExecDirect(db, QStringLiteral("INSERT INTO LAENDER (LAND) VALUES ('Deutschland')"));
    const QVariant germany = LastInsertId(db);
    ExecDirect(db, QStringLiteral("INSERT INTO PLZ (PLZ, ORT, LAENDER_ID) VALUES ('78467', 'Konstanz', ?)"), {germany});
    const QVariant plz = LastInsertId(db);
    // Ids 0 and 1 never appear on the kiosk: an administrator entry takes id 1.
    ExecDirect(db, QStringLiteral("INSERT INTO KONTAKTDATEN (NACHNAME, VORNAME, MITARBEITER, PLZ_ID) VALUES ('Administrator', '', 'J', ?)"),
               {plz});
    // The administrator gets MITARBEITER_ID 1 explicitly, and is linked to the contact inserted
    // just before it.
    ExecDirect(
        db, QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, LOGINNAME, ESD_MESSUNG) VALUES (1, ?, 'admin', 'N')"),
        {LastInsertId(db)});

    // Department index for each employee: 28 in "SMD / AOI" so its grid has two pages.
    QList<int> plan;
    for (int i = 0; i < 28; ++i)
        plan << 0;
    // The 32 remaining employees go round-robin over indices 1 to 12: i % 12 + 1, so indices 1–8
    // receive three each and 9–12 two each; with the 28 above that makes 60.
    for (int i = 0; i < 32; ++i)
        plan << 1 + (i % (int(kActiveDepartments.size()) - 1));

    int largeLeft = options.largePhotos;
    for (int i = 0; i < plan.size(); ++i) {
        // The names are chosen by stepping through the lists, surname (i * 7) % 32 and first name
        // (i * 3) % 20, so the same combination can come up again.
        const QString last = kSurnames.at((i * 7) % kSurnames.size());
        const QString first = kFirstNames.at((i * 3) % kFirstNames.size());
        ExecDirect(db,
                   QStringLiteral("INSERT INTO KONTAKTDATEN (NACHNAME, VORNAME, MITARBEITER, ANREDE_ID, PLZ_ID, ABTEILUNG) "
                                  "VALUES (?, ?, 'J', 1, ?, ?)"),
                   {last, first, plz, kActiveDepartments.at(plan[i])});
        const QVariant contact = LastInsertId(db);

        // A typed null QVariant, so the DATUM_ESD_MESSUNG parameter is bound as a null date-time
        // for the employees who were never tested.
        QVariant tested(QMetaType::fromType<QDateTime>());
        // i % 3 selects today between 6 and 9 o'clock, yesterday at 14 o'clock, or never. For
        // example, i = 4 gives yesterday at 14:28.
        switch (i % 3) {
            case 0:
                tested = QDateTime(today, QTime(6 + i % 4, (i * 13) % 60));
                break;
            case 1:
                tested = QDateTime(today.addDays(-1), QTime(14, (i * 7) % 60));
                break;
            default:
                break;  // never tested
        }
        QVariant photo(QMetaType::fromType<QByteArray>());
        // Every employee with i % 7 == 5 has no photo. A camera-sized photo goes to i % 9 == 0
        // while options.largePhotos is not used up; the others alternate 480×600 and 800×1000 by
        // parity. For example, i = 9 gets a large photo if one is left.
        if (options.withPhotos && i % 7 != 5) {
            if (largeLeft > 0 && i % 9 == 0) {
                photo = DemoPortrait(i, 4000, 3000);
                --largeLeft;
            } else {
                photo = DemoPortrait(i, i % 2 ? 480 : 800, i % 2 ? 600 : 1000);
            }
            ++summary.photos;
        }
        // The personnel number is the text of 1000 + i, so the employees have 1000 to 1059.
        ExecDirect(db,
                   QStringLiteral("INSERT INTO MITARBEITER (KONTAKTDATEN_ID, ABTEILUNG_ID, PERSONALNUMMER, LOGINNAME, "
                                  "ESD_MESSUNG, DATUM_ESD_MESSUNG, FOTO) VALUES (?, ?, ?, ?, 'J', ?, ?)"),
                   {contact, departmentIds.at(plan[i]), QStringLiteral("%1").arg(1000 + i), asciiLogin(first, last), tested, photo});
        ++summary.employees;
    }

    // The guest entry: its login name begins with "Gast".
    ExecDirect(db, QStringLiteral("INSERT INTO KONTAKTDATEN (NACHNAME, VORNAME, MITARBEITER, PLZ_ID) VALUES ('Gast', 'Besucher', 'J', ?)"),
               {plz});
    // The guest goes into the first active department, and it has no personnel number and no test
    // date.
    ExecDirect(db,
               QStringLiteral("INSERT INTO MITARBEITER (KONTAKTDATEN_ID, ABTEILUNG_ID, LOGINNAME, ESD_MESSUNG) VALUES (?, ?, 'Gast', 'J')"),
               {LastInsertId(db), departmentIds.at(0)});
    ++summary.employees;

    // Three master settings with their start values, written in one multi-row INSERT.
    ExecDirect(db, QStringLiteral("INSERT INTO EINSTELLUNGEN_MASTER (MODUL, KEY1, WERT, BESCHREIBUNG, KLONEN) VALUES "
                                  "('DEBITOR', 'STARTNUMMER', '10000', 'Erste Kundennummer', 'Ja'), "
                                  "('KREDITOR', 'STARTNUMMER', '70000', 'Erste Lieferantennummer', 'Ja'), "
                                  "('MITARBEITER', 'STANDARDPASSWORT', 'Willkommen1', 'Passwort neuer Mitarbeiter', 'Nein')"));
    return summary;
}
