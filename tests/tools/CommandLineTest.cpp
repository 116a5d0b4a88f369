// Every tool answers a wrong call the same way: in German, with exit code 2 and a pointer to
// --help; --help itself in German with 0.

#include "tests/support/QtPrinting.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The exit code and both output streams of one tool run, decoded as UTF-8 so that the German
// quotation marks compare as text.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun run(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the Qt tools start where no display is available.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SCHWELLWACHT_BINARY_DIR "/bin/") + tool, arguments);
    // EXPECT rather than ASSERT, so a tool that hangs still yields a result and the checks in the
    // caller report on it.
    EXPECT_TRUE(process.waitForFinished(30000)) << tool.toStdString();
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// The six command-line tools; the first two tests run each of them in turn.
const QStringList kTools = {QStringLiteral("schwellwacht-einstellungen"), QStringLiteral("schwellwacht-datenbank"),
                            QStringLiteral("schwellwacht-journal"),       QStringLiteral("schwellwacht-auswertung"),
                            QStringLiteral("schwellwacht-demodaten"),     QStringLiteral("schwellwacht-testgeraet")};

}  // namespace

TEST(CommandLine, AnUnknownOptionIsRefusedInGermanWithTwo)
{
    for (const QString &tool : kTools) {
        // Labels every failure with the tool that caused it.
        SCOPED_TRACE(tool.toStdString());
        const ToolRun r = run(tool, {QStringLiteral("--bogus")});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Unbekannte Option „bogus“."))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("--help nennt die Optionen"))) << r.err.toStdString();
        // A refused call writes only to standard error.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

TEST(CommandLine, HelpIsGermanAndEndsWithZero)
{
    for (const QString &tool : kTools) {
        SCOPED_TRACE(tool.toStdString());
        const ToolRun r = run(tool, {QStringLiteral("--help")});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Aufruf: "))) << r.out.toStdString();
        // section takes the first line, which must name the tool itself followed by [Optionen].
        EXPECT_TRUE(r.out.section(QLatin1Char('\n'), 0, 0).contains(tool + QStringLiteral(" [Optionen]"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("\nOptionen:\n"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Zeigt diese Hilfe."))) << r.out.toStdString();
    }
}

TEST(CommandLine, AWrongCommandIsRefusedWithTheCallsThatExist)
{
    struct Case {
        QString tool;
        QStringList arguments;
        QString says;
    };
    // Two unknown commands, which must answer with the calls that exist, and an option whose value
    // is missing.
    const Case cases[] = {
        {QStringLiteral("schwellwacht-datenbank"), {QStringLiteral("frobnicate")}, QStringLiteral("Aufruf: schwellwacht-datenbank")},
        {QStringLiteral("schwellwacht-journal"), {QStringLiteral("frobnicate")}, QStringLiteral("Aufruf: schwellwacht-journal")},
        {QStringLiteral("schwellwacht-datenbank"), {QStringLiteral("--port")}, QStringLiteral("Nach „--port“ fehlt ein Wert.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.tool + QLatin1Char(' ') + c.arguments.join(QLatin1Char(' '))).toStdString());
        const ToolRun r = run(c.tool, c.arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
}

TEST(CommandLine, TheJournalToolSaysWhenThereIsNoJournalInsteadOfAllClear)
{
    QTemporaryDir dir;
    const ToolRun r = run(QStringLiteral("schwellwacht-journal"),
                          {QStringLiteral("--journal"), dir.filePath(QStringLiteral("fehlt.txt")), QStringLiteral("liste")});
    // A missing journal gives exit code 1, not the 2 of a wrong call, because the call itself was
    // valid.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("liegt kein Journal"))) << r.err.toStdString();
    // The tool must not report an empty list of set-aside measurements as if it had read a
    // journal.
    EXPECT_FALSE(r.out.contains(QStringLiteral("Keine ausgesonderten Messungen"))) << r.out.toStdString();
}
