/*
 * Inspects a database through information_schema and reports which earlier forms of the station
 * schema it has. Read lists every table and notes which of BaseTables are absent. It also checks
 * for the verdict identity table, the overview index, the photo version column and its two
 * triggers. Describe turns that into German text. Every query filters on DATABASE(), so the
 * connection must already have the station's database selected.
 */
#include "tools/datenbank/LegacySchema.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"

const QStringList &BaseTables()
{
    // MissingTables keeps this order, so Describe names the absent tables as listed here.
    static const QStringList tables{
        QStringLiteral("VORGABEN_ABTEILUNG"),
        QStringLiteral("VORGABEN_ANREDE"),
        QStringLiteral("VORGABEN_TITEL"),
        QStringLiteral("VORGABEN_MA_ANG_STATUS"),
        QStringLiteral("LAENDER"),
        QStringLiteral("PLZ"),
        QStringLiteral("KONTAKTDATEN"),
        QStringLiteral("MITARBEITER"),
        QStringLiteral("DEBITOREN"),
        QStringLiteral("KREDITOREN"),
        QStringLiteral("ESD_MESSWERTE_SCHUHE"),
        QStringLiteral("EINSTELLUNGEN"),
        QStringLiteral("EINSTELLUNGEN_MASTER"),
    };
    return tables;
}

QString LegacySchema::Describe() const
{
    // An empty database and a foreign one are told apart first; only a station database gets the
    // list of forms.
    if (Empty())
        return QStringLiteral("leer");
    if (!IsStationDatabase())
        return QStringLiteral("keine Datenbank der Station (es fehlen %1)").arg(MissingTables.join(QStringLiteral(", ")));
    QStringList parts{QStringLiteral("Grundtabellen")};
    if (VerdictIdentity)
        parts << QStringLiteral("Kennungstabelle der Urteile");
    if (OverviewIndex)
        parts << QStringLiteral("Index der Auswertung");
    switch (Photo) {
        case PhotoVersion::None:
            break;
        case PhotoVersion::Generated:
            parts << QStringLiteral("Fotoversion als berechnete Spalte (frühere Form)");
            break;
        case PhotoVersion::Plain:
            // The trigger count matters only for a plain column: 2 means both named triggers
            // exist, and e.g. 1 gives "(1 von 2)".
            parts << (PhotoTriggers == 2 ? QStringLiteral("Fotoversion mit Triggern")
                                         : QStringLiteral("Fotoversion ohne vollständige Trigger (%1 von 2)").arg(PhotoTriggers));
            break;
    }
    return parts.join(QStringLiteral(", "));
}

LegacySchema LegacySchema::Read(TMyConnection &connection)
{
    LegacySchema schema;
    TMyQuery q(&connection);
    q.SQL.SetText(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        schema.Tables << q.Fields(0).AsString();
    // A table counts as present only under its exact name as listed in information_schema.
    for (const QString &table : BaseTables()) {
        if (!schema.Tables.contains(table))
            schema.MissingTables << table;
    }
    schema.VerdictIdentity = schema.Tables.contains(QStringLiteral("ESD_MESSWERTE_KENNUNG"));

    q.SQL.SetText(
        QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                       "TABLE_NAME = 'ESD_MESSWERTE_SCHUHE' AND INDEX_NAME = 'IX_MESSWERTE_ZEIT_ERGEBNIS'"));
    q.Open();
    // Tested as greater than zero, because an index over several columns has one STATISTICS row
    // per column.
    schema.OverviewIndex = q.Fields(0).AsInteger() > 0;

    q.SQL.SetText(
        QStringLiteral("SELECT IS_GENERATED FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                       "TABLE_NAME = 'MITARBEITER' AND COLUMN_NAME = 'FOTO_MD5'"));
    q.Open();
    // No row leaves Photo at None. IS_GENERATED "ALWAYS" marks the generated column, and any other
    // value marks a plain one.
    if (q.RecordCount() == 1)
        schema.Photo = q.Fields(0).AsString() == QLatin1String("ALWAYS") ? PhotoVersion::Generated : PhotoVersion::Plain;

    q.SQL.SetText(
        QStringLiteral("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
                       "TRIGGER_NAME IN ('MITARBEITER_FOTO_VERSION_NEU', 'MITARBEITER_FOTO_VERSION_AENDERUNG')"));
    q.Open();
    // Counts only the two named triggers, so the value lies between 0 and 2.
    schema.PhotoTriggers = q.Fields(0).AsInteger();
    return schema;
}
