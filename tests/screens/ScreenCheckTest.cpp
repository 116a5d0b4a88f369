// The station's windows on a real screen of one size: a plain X server, or the kiosk
// session (cage on its X11 backend, with the environment of the package's unit).
// scripts/screen-check starts either and runs this program inside; without it the tests
// are skipped. Every tap is a real pointer event and every badge real keys (xdotool on
// the X server that shows the screen), every picture a screenshot of that screen.
//
// For each screen: every visible window lies inside the screen, notices and boxes are
// centred on the main window (2 px), their close and OK controls close them when tapped
// at their centre, and what the station drew is where it should be on the screenshot.

#include "app/StationServices.h"
#include "app/StationWiring.h"
#include "config/EntranceSettings.h"
#include "config/uFDM.h"
#include "kiosk/logic/BadgeReader.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "notices/uFEPA_Hinweis.h"
#include "notices/uFKurzmeldung.h"
#include "notices/uFehlermeldung.h"
#include "platform/ComPort.h"
#include "platform/Dialogs.h"
#include "platform/PasswordHash.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/PinPad.h"
#include "platform/widgets/StationBox.h"
#include "platform/widgets/StyleManager.h"
#include "platform/widgets/TouchKeyboard.h"
#include "platform/widgets/WidgetPresenter.h"
#include "tests/e2e/StationFixture.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/RelayModule.h"
#include "verification/TesterCheckWindow.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <iostream>

RecordingPresenter &Boxes();

namespace {

const QString kBadge = QStringLiteral("P0012");

QString ShotsFolder()
{
    return qEnvironmentVariable("SCHWELLWACHT_SCREENSHOTS");
}

bool OnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The screen as the station sees it, in its own (logical) pixels.
QRect ScreenRect()
{
    return QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size());
}

double PixelRatio()
{
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

// Where a point of a widget lies on the screen, in the screen's real pixels. A full-screen
// window lies at the screen's corner; X11 says where, a Wayland client is never told.
QPoint OnScreen(const QWidget *widget, QPoint local)
{
    const QWidget *window = widget->window();
    QPoint at = widget->mapTo(window, local);
    if (!OnWayland())
        at += window->geometry().topLeft();
    return QPoint(qRound(at.x() * PixelRatio()), qRound(at.y() * PixelRatio()));
}

QRect InWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// The keys of one run as the station receives them, with the window system's time stamps:
// whether xdotool's run really came at a reader's pace. On a busy machine xdotool or the X
// server may be held up between two keys for longer than a reader ever pauses, and the
// station then rightly takes the run for a person's typing.
class KeyPace : public QObject {
public:
    KeyPace() { qApp->installEventFilter(this); }
    ~KeyPace() override { qApp->removeEventFilter(this); }

    bool Ended() const { return m_ended; }
    qint64 LongestGap() const { return m_longestGap; }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !event->spontaneous())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // A key not taken by a field goes on to its parents: the same press again.
        if (TBadgeReader::IsModifier(key->key()) || (key->timestamp() == m_lastStamp && key->key() == m_lastKey))
            return false;
        if (m_lastKey != 0)
            m_longestGap = std::max(m_longestGap, qint64(key->timestamp()) - qint64(m_lastStamp));
        m_lastStamp = key->timestamp();
        m_lastKey = key->key();
        m_ended = m_ended || TBadgeReader::EndsRun(key->key(), key->text());
        return false;
    }

private:
    quint64 m_lastStamp = 0;
    int m_lastKey = 0;
    qint64 m_longestGap = 0;
    bool m_ended = false;
};

