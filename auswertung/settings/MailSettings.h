#pragma once
// How the service sends its alert mails ([Meldungen] in Auswertung.ini):
//
//   [Meldungen]   Server=smtp://mail.example.com:587   (smtps://... for TLS from the start)
//                 Benutzer=...  Passwort=...            login after STARTTLS
//                 Absender=schwellwacht@example.com
//                 Empfaenger=a@example.com, b@example.com         every alert
//                 Empfaenger_Still=...  Empfaenger_Testgeraet=...  Empfaenger_Warten=...
//                 Empfaenger_Ausgesondert=...  Empfaenger_Uhr=...   instead, for that kind
//                 Empfaenger_Pruefung=...               (Pruefung: a tester's check is overdue)
//                 Zertifikat=/etc/ssl/certs/firma-ca.pem   the mail server's CA (optional)
//                 PruefenSekunden=30                       how often the stations are looked at
//                 Morgenzusammenfassung=Mo-Fr 06:30   who has not passed yet, per department:
//                                                     to each department's responsible person
//                                                     (master data), the rest to Empfaenger_Morgen
//                 Nach_Schichtbeginn_Minuten=30       where shifts are set (Gueltigkeit=Schicht):
//                                                     the summary goes this long after each
//                                                     shift start, on Morgenzusammenfassung's
//                                                     days, instead of at its time
//                 Wochenbericht=Mo 07:00              the Auswertung figures as CSV, to Empfaenger_Woche
//                 Abwesenheitsart=personal@example.com  who may read the kind of an absence
//                                                     ("krank" is health data): a mail names
//                                                     it only when all its recipients are here
//                 Zustandsdatei=/var/lib/...          when they were last sent (see ReportState.h);
//                                                     default: $STATE_DIRECTORY/Meldungen.zustand,
//                                                     else beside the settings file
//
// STARTTLS is required: a server that does not offer it gets no login and no mail, so
// the password never crosses the network in the clear. Without Server no mail is sent.

#include "auswertung/settings/ReportTime.h"

#include <QMap>
#include <QString>
#include <QStringList>

struct MailSettings {
    QString server;  // URL: smtp://host:port or smtps://host:port
    QString user;
    QString password;
    QString sender;
    QStringList recipients;              // for every kind without a list of its own
    QMap<QString, QStringList> perKind;  // kind key (StationStatus::KindKey) -> recipients
    QString caFile;
    int checkSeconds = 30;
    ReportTime morning;
    int afterShiftStartMinutes = 30;  // with shifts: the summary this long after each shift start
    ReportTime weekly;
    QString stateFile;
    // The addresses that may read the kind of an absence (those who manage absences).
    QStringList absenceKindReaders;

    bool Enabled() const { return !server.isEmpty(); }
    QStringList RecipientsFor(const QString &kind) const { return perKind.contains(kind) ? perKind.value(kind) : recipients; }
    // Whether every one of the recipients may read the kind of an absence.
    bool MayReadAbsenceKinds(const QStringList &to) const;

    // A plain address (no name, brackets or line breaks) that can go into an envelope.
    static bool PlainAddress(const QString &address);

    // Reads one key of [Meldungen]; false for a key it does not know. Throws
    // std::invalid_argument with the German message for a value it cannot use.
    bool Read(const QString &key, const QString &value);
};
