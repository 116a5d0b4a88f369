#pragma once
// The settings writer's options for TLS to the database (config/DatabaseTlsSettings.h):
// --tls-ca switches it on (Pflicht=J), --tls-zertifikat and --tls-schluessel add this
// computer's certificate and key. The files must be there and hold what their name says;
// their paths are written absolute, and read back with the station's own code first.

#include "db/DatabaseTls.h"

#include <QString>
#include <QStringList>

class QCommandLineParser;

void AddTlsOptions(QCommandLineParser &parser);

// The TLS the options ask for (off without --tls-ca); refusals receives why it cannot be
// written.
DatabaseTls TlsFromOptions(const QCommandLineParser &parser, QStringList &refusals);

// The section [DB_TLS] with a blank line before it; empty while TLS is off.
QString TlsSection(const DatabaseTls &tls);

// What is wrong with the section of the file at path (problems), and what is worth
// knowing (notes).
void CheckTlsKeys(const QString &path, QStringList &problems, QStringList &notes);
