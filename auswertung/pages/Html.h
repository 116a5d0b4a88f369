#pragma once
// Every text that comes from the database or from a request goes through these before it
// reaches a page.

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

// Text for element content and quoted attribute values: & < > " ' escaped.
QString HtmlEscape(const QString &text);

// JSON to embed in <script type="application/json">: "<", ">" and "&" as \u escapes, so
// no text in it can close the script element.
QString JsonForScript(const QJsonDocument &document);