class Screens : public StationTest {
protected:
    void SetUp() override
    {
        display = qEnvironmentVariable("SCHWELLWACHT_SCREEN_DISPLAY");
        if (display.isEmpty())
            GTEST_SKIP() << "runs on a real screen only: scripts/screen-check";
        StationTest::SetUp();
        // The look and the boxes as the station has them.
        TStyleManager::TrySetStyle(QStringLiteral("Metropolis UI Black"), false);
        Dialogs::UseWidgetBoxes();

        for (int i = 0; i < 10; ++i) {
            EmployeeSeed e;
            e.nachname = QStringLiteral("Mitarbeiter%1").arg(i, 2, 10, QLatin1Char('0'));
            e.vorname = QStringLiteral("Vera");
            e.abteilung = QStringLiteral("SMD / AOI");
            e.loginname = QStringLiteral("login%1").arg(i);
            e.foto = MakeJpeg(200, 250, i % 2 ? Qt::darkCyan : Qt::darkYellow);
            e.personalnummer = i == 3 ? kBadge : QStringLiteral("10%1").arg(i, 2, 10, QLatin1Char('0'));
            const int id = SeedEmployee(*db, e);
            if (i == 3)
                badgeHolder = id;
            if (i == 1)
                someone = id;
        }
        guest = SeedPerson(QStringLiteral("Zgast"), QStringLiteral("Gast1"));
        EntranceSettings entrance;
        entrance.Ausweisleser = true;
        UseSettingsFor(FDM, *db, folder.path(), pty->SlavePath(), entrance);

        // cage may give its output the size asked for only after the program started.
        const QSize wanted = WantedScreen();
        ASSERT_TRUE(WaitFor([&] { return wanted.isEmpty() || QGuiApplication::primaryScreen()->size() == wanted; }, 15000))
            << "the screen is " << QGuiApplication::primaryScreen()->size().width() << "x"
            << QGuiApplication::primaryScreen()->size().height();
        FMain->ShowMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FMain));
        ASSERT_TRUE(WaitFor([] { return FMain->size() == ScreenRect().size(); }, 10000)) << "the main window fills the screen";
        Settle();
        ASSERT_TRUE(WaitFor([&] { return Slot(someone) != nullptr; }, 10000)) << "the grid shows the employees";
        // Once more, for the photos of the first load and the first paint.
        Settle();
        QTest::qWait(300);
    }

    void TearDown() override
    {
        if (display.isEmpty())
            return;
        Dialogs::SetPresenter(&Boxes());
        StationTest::TearDown();
    }

    static QSize WantedScreen()
    {
        const QStringList parts = qEnvironmentVariable("SCHWELLWACHT_SCREEN_SIZE").split(QLatin1Char('x'));
        if (parts.size() != 2)
            return QSize();
        return QSize(parts.at(0).toInt(), parts.at(1).toInt());
    }

    // The photo of the employee on the grid, once it is there.
    static TPictureBox *Slot(int id)
    {
        for (int n = 1; n <= TFMain::SlotCount; ++n) {
            auto *image = FindControl<TPictureBox>(FMain, QStringLiteral("imgMitarbeiter%1").arg(n));
            if (image && image->Tag == id && image->isVisible())
                return image;
        }
        return nullptr;
    }

    void Xdotool(const QStringList &arguments) const
    {
        QProcess xdotool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        xdotool.setProcessEnvironment(env);
        xdotool.start(QStringLiteral("xdotool"), arguments);
        // The station keeps running meanwhile: the keys and taps arrive while they are sent.
        EXPECT_TRUE(WaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    }

    // Sends a run of a reader's keys with xdotool; false when it did not reach the station at
    // a reader's pace (then the caller may send it again: it proves nothing either way).
    bool SendReaderRun(const QStringList &run) const
    {
        KeyPace pace;
        Xdotool(run);
        EXPECT_TRUE(WaitFor([&] { return pace.Ended(); }, 5000)) << "the run's Enter reached the station";
        if (pace.LongestGap() <= TBadgeReader::MaxGapMs)
            return true;
        std::cout << "[ NOTE     ] " << pace.LongestGap() << " ms between two keys of xdotool's run (a busy machine): sent again\n";
        return false;
    }

    // A tap (press and release of the pointer) at a point of the screen. The pointer comes
    // from beside the point, as a finger comes from nowhere: a compositor learns which
    // window is under it from its moves, not from a click where it already was.
    void TapAt(QPoint physical) const
    {
        Xdotool({QStringLiteral("mousemove"), QString::number(physical.x() + 3), QString::number(physical.y() + 3),
                 QStringLiteral("mousemove"), QString::number(physical.x()), QString::number(physical.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
    }
    // A tap at the centre of a control. Its window may have just come up: the compositor
    // shows it a moment after the station has drawn it.
    void Tap(const QWidget *widget) const
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget->window()));
        QTest::qWait(200);
        TapAt(OnScreen(widget, widget->rect().center()));
    }

    QImage Shot(const QString &name) const
    {
        const QString folderName = ShotsFolder().isEmpty() ? QDir::tempPath() : ShotsFolder();
        const QString path = QDir(folderName).filePath(name + QStringLiteral(".png"));
        // The last change painted by the station and shown by the compositor: longer for
        // the many pixels of a 4K screen.
        const QSize physical = ScreenRect().size() * PixelRatio();
        QTest::qWait(250 * std::max<qint64>(1, qint64(physical.width()) * physical.height() / (1920 * 1080)));
        QProcess import;
        import.start(QStringLiteral("import"),
                     {QStringLiteral("-display"), display, QStringLiteral("-window"), QStringLiteral("root"), path});
        EXPECT_TRUE(WaitFor([&] { return import.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
        const QImage shot(path);
        EXPECT_FALSE(shot.isNull()) << path.toStdString();
        EXPECT_EQ(shot.size(), physical) << "the screenshot is the whole screen";
        if (ShotsFolder().isEmpty())
            QFile::remove(path);
        return shot;
    }

    // The colour the screenshot has at a point of the widget, against the one expected.
    static void ExpectColourOnScreen(const QImage &shot, const QWidget *widget, QPoint local, const QColor &expected, int tolerance,
                                     const char *what)
    {
        const QPoint at = OnScreen(widget, local);
        ASSERT_TRUE(shot.rect().contains(at)) << what << ": off the screenshot";
        const QColor seen = shot.pixelColor(at);
        const int distance = std::max(
            {std::abs(seen.red() - expected.red()), std::abs(seen.green() - expected.green()), std::abs(seen.blue() - expected.blue())});
        EXPECT_LE(distance, tolerance) << what << " at " << at.x() << "," << at.y() << ": " << seen.name().toStdString() << " instead of "
                                       << expected.name().toStdString();
    }
    // Four points just inside the corners of a panel of one colour.
    static void ExpectPanelOnScreen(const QImage &shot, const QWidget *panel, const QColor &colour, int inset, const char *what)
    {
        const QRect r = panel->rect().adjusted(inset, inset, -inset, -inset);
        for (const QPoint &corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            ExpectColourOnScreen(shot, panel, corner, colour, 40, what);
    }

    // Every window shown lies inside the screen, and so does whatever a layer shows of
    // itself over its window.
    static void ExpectEverythingInsideTheScreen()
    {
        const QRect screen = ScreenRect();
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            SCOPED_TRACE(window->objectName().toStdString());
            if (OnWayland())
                EXPECT_TRUE(screen.contains(QRect(QPoint(0, 0), window->size())));
            else
                EXPECT_TRUE(screen.contains(window->frameGeometry()));
        }
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *layer = qobject_cast<TWindowLayer *>(widget);
            if (!layer || !layer->isVisible())
                continue;
            for (QWidget *part : layer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (part->isVisible()) {
                    EXPECT_TRUE(layer->rect().contains(part->geometry()))
                        << layer->objectName().toStdString() << " " << part->objectName().toStdString();
                }
            }
        }
    }

    // The middle of what is shown lies on the middle of the main window (2 px).
    static void ExpectCentredOnTheMainWindow(QPointF centreInWindow, const char *what)
    {
        const QPointF middle = QRectF(FMain->rect()).center();
        EXPECT_LE(std::abs(centreInWindow.x() - middle.x()), 2.0) << what;
        EXPECT_LE(std::abs(centreInWindow.y() - middle.y()), 2.0) << what;
    }

    // Runs act while the box that opens next is up (its own event loop runs then).
    static void WhileABoxIsUp(std::function<void(TStationBox &)> act)
    {
        auto *poll = new QTimer();
        QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
            for (QWidget *widget : QApplication::allWidgets()) {
                auto *box = qobject_cast<TStationBox *>(widget);
                if (box && box->isVisible()) {
                    poll->stop();
                    poll->deleteLater();
                    act(*box);
                    return;
                }
            }
        });
        poll->start(20);
    }

    QString display;
    int badgeHolder = 0;
    int someone = 0;
    int guest = 0;
};

}  // namespace

