// A second station for the key-store race: reads keys of module RENNEN from the test
// database named on the command line, one per line of standard input, and answers each
// with "WERT:<value>" (or "FEHLER:<text>"). Boxes are answered with "MELDUNG:<text>".

#include "config/uFDM.h"
#include "contacts/uDB_Key.h"
#include "contacts/ufdmDB_Key.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// Box texts contain CRLF. Turning both into spaces keeps each message on one line that the test's
// ReadLine can take whole. The flush lets the waiting test see the line at once.
void print(const QString &line)
{
    QString flat = line;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fputs((flat + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Prints every box as a MELDUNG line and answers questions with false and choices with -1, so no
// dialog ever waits for input.
class PrintingPresenter : public Dialogs::Presenter {
public:
    void Show(const Dialogs::Box &box) override { print(QStringLiteral("MELDUNG:") + box.text); }
    bool Ask(const Dialogs::Box &box) override
    {
        Show(box);
        return false;
    }
    int Choose(const Dialogs::Box &box, const QStringList &) override
    {
        Show(box);
        return -1;
    }
};

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: key_store_race_helper DATABASE\n", stderr);
        return 2;
    }
    PrintingPresenter presenter;
    Dialogs::SetPresenter(&presenter);

    // The connection settings come from TestDatabase::Server; only the database name comes from
    // the command line.
    FDM = new TFDM(&app);
    fdmDB_Key = new TfdmDB_Key(&app);
    const ServerAddress server = TestDatabase::Server();
    FDM->MyCon->Server = server.host;
    FDM->MyCon->Port = server.port;
    FDM->MyCon->Username = server.user;
    FDM->MyCon->Password = server.password;
    FDM->MyCon->Database = QString::fromLocal8Bit(argv[1]);
    try {
        FDM->MyCon->Open();
    } catch (const Exception &e) {
        print(QStringLiteral("FEHLER:") + e.Message());
        return 1;
    }
    // The test waits for this line before sending keys, so it is printed only after the connection
    // opened.
    print(QStringLiteral("BEREIT"));

    QTextStream in(stdin);
    QString key;
    // The loop ends when the test closes the write channel.
    while (in.readLineInto(&key)) {
        try {
            // A new TDB_Key for each line uses the default EINSTELLUNGEN table. An exception is
            // reported as a FEHLER line and the loop goes on to the next key.
            TDB_Key store;
            print(QStringLiteral("WERT:") + store.LeseKey(QStringLiteral("RENNEN"), key));
        } catch (const Exception &e) {
            print(QStringLiteral("FEHLER:") + e.Message());
        }
    }
    // Unregistered before the presenter on the stack goes out of scope.
    Dialogs::SetPresenter(nullptr);
    return 0;
}
