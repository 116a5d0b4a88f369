#pragma once
// A password typed at the terminal: echo goes off before the prompt appears, so nothing
// typed after it shows; the prompt goes to standard error. Without a terminal the line is
// read as it comes.

#include <QString>

QString ReadPasswordFromTerminal(const QString &prompt = QStringLiteral("Passwort: "));