TEST_F(Screens, MainScreenMeasurementAndErrorOverlay)
{
    const QImage main = Shot(QStringLiteral("01-hauptbildschirm"));
    ExpectEverythingInsideTheScreen();
    ExpectColourOnScreen(main, FMain->Button2, FMain->Button2->rect().center() + QPoint(0, FMain->Button2->height() / 3),
                         QColor(0x2b, 0x2b, 0x2b), 24, ">> at its place");

    // A tap on a photo opens the measurement.
    Tap(Slot(someone));
    ASSERT_TRUE(WaitFor([] { return FMessung->isVisible() && FMessung->MeasurementOpen(); }, 10000)) << "a tap on the photo";
    ASSERT_TRUE(WaitFor([] { return FMessung->size() == ScreenRect().size(); }, 10000)) << "the measurement fills the screen";
    // The tester's lines count once its port is open (what came before belongs to nobody).
    ASSERT_TRUE(WaitFor([] { return FMessung->TesterPort().IsOpen(); }, 10000));
    Settle();
    Send({QStringLiteral("links 1.2E6"), QStringLiteral("rechts 2.5E6")});
    // Every line arms the close timer (2 s): a screenshot of a 4K screen on a busy machine
    // takes longer. The screen stays up here until its cross is tapped.
    FMessung->Timer1->stop();
    Shot(QStringLiteral("02-messung"));
    ExpectEverythingInsideTheScreen();

    // The tester reports the button let go too early: the error overlay over the measurement.
    Send({QStringLiteral("zufrueh")});
    FMessung->Timer1->stop();
    ASSERT_TRUE(WaitFor([] { return Fehlermeldung->isVisible(); }, 5000));
    EXPECT_EQ(Fehlermeldung->Host(), FMessung);
    const QImage overlay = Shot(QStringLiteral("03-fehlermeldung"));
    ExpectEverythingInsideTheScreen();
    const double scale = Fehlermeldung->Scale();
    ExpectCentredOnTheMainWindow(QPointF(Fehlermeldung->DesignOrigin()) + QPointF(960 * scale, 540 * scale), "the overlay");
    ExpectPanelOnScreen(overlay, Fehlermeldung->JvSecretPanel1, QColor(255, 60, 60), 3, "the red panel");
    for (QLabel *line : {Fehlermeldung->lbl0, Fehlermeldung->lblText1, Fehlermeldung->lblText2})
        EXPECT_TRUE(Fehlermeldung->JvSecretPanel1->rect().contains(line->geometry())) << line->text().toStdString();
    Tap(Fehlermeldung->Image1);
    EXPECT_TRUE(WaitFor([] { return !Fehlermeldung->isVisible(); }, 5000)) << "a tap on the cross closes the overlay";

    // The measurement's own cross closes it.
    Tap(FMessung->Image4);
    EXPECT_TRUE(WaitFor([] { return !FMessung->isVisible(); }, 5000)) << "a tap on the measurement's cross";
}

