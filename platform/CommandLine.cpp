/*
 * Gives QCommandLineParser German texts through a translator that answers only for its context,
 * and parses the arguments so that errors end the tool with exit code 2.
 */
#include "platform/CommandLine.h"

#include <QHash>
#include <QTextStream>
#include <QTranslator>

#include <cstdlib>

namespace {

// QCommandLineParser's texts, which Qt writes in English and translates through the
// application's translators.
class GermanParserTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    // Reports itself as non-empty although it loads no file, since its texts live in code.
    bool isEmpty() const override { return false; }

    // An empty result lets Qt fall back to other translators or to the English source, so an
    // unlisted or changed Qt text shows in English.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        static const QHash<QByteArray, QString> texts = {
            {"Displays help on commandline options.", QStringLiteral("Zeigt diese Hilfe.")},
            {"Displays help including Qt specific options.", QStringLiteral("Zeigt die Hilfe mit den Optionen von Qt.")},
            {"Displays version information.", QStringLiteral("Zeigt die Version.")},
            {"Unknown option '%1'.", QStringLiteral("Unbekannte Option „%1“.")},
            {"Unknown options: %1.", QStringLiteral("Unbekannte Optionen: %1.")},
            {"Missing value after '%1'.", QStringLiteral("Nach „%1“ fehlt ein Wert.")},
            {"Unexpected value after '%1'.", QStringLiteral("Unerwarteter Wert nach „%1“.")},
            {"Usage: %1", QStringLiteral("Aufruf: %1")},
            {"[options]", QStringLiteral("[Optionen]")},
            {"Options:", QStringLiteral("Optionen:")},
            {"Arguments:", QStringLiteral("Argumente:")},
        };
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return {};
        return texts.value(QByteArray(sourceText));
    }
};

}  // namespace

namespace CommandLine {

void UseGermanTexts(QCoreApplication &app)
{
    // The translator is parented to app, so it lives as long as the application.
    QCoreApplication::installTranslator(new GermanParserTexts(&app));
}

void Parse(QCommandLineParser &parser, const QCoreApplication &app)
{
    // Parsing first lets a wrong call end with Usage (2) and this message, before process() can
    // apply its own error handling.
    if (!parser.parse(app.arguments())) {
        QTextStream(stderr) << parser.errorText() << "\n(--help nennt die Optionen)\n";
        std::exit(Usage);
    }
    parser.process(app);  // --help: shown, and the program ends with 0
}

}  // namespace CommandLine
