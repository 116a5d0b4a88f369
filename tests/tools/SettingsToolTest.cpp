// schwellwacht-einstellungen as an installer runs it: exit codes, refusals that leave
// every file as it was, the check, and a password that never shows.

#include "config/WelcomeSettings.h"
#include "platform/IniFile.h"
#include "tests/support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The password used throughout; the tests search every output and the written file for it.
const QString kPassword = QStringLiteral("Geheim#4711");

// The settings writer in the build's bin folder.
QString tool()
{
    return QStringLiteral(SCHWELLWACHT_BINARY_DIR "/bin/schwellwacht-einstellungen");
}

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Input is written and the write channel closed before waiting, so a tool that reads its password
// from standard input sees end of file; a crash is reported as exit code -1.
ToolRun run(const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(tool(), arguments);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    return ToolRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                   QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// A missing file reads as empty, so tests that must tell the two apart check QFile::exists as
// well.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SettingsTool : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder that holds the output path and a password file of
    // one line.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        output = dir.filePath(QStringLiteral("Einstellungen.ini"));
        passwordFile = dir.filePath(QStringLiteral("pw"));
        writePasswordFile(kPassword.toUtf8() + "\n");
    }
    // Truncates, so shorter content replaces the old content whole, and an empty QByteArray leaves
    // an empty file.
    void writePasswordFile(const QByteArray &content)
    {
        QFile file(passwordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // The smallest set of options the tool accepts; extra options come after them, so for a
    // repeated option the later one wins, which is how the refusal cases override a sound value.
    QStringList sound(const QStringList &extra = {}) const
    {
        QStringList arguments = {
            QStringLiteral("--user"),     QStringLiteral("station"),      QStringLiteral("--host"),   QStringLiteral("127.0.0.1"),
            QStringLiteral("--database"), QStringLiteral("SCHWELLWACHT"), QStringLiteral("--output"), output};
        return arguments + extra;
    }
    // Hidden files count too, so a leftover temporary or backup file would show up.
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
    QString output;
    QString passwordFile;
};

}  // namespace