TEST_F(Screens, BoxesAndNotices)
{
    // A message box of the main screen (B4), closed by a tap on OK.
    bool seen = false;
    WhileABoxIsUp([&](TStationBox &box) {
        seen = true;
        EXPECT_EQ(box.Host(), FMain);
        const QImage shot = Shot(QStringLiteral("04-meldung"));
        ExpectEverythingInsideTheScreen();
        ExpectCentredOnTheMainWindow(QRectF(InWindow(box.Panel)).center(), "the box");
        ExpectColourOnScreen(shot, box.Panel, QPoint(box.Panel->width() / 2, 0), QColor(0xff, 0xd2, 0x3f), 40, "the box's yellow edge");
        Tap(box.Buttons.last());
        EXPECT_TRUE(WaitFor([&] { return !box.isVisible(); }, 5000)) << "a tap on OK";
    });
    Dialogs::Queue(Dialogs::Kind::Warning,
                   QStringLiteral("Fehler beim laden Bildes aus der Datenbank!\r\n\r\nSollte der Fehler weiterhin auftreten, muss das "
                                  "Bild neu hochgeladen werden.\r\n\r\nEJPEG: Das Foto von Mitarbeiter 17 ist kein JPEG."));
    ASSERT_TRUE(WaitFor([&] { return seen && !Dialogs::BoxOpen(); }, 20000)) << "the box came and went";

    // The question whether to end the station (B5), answered No by a tap.
    bool answer = true;
    WhileABoxIsUp([&](TStationBox &box) {
        Shot(QStringLiteral("05-frage"));
        ExpectCentredOnTheMainWindow(QRectF(InWindow(box.Panel)).center(), "the question");
        Tap(box.Buttons.first());
    });
    QTimer::singleShot(0, [&] { answer = Dialogs::AskYesNo(QStringLiteral("Wollen Sie das Programm wirklich beenden?")); });
    ASSERT_TRUE(WaitFor([&] { return !answer; }, 20000)) << "No was tapped";

    // The list of ports to pick from, cancelled by a tap.
    int chosen = 0;
    WhileABoxIsUp([&](TStationBox &box) {
        Shot(QStringLiteral("06-auswahl"));
        ExpectEverythingInsideTheScreen();
        ExpectCentredOnTheMainWindow(QRectF(InWindow(box.Panel)).center(), "the list");
        Tap(box.Buttons.first());
    });
    QTimer::singleShot(0, [&] {
        chosen = Dialogs::Choose(QStringLiteral("Es ist kein COM-Port eingestellt. Bitte wählen Sie den Port des Testgeräts:"),
                                 {QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0 – FT232R USB UART")});
    });
    ASSERT_TRUE(WaitFor([&] { return chosen == -1; }, 20000)) << "Abbrechen was tapped";

    // The short message, in the middle of the main window (held for its picture: it goes by
    // itself after a second, a 4K screenshot on a busy machine takes longer).
    FKurzmeldung->Start(QStringLiteral("Gespeichert!"), QString());
    FKurzmeldung->Timer1->stop();
    EXPECT_EQ(FKurzmeldung->Host(), FMain);
    const QImage saved = Shot(QStringLiteral("07-kurzmeldung"));
    ExpectEverythingInsideTheScreen();
    const QRectF message = QRectF(InWindow(FKurzmeldung->JvSecretPanel1)).united(QRectF(InWindow(FKurzmeldung->JvSecretPanel2)));
    // The message's design: panel and shadow span 10..293 x 11..108 of its 309 x 119.
    ExpectCentredOnTheMainWindow(message.center() + QPointF(3.0, 0.0) * FKurzmeldung->Scale(), "the short message");
    ExpectPanelOnScreen(saved, FKurzmeldung->JvSecretPanel1, QColor(255, 255, 128), 3, "the yellow panel");
    FKurzmeldung->Timer1->start();
    EXPECT_TRUE(WaitFor([] { return !FKurzmeldung->isVisible(); }, 5000)) << "it goes by itself";

    // The notice of the protected area, closed by a tap on the sign.
    FEPA_Hinweis->ShowInFront();
    Shot(QStringLiteral("08-epa-hinweis"));
    ExpectEverythingInsideTheScreen();
    Tap(FEPA_Hinweis->Image1);
    EXPECT_TRUE(WaitFor([] { return !FEPA_Hinweis->isVisible(); }, 5000)) << "a tap on the sign";

    // A badge nobody has: the notice over the grid.
    Xdotool({QStringLiteral("mousemove"), QString::number(5), QString::number(5)});
    auto *badgeNotice = FindControl<QLabel>(FMain, QStringLiteral("lblBadge"));
    for (int attempt = 1;; ++attempt) {
        const bool atPace =
            SendReaderRun({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), QStringLiteral("X9999\n")});
        if (WaitFor([&] { return badgeNotice->isVisible(); }, atPace ? 15000 : 1000) || atPace || attempt == 3)
            break;
    }
    ASSERT_TRUE(badgeNotice->isVisible()) << "the notice after an unknown badge";
    Shot(QStringLiteral("09-ausweis-unbekannt"));
    ExpectEverythingInsideTheScreen();
    ExpectCentredOnTheMainWindow(QRectF(InWindow(badgeNotice)).center(), "the badge's notice");

    // Nobody at the station for 30 seconds: the welcome page (its picture without the
    // badge's notice, which goes by itself after 5 seconds).
    EXPECT_TRUE(WaitFor([&] { return !badgeNotice->isVisible(); }, 8000)) << "the badge's notice goes by itself";
    for (int second = 0; second < 30; ++second)
        FMain->Timer2Timer();
    ASSERT_EQ(FMain->PageControl1->currentIndex(), 1);
    Shot(QStringLiteral("12-willkommen"));
    ExpectEverythingInsideTheScreen();
}

TEST_F(Screens, BadgesAndTheGuestsKeyboard)
{
    // The reader's keys as xdotool key and as xdotool type send them: both open the
    // measurement of the badge's holder.
    const QStringList runs[] = {
        {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("10"), QStringLiteral("P"), QStringLiteral("0"),
         QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Return")},
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), kBadge + QStringLiteral("\n")},
    };
    Xdotool({QStringLiteral("mousemove"), QString::number(5), QString::number(5)});
    for (const QStringList &run : runs) {
        SCOPED_TRACE(run.join(QLatin1Char(' ')).toStdString());
        const auto opened = [&] { return FMessung->isVisible() && FMessung->Person() && FMessung->Person()->Id == badgeHolder; };
        for (int attempt = 1;; ++attempt) {
            const bool atPace = SendReaderRun(run);
            if (WaitFor(opened, atPace ? 10000 : 1000) || atPace || attempt == 3)
                break;
            Settle();
        }
        ASSERT_TRUE(opened()) << "the badge opened its holder's measurement";
        Tap(FMessung->Image4);
        ASSERT_TRUE(WaitFor([] { return !FMessung->isVisible(); }, 5000));
        Settle();
    }

    // A guest: the name entry with the keyboard, typed on by taps.
    Tap(Slot(guest));
    ASSERT_TRUE(WaitFor([] { return FMessung->isVisible() && FMessung->panTastatur->isVisible(); }, 10000));
    ASSERT_TRUE(WaitFor([] { return FMessung->size() == ScreenRect().size(); }, 10000));
    for (const QString &sign : {QStringLiteral("a"), QStringLiteral("n"), QStringLiteral("n"), QStringLiteral("a")})
        Tap(FMessung->TouchKeyboard1->Key(sign));
    EXPECT_TRUE(WaitFor([] { return FMessung->edName->text() == QLatin1String("anna"); }, 5000)) << FMessung->edName->text().toStdString();
    const QImage keyboard = Shot(QStringLiteral("10-gast-tastatur"));
    ExpectEverythingInsideTheScreen();
    EXPECT_TRUE(InWindow(FMessung->panTastatur).contains(InWindow(FMessung->TouchKeyboard1)));
    ExpectColourOnScreen(keyboard, FMessung->panTastatur, QPoint(4, 4), QColor(0x0a, 0x3d, 0x91), 24, "the keyboard's blue panel");

    // A badge now: neither run reaches the guest's name.
    for (const QStringList &run : runs) {
        SCOPED_TRACE(run.join(QLatin1Char(' ')).toStdString());
        for (int attempt = 1;; ++attempt) {
            const bool atPace = SendReaderRun(run);
            QTest::qWait(400);
            if (atPace || attempt == 3 || FMessung->edName->text() == QLatin1String("anna"))
                break;
            FMessung->edName->setText(QStringLiteral("anna"));
        }
        EXPECT_EQ(FMessung->edName->text(), QStringLiteral("anna"));
        ASSERT_TRUE(FMessung->Person());
        EXPECT_EQ(FMessung->Person()->Id, guest);
    }
    Tap(FMessung->Image4);
    EXPECT_TRUE(WaitFor([] { return !FMessung->isVisible(); }, 5000));
}

