/*
 * Runs the grid's department load the slow way for comparison. It opens the every-column list on
 * the caller's connection, then searches each listed employee again through one shared contact
 * record and decodes that record's photo. Along the way it tallies the ids, the contacts found and
 * the photos decoded.
 */
#include "bench/NaiveGridLoad.h"

#include "contacts/uKontakt.h"
#include "db/MyQuery.h"

#include <QImage>
#include <QSize>

QString NaiveDepartmentStatement()
{
    return QStringLiteral(
        "SELECT * FROM MITARBEITER INNER JOIN (KONTAKTDATEN, VORGABEN_ABTEILUNG) ON                    "
        "MITARBEITER.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID AND MITARBEITER.ABTEILUNG_ID    = "
        "VORGABEN_ABTEILUNG.ABTEILUNG_ID AND MITARBEITER.INAKTIV         = \"N\"        AND "
        "MITARBEITER.ESD_MESSUNG     = \"J\"        AND VORGABEN_ABTEILUNG.ABTEILUNG      = :Abteilung AND "
        "MITARBEITER_ID > \"1\"                 ORDER BY NACHNAME");
}

NaiveGridLoadResult NaiveGridLoad(TMyConnection &connection, const QString &department, const QSize &photoSize)
{
    NaiveGridLoadResult result;
    TMyQuery list(&connection);
    list.SQL.SetText(NaiveDepartmentStatement());
    list.ParamByName(QStringLiteral("ABTEILUNG")).SetAsString(department);
    list.Open();
    // One contact record, reused for every slot, as the main screen kept it.
    TKontakt kontakt;
    kontakt.Init(QStringLiteral("Mitarbeiter"));
    for (list.First(); !list.Eof(); list.Next()) {
        const QString id = list.FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString();
        result.Ids << id.toInt();
        // The search by MITARBEITER_ID and the load fill the shared record; the comparison below
        // counts the slot only when the record then holds the listed id.
        kontakt.Suchen(id, QStringLiteral("MITARBEITER_ID"), false);
        kontakt.LadeDaten();
        if (kontakt.Mitarbeiter_ID == id)
            ++result.ContactsFound;
        if (kontakt.Foto && !kontakt.Foto->IsNull()) {
            QImage photo;
            // Counted only when the bytes decode as JPEG and come out at exactly photoSize; a
            // photo of any other size is decoded but not counted.
            if (photo.loadFromData(kontakt.Foto->AsBytes(), "JPEG") && photo.size() == photoSize)
                ++result.PhotosDecoded;
        }
    }
    return result;
}