TEST_F(SettingsTool, HelpNamesTheOptionsAndEndsWell)
{
    const ToolRun r = run({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    // Each option an installer relies on must appear somewhere in the help text.
    for (const char *option : {"--user", "--host", "--database", "--com", "--device", "--password-file", "--password-stdin", "--check"})
        EXPECT_TRUE(r.out.contains(QLatin1String(option))) << option;
}

TEST_F(SettingsTool, WritesAFileThatOnlyItsOwnerReadsAndThatTheCheckPasses)
{
    const ToolRun r = run(sound({QStringLiteral("--password-file"), passwordFile, QStringLiteral("--com"), QStringLiteral("3")}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Geschrieben: %1\n").arg(output));
    // Masking the permissions with the group and other read and write bits must leave none of them
    // set.
    EXPECT_EQ(QFileInfo(output).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    const ToolRun check = run({QStringLiteral("--check"), output});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    // The check reads the file back by the station's rules and must confirm its checksum.
    EXPECT_EQ(check.out, QStringLiteral("OK: Die Station liest die Datei ohne Fehler, die Prüfsumme stimmt.\n"));

    // A second write replaces the file whole and leaves nothing else behind.
    const QByteArray first = contentOf(output);
    // COM 4 instead of 3 must change the content, which proves that the second write replaced the
    // file.
    ASSERT_EQ(run(sound({QStringLiteral("--password-file"), passwordFile, QStringLiteral("--com"), QStringLiteral("4")})).exitCode, 0);
    EXPECT_NE(contentOf(output), first);
    EXPECT_TRUE(contentOf(output).contains("COM=4\r\n"));
    // Exactly the output and the password file remain: the write leaves nothing else beside them.
    EXPECT_EQ(filesInDir(), QStringList({QStringLiteral("Einstellungen.ini"), QStringLiteral("pw")}));
}

// One refused call: a name for the trace, the options added, the password file's content and a
// line that standard error must hold.
struct Refusal {
    const char *name;
    QStringList arguments;  // added to the sound ones (later options win)
    QByteArray passwordFile;
    QString message;  // a line of standard error
};

TEST_F(SettingsTool, RefusesBadInputAndWritesNothing)
{
    const QByteArray pw = kPassword.toUtf8() + "\n";
    // Several cases carry a line break followed by what would read as a new key or section, such
    // as Port=1 after the database name or [DB_Server] after the device; each one must be refused.
    const std::vector<Refusal> cases = {
        {"empty password file",
         {},
         QByteArray(),
         QStringLiteral("Das Passwort ist leer; die Station braucht das Passwort des Datenbank-Benutzers.")},
        {"password file with an empty first line",
         {},
         QByteArray("\r\nzweite Zeile\n"),
         QStringLiteral("Das Passwort ist leer; die Station braucht das Passwort des Datenbank-Benutzers.")},
        {"COM in letters",
         {QStringLiteral("--com"), QStringLiteral("abc")},
         pw,
         QStringLiteral("--com muss eine Zahl von 1 bis 256 sein (die COM-Nummer des Testgeräts).")},
        {"COM 0",
         {QStringLiteral("--com"), QStringLiteral("0")},
         pw,
         QStringLiteral("--com muss eine Zahl von 1 bis 256 sein (die COM-Nummer des Testgeräts).")},
        {"line break in the database",
         {QStringLiteral("--database"), QStringLiteral("SCHWELLWACHT\nPort=1")},
         pw,
         QStringLiteral("--database enthält einen Zeilenumbruch oder ein anderes Steuerzeichen.")},
        {"line break in the protocol",
         {QStringLiteral("--protocol"), QStringLiteral("TCP\r\n[DB_Server]")},
         pw,
         QStringLiteral("--protocol enthält einen Zeilenumbruch oder ein anderes Steuerzeichen.")},
        {"line break in COM",
         {QStringLiteral("--com"), QStringLiteral("1\n")},
         pw,
         QStringLiteral("--com enthält einen Zeilenumbruch oder ein anderes Steuerzeichen.")},
        {"line break in the device",
         {QStringLiteral("--device"), QStringLiteral("/dev/ttyUSB0\n[DB_Server]\nPort=0")},
         pw,
         QStringLiteral("--device enthält einen Zeilenumbruch oder ein anderes Steuerzeichen.")},
        {"blank at the edge of the database",
         {QStringLiteral("--database"), QStringLiteral("SCHWELLWACHT ")},
         pw,
         QStringLiteral("--database würde von der Station anders gelesen (Leerzeichen am Rand, umschließende Anführungszeichen oder länger "
                        "als 2047 Zeichen).")},
        {"database ERROR",
         {QStringLiteral("--database"), QStringLiteral("ERROR")},
         pw,
         QStringLiteral("--database darf nicht \"ERROR\" lauten; die Station liest das als fehlenden Wert.")},
        {"port 0", {QStringLiteral("--port"), QStringLiteral("0")}, pw, QStringLiteral("--port muss eine Zahl von 1 bis 65535 sein.")},
        {"a language the station does not speak",
         {QStringLiteral("--sprache"), QStringLiteral("fr")},
         pw,
         QStringLiteral("--sprache „fr“: die Station spricht de, en, pl, tr.")},
        {"no language", {QStringLiteral("--sprache"), QString()}, pw, QStringLiteral("--sprache „“: die Station spricht de, en, pl, tr.")},
    };
    // A file that exists before the refused call and must come out of it byte for byte the same.
    const QByteArray existing = "[Personenerdung]\r\nCOM=7\r\n";
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case runs twice, once with no output file and once with one, so a refusal must
        // neither create the file nor change it.
        for (bool fileExists : {false, true}) {
            QFile::remove(output);
            if (fileExists) {
                QFile file(output);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(existing);
            }
            // Each case brings its own password file content; most of them reuse the one valid
            // line.
            writePasswordFile(c.passwordFile);
            // The case's options follow the sound ones, so a second --database or --com replaces
            // the sound value.
            const ToolRun r = run(sound(c.arguments + QStringList{QStringLiteral("--password-file"), passwordFile}));
            EXPECT_EQ(r.exitCode, 2);
            // Splitting on line breaks requires the message as a complete line, not as part of a
            // longer one.
            EXPECT_TRUE(r.err.split(QLatin1Char('\n')).contains(c.message)) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("Es wurde nichts geschrieben."))) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_EQ(QFile::exists(output), fileExists);
            if (fileExists) {
                EXPECT_EQ(contentOf(output), existing);
            }
            // One file is the password file; a second one is there only when the output existed
            // before.
            EXPECT_EQ(filesInDir().size(), fileExists ? 2 : 1);
        }
    }
}

TEST_F(SettingsTool, EmptyPasswordFromStandardInputIsRefused)
{
    // No input at all and a lone line break both give an empty password.
    for (const QByteArray &input : {QByteArray(), QByteArray("\n")}) {
        const ToolRun r = run(sound({QStringLiteral("--password-stdin")}), input);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Das Passwort ist leer"))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(output));
    }
}

TEST_F(SettingsTool, MissingOptionsAndAnUnwritableFolder)
{
    // Only --user is given, so host and database are missing, and one line names all three
    // required options.
    const ToolRun missing = run({QStringLiteral("--user"), QStringLiteral("station")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, QStringLiteral("--user, --host und --database sind nötig.\n"));

    // The folder fehlt does not exist, so the file cannot be created.
    const QString folder = dir.filePath(QStringLiteral("fehlt/Einstellungen.ini"));
    const ToolRun r = run({QStringLiteral("--user"), QStringLiteral("station"), QStringLiteral("--host"), QStringLiteral("h"),
                           QStringLiteral("--database"), QStringLiteral("D"), QStringLiteral("--password-file"), passwordFile,
                           QStringLiteral("--output"), folder});
    // Exit code 1, not 2: the options are valid and only the writing fails.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: ").arg(folder))) << r.err.toStdString();
}

TEST_F(SettingsTool, CheckOfBrokenFilesNamesWhatTheStationWouldShow)
{
    // A sound file is written first, and each broken variant below is made from its bytes.
    ASSERT_EQ(run(sound({QStringLiteral("--password-file"), passwordFile})).exitCode, 0);
    const QByteArray good = contentOf(output);
    const QString m1 = QStringLiteral(" Die Station meldet: \"Fehler beim einlesen der Daten aus der Datei Einstellungen.ini!\"");
    // Each variant replaces or removes one line of the good file; if a pattern such as Port=3306
    // were not in it, the content would stay good, the check would pass, and the case would fail.
    const std::vector<std::pair<QByteArray, QString>> broken = {
        {QByteArray(good).replace("Port=3306", "Port=0"), QStringLiteral("FEHLER: [DB_Server] Port: ist 0.") + m1},
        {QByteArray(good).replace("Port=3306", "Port=abc"), QStringLiteral("FEHLER: [DB_Server] Port: \"abc\" ist keine ganze Zahl.") + m1},
        {QByteArray(good).replace("DB_Name=SCHWELLWACHT\r\n", ""), QStringLiteral("FEHLER: [DB_Server] DB_Name: fehlt.") + m1},
        {QByteArray(good).replace("Protokoll=TCP\r\n", ""), QStringLiteral("FEHLER: [DB_Server] Protokoll: fehlt.") + m1},
    };
    for (const auto &[content, line] : broken) {
        SCOPED_TRACE(line.toStdString());
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        const ToolRun r = run({QStringLiteral("--check"), output});
        EXPECT_EQ(r.exitCode, 1);
        // Standard error must be exactly one error line, with what the station would report
        // appended to it.
        EXPECT_EQ(r.err, line + QLatin1Char('\n'));
        EXPECT_FALSE(r.out.contains(QStringLiteral("OK")));
    }
}

TEST_F(SettingsTool, TheWelcomePagesGreetingAndLogoAreWrittenAsTheStationReadsThem)
{
    // A small valid PNG, so the logo counts as a readable picture.
    QImage logo(300, 80, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(dir.filePath(QStringLiteral("logo.png"))));
    const QString greeting = QStringLiteral("Willkommen bei der Muster GmbH, Werk Süd");

    // The logo named relative to where the writer runs: written with its full path.
    QProcess process;
    // The working directory makes the relative name logo.png resolve inside the test's folder.
    process.setWorkingDirectory(dir.path());
    process.start(tool(), sound({QStringLiteral("--password-file"), passwordFile, QStringLiteral("--willkommen-text"), greeting,
                                 QStringLiteral("--willkommen-logo"), QStringLiteral("logo.png")}));
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Read back with the station's own settings reader; the relative logo must come out as its
    // full path.
    const WelcomeSettings read = WelcomeSettings::Read(TIniFile(output));
    EXPECT_EQ(read.Text, greeting);
    EXPECT_EQ(read.Logo, dir.filePath(QStringLiteral("logo.png")));
    EXPECT_TRUE(read.Problems.isEmpty());
    EXPECT_EQ(run({QStringLiteral("--check"), output}).exitCode, 0);

    // Without the options no section: the station greets as it always did.
    ASSERT_EQ(run(sound({QStringLiteral("--password-file"), passwordFile})).exitCode, 0);
    // Without greeting or logo options, no [Willkommen] section is written.
    EXPECT_FALSE(contentOf(output).contains("[Willkommen]"));

    // What the station would read otherwise, or a logo it cannot show, is refused.
    const struct {
        QStringList arguments;
        const char *message;
    } refused[] = {
        {{QStringLiteral("--willkommen-text"), QStringLiteral("Willkommen\n[DB_Server]")}, "--willkommen-text enthält einen Zeilenumbruch"},
        {{QStringLiteral("--willkommen-text"), QStringLiteral(" Willkommen")}, "--willkommen-text würde von der Station anders gelesen"},
        {{QStringLiteral("--willkommen-text"), QStringLiteral("\"Willkommen\"")}, "--willkommen-text würde von der Station anders gelesen"},
        {{QStringLiteral("--willkommen-logo"), dir.filePath(QStringLiteral("fehlt.png"))}, "[Willkommen] Logo: die Datei"},
        {{QStringLiteral("--willkommen-logo"), passwordFile}, "ist kein lesbares Bild"},
    };
    // Each refusal must leave the file from the previous successful write untouched: a line break
    // that would start a section, a leading blank, surrounding quotes, a missing logo, and a file
    // that is no image.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.message);
        const QByteArray before = contentOf(output);
        const ToolRun r = run(sound(c.arguments + QStringList{QStringLiteral("--password-file"), passwordFile}));
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_EQ(contentOf(output), before);
    }

    // A logo gone since: the check names it.
    ASSERT_EQ(run(sound({QStringLiteral("--password-file"), passwordFile, QStringLiteral("--willkommen-logo"),
                         dir.filePath(QStringLiteral("logo.png"))}))
                  .exitCode,
              0);
    // The logo is removed after a successful write, so only the check can notice that it is gone.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("logo.png"))));
    const ToolRun check = run({QStringLiteral("--check"), output});
    // The check reports the missing logo as an error with exit code 1.
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_TRUE(check.err.contains(QStringLiteral("FEHLER: [Willkommen] Logo: die Datei"))) << check.err.toStdString();
}

TEST_F(SettingsTool, PasswordIsNeverPrintedNorWrittenInClear)
{
    // The password comes through standard input, and none of standard output, standard error or a
    // later check's output may contain it.
    const ToolRun r = run(sound({QStringLiteral("--password-stdin")}), kPassword.toUtf8() + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(kPassword));
    EXPECT_FALSE(r.err.contains(kPassword));
    // The written bytes must not hold it in clear either.
    EXPECT_FALSE(contentOf(output).contains(kPassword.toUtf8()));
    const ToolRun check = run({QStringLiteral("--check"), output});
    EXPECT_FALSE((check.out + check.err).contains(kPassword));
}

// At a real terminal the prompt asks for the password and the typed characters are not
// echoed; the terminal is left as it was.
TEST_F(SettingsTool, PromptAtATerminalDoesNotEchoThePassword)
{
    // Receives the master side of the pseudo-terminal from forkpty.
    int master = -1;
    // The argv pointers point into the QByteArrays in arguments, which must stay alive until execv
    // runs in the child.
    const QByteArray program = QFile::encodeName(tool());
    QList<QByteArray> arguments = {program};
    // sound() names no password source, so the tool has to prompt for one.
    for (const QString &a : sound())
        arguments << a.toUtf8();
    std::vector<char *> argv;
    for (QByteArray &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // forkpty gives the child a new pseudo-terminal as its controlling terminal, so the tool sees
    // a real terminal and prompts there.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    // In the child, execv replaces the test program; if execv fails, _exit with 127 ends the child
    // without running the exit handlers it inherited from the test process.
    if (pid == 0) {
        ::execv(program.constData(), argv.data());
        ::_exit(127);
    }
    // Wait for the prompt, so the password is typed after echo is switched off.
    QByteArray screen;
    char buffer[256];
    while (!screen.contains("Passwort: ")) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        // A read of 0 or less means the tool ended or failed before it prompted, and the test
        // fails showing what it printed.
        ASSERT_GT(n, 0) << screen.constData();
        screen.append(buffer, int(n));
    }
    // Pressing Enter at a terminal sends a carriage return, not a line feed.
    const QByteArray typed = kPassword.toUtf8() + "\r";
    ASSERT_EQ(::write(master, typed.constData(), size_t(typed.size())), typed.size());
    // Everything the tool prints after the password goes into screen, which must then hold no echo
    // of it.
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;  // EIO once the program has ended
        screen.append(buffer, int(n));
    }
    int status = 0;
    // Reaps the child and collects its exit status.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen.constData();
    EXPECT_FALSE(screen.contains(kPassword.toUtf8())) << screen.constData();
    EXPECT_TRUE(screen.contains("Geschrieben: ")) << screen.constData();
    EXPECT_TRUE(QFile::exists(output));
}

// The site's language: written as [Sprache] (German needs none), read back by the check; a
// file naming a language the station does not speak fails the check with the station's words.
TEST_F(SettingsTool, TheLanguageOfTheScreens)
{
    // PL in capitals is written as pl, at the very end after every other section.
    ASSERT_EQ(run(sound({QStringLiteral("--password-file"), passwordFile, QStringLiteral("--sprache"), QStringLiteral("PL")})).exitCode, 0);
    EXPECT_TRUE(contentOf(output).endsWith("\r\n[Sprache]\r\nStation=pl\r\n")) << contentOf(output).constData();
    EXPECT_EQ(run({QStringLiteral("--check"), output}).exitCode, 0);

    // German is the station's default, so no section is written for it.
    ASSERT_EQ(run(sound({QStringLiteral("--password-file"), passwordFile, QStringLiteral("--sprache"), QStringLiteral("de")})).exitCode, 0);
    EXPECT_FALSE(contentOf(output).contains("[Sprache]"));

    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Appended by hand: a language that the tool itself would refuse.
    file.write("\r\n[Sprache]\r\nStation=fr\r\n");
    file.close();
    const ToolRun check = run({QStringLiteral("--check"), output});
    EXPECT_EQ(check.exitCode, 1);
    // One exact line that names the codes the station speaks and says it speaks German instead.
    EXPECT_EQ(
        check.err,
        QStringLiteral("FEHLER: [Sprache] Station: „fr“ ist keine Sprache der Station (de, en, pl, tr); die Station spricht Deutsch.\n"));

    const ToolRun help = run({QStringLiteral("--help")});
    // The help shows the option together with its argument placeholder.
    EXPECT_TRUE(help.out.contains(QStringLiteral("--sprache <code>"))) << help.out.toStdString();
}

// TLS to the database: a section of its own after the keys older stations read, which
// stay exactly as they were; the files must be there and hold what their key says.
TEST_F(SettingsTool, WritesTheTlsSectionAfterTheOldKeysAndChecksItsFiles)
{
    // The certificate script makes a CA and a client pair named station in the test's tls folder.
    const QString certs = dir.filePath(QStringLiteral("tls"));
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("ca"), certs}, QStringList{QStringLiteral("client"), certs, QStringLiteral("station")}}) {
        QProcess make;
        make.start(QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/scripts/tls-certs"), arguments);
        // The script's standard error explains a failing run.
        ASSERT_TRUE(make.waitForFinished(30000) && make.exitCode() == 0) << make.readAllStandardError().constData();
    }
    const QString ca = certs + QStringLiteral("/ca.pem"), cert = certs + QStringLiteral("/station.pem"),
                  key = certs + QStringLiteral("/station.key");
    ASSERT_EQ(run(sound({QStringLiteral("--password-file"), passwordFile})).exitCode, 0);
    // The file without TLS is the baseline: the TLS file must be these bytes followed by a blank
    // line and [DB_TLS] with Pflicht=J and the three paths.
    const QByteArray plain = contentOf(output);
    const ToolRun r = run(sound({QStringLiteral("--password-file"), passwordFile, QStringLiteral("--tls-ca"), ca,
                                 QStringLiteral("--tls-zertifikat"), cert, QStringLiteral("--tls-schluessel"), key}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QByteArray withTls = contentOf(output);
    // Every line an older station reads is as before; the section follows them.
    EXPECT_EQ(withTls, plain + "\r\n[DB_TLS]\r\nPflicht=J\r\nCA=" + ca.toUtf8() + "\r\nZertifikat=" + cert.toUtf8()
                           + "\r\nSchluessel=" + key.toUtf8() + "\r\n");
    const ToolRun check = run({QStringLiteral("--check"), output});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("HINWEIS: [DB_TLS]: Die Verbindung zur Datenbank wird verschlüsselt")))
        << check.out.toStdString();

    // The refusals: a missing CA file, a key given as the CA (no PEM certificate in it), a
    // certificate without its key, and a key without a CA.
    const struct {
        QStringList arguments;
        QString message;
    } refusals[] = {
        {{QStringLiteral("--tls-ca"), certs + QStringLiteral("/fehlt.pem")},
         QStringLiteral("[DB_TLS]: Die CA-Datei „%1/fehlt.pem“ fehlt.").arg(certs)},
        {{QStringLiteral("--tls-ca"), key}, QStringLiteral("Die CA-Datei „%1“ enthält kein „-----BEGIN CERTIFICATE-----“ (PEM).").arg(key)},
        {{QStringLiteral("--tls-ca"), ca, QStringLiteral("--tls-zertifikat"), cert},
         QStringLiteral("[DB_TLS]: Zertifikat und Schlüssel dieses Rechners gehören zusammen; angegeben ist nur eines davon.")},
        {{QStringLiteral("--tls-schluessel"), key}, QStringLiteral("--tls-zertifikat und --tls-schluessel gelten nur mit --tls-ca.")},
    };
    for (const auto &refusal : refusals) {
        // Here the password file comes first and the refusal's options last.
        const ToolRun refused = run(sound(QStringList{QStringLiteral("--password-file"), passwordFile} + refusal.arguments));
        EXPECT_EQ(refused.exitCode, 2) << refusal.message.toStdString();
        EXPECT_TRUE(refused.err.split(QLatin1Char('\n')).contains(refusal.message)) << refused.err.toStdString();
        // Each refusal leaves the TLS file from before exactly as it was.
        EXPECT_EQ(contentOf(output), withTls);
    }

    // By hand: a value that is neither J nor N keeps the connection encrypted and is named;
    // files without "J" are a note, the connection stays plain.
    const struct {
        // Each section is appended to the plain file, together with the exit code and a line the
        // check must print.
        QByteArray section;
        int exitCode;
        QString line;
    } edited[] = {
        {"[DB_TLS]\r\nPflicht=vielleicht\r\nCA=" + ca.toUtf8() + "\r\n", 1,
         QStringLiteral("FEHLER: [DB_TLS] Pflicht: „vielleicht“ ist weder J noch N; verbunden wird nur verschlüsselt.")},
        {"[DB_TLS]\r\nCA=tls/ca.pem\r\n", 0,
         QStringLiteral("HINWEIS: [DB_TLS] Pflicht: ohne „J“ ist die Verbindung zur Datenbank unverschlüsselt; die Dateien werden "
                        "nicht benutzt.")},
        {"[DB_TLS]\r\nPflicht=J\r\nCA=tls/ca.pem\r\n", 0,
         QStringLiteral("HINWEIS: [DB_TLS]: Die Verbindung zur Datenbank wird verschlüsselt; das Zertifikat des Servers wird gegen „%1“ "
                        "und den Hostnamen geprüft.")
             .arg(ca)},
    };
    for (const auto &e : edited) {
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Replaces the whole file with the plain lines, a blank line and the section.
        file.write(plain + "\r\n" + e.section);
        file.close();
        const ToolRun c = run({QStringLiteral("--check"), output});
        EXPECT_EQ(c.exitCode, e.exitCode) << (c.out + c.err).toStdString();
        // The third case shows the relative tls/ca.pem resolved against the settings file's
        // folder, which gives the same full path as ca.
        EXPECT_TRUE((c.out + c.err).split(QLatin1Char('\n')).contains(e.line)) << (c.out + c.err).toStdString();
    }
}