TEST_F(Screens, TheDoorOpensOnAValidPass)
{
    // The badge's holder passed ten minutes ago; the door opens on a valid pass.
    const QDateTime passed = QDateTime::currentDateTime().addSecs(-600);
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET DATUM_ESD_MESSUNG = ? WHERE MITARBEITER_ID = ?"),
             {passed.addMSecs(-passed.time().msec()), badgeHolder});
    const int port = FreeLoopbackPort();
    TestRelayModule module(port);
    ASSERT_TRUE(module.listening);
    EntranceSettings entrance;
    entrance.Ausweisleser = true;
    entrance.Gueltigkeit.Stunden = 8;
    entrance.Tuer.Host = QStringLiteral("127.0.0.1");
    entrance.Tuer.Port = port;
    entrance.Tuer.ImpulsMs = 500;
    entrance.TuerBeiGueltigkeit = true;
    UseSettingsFor(FDM, *db, folder.path(), pty->SlavePath(), entrance);
    ASSERT_TRUE(FDM->PrepareConnection());
    // The grid as the station has it after its next reload: the holder's frame green.
    FMain->Lade_MA_Abteilung(QString());
    Settle();

    Xdotool({QStringLiteral("mousemove"), QString::number(5), QString::number(5)});
    auto *notice = FindControl<QLabel>(FMain, QStringLiteral("lblBadge"));
    const auto opened = [&] { return notice->isVisible() && notice->text().contains(QStringLiteral("Tür offen")); };
    for (int attempt = 1;; ++attempt) {
        const bool atPace =
            SendReaderRun({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), kBadge + QStringLiteral("\n")});
        if (WaitFor(opened, atPace ? 10000 : 1000) || atPace || attempt == 3)
            break;
    }
    ASSERT_TRUE(opened()) << notice->text().toStdString();
    EXPECT_FALSE(FMessung->isVisible());
    Shot(QStringLiteral("13-tuer-offen"));
    ExpectEverythingInsideTheScreen();
    ExpectCentredOnTheMainWindow(QRectF(InWindow(notice)).center(), "the door's notice");
    EXPECT_TRUE(WaitFor([&] { return module.writes.size() >= 2; }, 5000)) << module.writes.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(WaitFor([&] { return !notice->isVisible(); }, 6000)) << "the door's notice goes by itself";
}

TEST_F(Screens, TheCheckOfTheTester)
{
    // Held for three seconds, the banner opens the check of the tester.
    const QPoint banner = OnScreen(FMain->Image2, FMain->Image2->rect().center());
    Xdotool({QStringLiteral("mousemove"), QString::number(banner.x()), QString::number(banner.y()), QStringLiteral("mousedown"),
             QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("3.5"), QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(WaitFor([] { return TesterCheckWindow() && TesterCheckWindow()->isVisible(); }, 10000));
    TTesterCheckWindow *check = TesterCheckWindow();
    ASSERT_TRUE(WaitFor([&] { return check->size() == ScreenRect().size(); }, 10000));
    Shot(QStringLiteral("11-pruefgeraet"));
    ExpectEverythingInsideTheScreen();
    auto *cross = FindControl<TPictureBox>(check, QStringLiteral("Image4"));
    ASSERT_NE(cross, nullptr);
    Tap(cross);
    EXPECT_TRUE(WaitFor([&] { return !check->isVisible(); }, 5000)) << "a tap on the cross closes the check";
}

TEST_F(Screens, ThePinPad)
{
    // Where the site asks for a PIN, a tap opens the pad first; its keys are tapped.
    QByteArray pin("2580");
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET PIN_HASH = '%1' WHERE MITARBEITER_ID = %2")
                 .arg(QString::fromLatin1(PasswordHash::HashAndWipe(pin)))
                 .arg(someone));
    FDM->Entrance.PIN = true;
    const auto pad = []() -> TPinPad * {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *p = qobject_cast<TPinPad *>(widget);
            if (p && p->isVisible())
                return p;
        }
        return nullptr;
    };
    Tap(Slot(someone));
    ASSERT_TRUE(WaitFor([&] { return pad() != nullptr; }, 10000));
    TPinPad *shown = pad();
    for (int digit : {1, 2, 3, 4})
        Tap(shown->btnDigit.at(digit));
    Tap(shown->btnOk);
    ASSERT_TRUE(WaitFor([&] { return !shown->lblMessage->text().isEmpty(); }, 10000));
    Tap(shown->btnDigit.at(2));
    Tap(shown->btnDigit.at(5));
    EXPECT_TRUE(WaitFor([&] { return shown->lblEntry->text().count(QChar(0x25CF)) == 2; }, 5000));
    const QImage padShot = Shot(QStringLiteral("13-pin"));
    ExpectEverythingInsideTheScreen();
    ExpectCentredOnTheMainWindow(QRectF(shown->Panel->geometry()).center(), "the PIN pad");
    ExpectColourOnScreen(padShot, shown->btnOk, QPoint(8, shown->btnOk->height() / 2), QColor(0x1d, 0x6b, 0x2a), 40, "the green OK key");
    // Keys a finger hits: at least 9 mm on a 15" screen of 1024 x 768 (about 34 px there).
    EXPECT_GE(shown->btnDigit.at(5)->height(), 34 * ScreenRect().height() / 768);
    EXPECT_FALSE(FMessung->isVisible());

    // The right PIN: the measurement; after a pass the offer to change it.
    Tap(shown->btnDigit.at(8));
    Tap(shown->btnDigit.at(0));
    Tap(shown->btnOk);
    ASSERT_TRUE(WaitFor([&] { return FMessung->isVisible() && FMessung->Person() && FMessung->Person()->Id == someone; }, 10000));
    ASSERT_TRUE(WaitFor([] { return FMessung->ApdComPort1->IsOpen(); }, 10000));
    Send({QStringLiteral("links 1.2E6"), QStringLiteral("rechts 2.5E6"), QStringLiteral("armband 8.1E6"), QStringLiteral("ok")});
    ASSERT_TRUE(WaitFor([] { return FMessung->btnPinAendern->isVisible(); }, 5000));
    Shot(QStringLiteral("14-pin-aendern"));
    ExpectEverythingInsideTheScreen();
    Tap(FMessung->btnPinAendern);
    ASSERT_TRUE(WaitFor([&] { return pad() != nullptr; }, 5000));
    Shot(QStringLiteral("15-neue-pin"));
    ExpectEverythingInsideTheScreen();
    Tap(pad()->btnCancel);
    EXPECT_TRUE(WaitFor([] { return !FMessung->isVisible(); }, 15000));
}
