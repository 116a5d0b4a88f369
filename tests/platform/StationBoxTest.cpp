/*
 * Checks TStationBox, the message box drawn over the station window, both as Dialogs shows it and
 * when built directly. RealBoxes switches Dialogs to the widget boxes for one test and restores
 * the recorder from Boxes when it is destroyed. WhenABoxIsUp starts a 10 ms poll before the
 * Dialogs call that waits for an answer. The check and tap then run during that wait, once a
 * visible box exists. LayerHost gives a station window of a chosen screen size. In the last test
 * there is none, and the box becomes a window of its own.
 */
#include "platform/Dialogs.h"
#include "platform/widgets/StationBox.h"
#include "platform/widgets/WidgetPresenter.h"
#include "tests/support/LayerHost.h"
#include "tests/support/RecordingPresenter.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

// The recording presenter that RealBoxes gives back to Dialogs when it is destroyed.
RecordingPresenter &Boxes();

namespace {

// Sizes from 1024×768 to 3840×2160, mixing 4:3, 16:10, 5:4 and 16:9.
const QSize kScreens[] = {{1024, 768}, {1280, 800}, {1280, 1024}, {1366, 768}, {1920, 1080}, {3840, 2160}};

QString Name(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The boxes the station really shows, for one test; the recorder again afterwards.
struct RealBoxes {
    RealBoxes() { Dialogs::UseWidgetBoxes(); }
    ~RealBoxes() { Dialogs::SetPresenter(&Boxes()); }
};

// Runs what a person does while the box that opens next waits: once it is up.
void WhenABoxIsUp(std::function<void(TStationBox &)> act)
{
    // The timer has no parent and polls every 10 ms until it finds a visible box, then removes
    // itself with deleteLater. act is captured by copy because this function's parameter is
    // destroyed when it returns, long before the timer fires.
    auto *poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *box = qobject_cast<TStationBox *>(widget);
            if (box && box->isVisible()) {
                poll->deleteLater();
                act(*box);
                return;
            }
        }
    });
    poll->start(10);
}

// The widget's rectangle in its top-level window's coordinates, so a panel or button nested at any
// depth compares directly with the window's rect.
QRect InWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

}  // namespace

TEST(StationBox, SitsInTheMiddleOfEveryScreenAndItsOkButtonClosesIt)
{
    const RealBoxes real;
    for (const QSize &size : kScreens) {
        SCOPED_TRACE(Name(size).toStdString());
        LayerHost host(size);
        bool checked = false;
        WhenABoxIsUp([&](TStationBox &box) {
            EXPECT_EQ(box.Host(), &host.window);
            EXPECT_EQ(box.geometry(), host.window.rect());
            const QRect panel = InWindow(box.Panel);
            EXPECT_TRUE(host.window.rect().contains(panel));
            EXPECT_LE(std::abs(panel.center().x() - host.window.rect().center().x()), 1);
            EXPECT_LE(std::abs(panel.center().y() - host.window.rect().center().y()), 1);
            // Sized with the screen: the same part of its width everywhere.
            const double scale = std::min(size.width() / 1920.0, size.height() / 1080.0);
            EXPECT_LE(std::abs(panel.width() - 1100 * scale), 1.0);
            ASSERT_EQ(box.Buttons.size(), 1);
            EXPECT_EQ(box.Buttons.first()->text(), QStringLiteral("OK"));
            EXPECT_TRUE(panel.contains(InWindow(box.Buttons.first())));
            EXPECT_TRUE(box.Panel->rect().contains(box.Text->geometry()));
            checked = true;
            QTest::mouseClick(box.Buttons.first(), Qt::LeftButton, {}, box.Buttons.first()->rect().center());
        });
        Dialogs::ShowMessage(QStringLiteral("Fehler beim verbinden mit der Datenbank!\r\n\r\nEDatabaseError: Der Server antwortet nicht."));
        EXPECT_TRUE(checked);
        // Once ShowMessage has returned, no box may remain as a child of the window.
        EXPECT_EQ(host.window.findChild<TStationBox *>(), nullptr) << "the box is gone with its call";
    }
}

TEST(StationBox, YesAndNoAnswerTheQuestion)
{
    const RealBoxes real;
    LayerHost host(QSize(1280, 800));
    const struct {
        const char *tapped;
        bool answer;
    } cases[] = {{"Yes", true}, {"No", false}};
    for (const auto &c : cases) {
        // Only the button whose label matches the case is tapped; the box must have exactly Yes
        // and No.
        WhenABoxIsUp([&](TStationBox &box) {
            ASSERT_EQ(box.Buttons.size(), 2);
            for (QPushButton *button : box.Buttons) {
                if (button->text() == QLatin1String(c.tapped))
                    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            }
        });
        EXPECT_EQ(Dialogs::AskYesNo(QStringLiteral("Wollen Sie das Programm wirklich beenden?")), c.answer) << c.tapped;
    }
}

// A button lies beneath the box and a field holds the focus. A tap at the button's centre must
// reach the box, not the button. After Done(0) closes the box, the field must still have the
// focus.
TEST(StationBox, TapsBesideTheBoxReachNothingBelowAndTheFieldKeepsTheKeyboard)
{
    const RealBoxes real;
    LayerHost host(QSize(1024, 768));
    QPushButton below(QStringLiteral(">>"), &host.window);
    below.setGeometry(960, 700, 60, 60);
    below.show();
    QLineEdit field(&host.window);
    field.setGeometry(10, 10, 300, 40);
    field.show();
    host.window.activateWindow();
    field.setFocus();
    int clicks = 0;
    QObject::connect(&below, &QPushButton::clicked, [&] { ++clicks; });
    WhenABoxIsUp([&](TStationBox &box) {
        EXPECT_NE(host.window.childAt(below.geometry().center()), &below);
        QTest::mouseClick(&box, Qt::LeftButton, {}, below.geometry().center());
        box.Done(0);
    });
    Dialogs::ShowMessage(QStringLiteral("Das Foto konnte nicht geladen werden."));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(host.window.focusWidget(), &field);
}

// No RealBoxes here: the box is built directly, and ShowInFront returns in time for the
// measurements. Forty lines must shrink to fit within 92% of 768, about 707 px, with at most two
// lines beyond the visible text height.
TEST(StationBox, ALongTextStaysOnTheScreenWithSmallerLetters)
{
    LayerHost host(QSize(1024, 768));
    QString text;
    for (int i = 1; i <= 40; ++i)
        text += QStringLiteral("Zeile %1 eines langen Fehlerberichts des Datenbankservers.\r\n").arg(i);
    TStationBox box(QStringLiteral("Teststation Personenerdung"), text, {QStringLiteral("OK")});
    box.ShowInFront();
    const QRect panel = InWindow(box.Panel);
    EXPECT_TRUE(host.window.rect().contains(panel));
    EXPECT_LE(panel.height(), qRound(768 * 0.92) + 1);
    EXPECT_LE(box.Text->heightForWidth(box.Text->width()), box.Text->height() + 2 * box.Text->fontMetrics().height())
        << "at the smallest letters the text may run to the last line or two";
    EXPECT_TRUE(box.Panel->rect().contains(box.Buttons.first()->geometry()));
    box.hide();
}

// With a list, the last button stays disabled until a row is picked. Picking row 1 and tapping it
// makes Choose return 1; tapping the first button of the second box makes Choose return −1.
TEST(StationBox, AListToPickFromNeedsAPickBeforeConnecting)
{
    const RealBoxes real;
    LayerHost host(QSize(1366, 768));
    WhenABoxIsUp([](TStationBox &box) {
        ASSERT_NE(box.List, nullptr);
        EXPECT_EQ(box.List->count(), 3);
        EXPECT_FALSE(box.Buttons.last()->isEnabled());
        EXPECT_TRUE(box.Panel->rect().contains(box.List->geometry()));
        box.List->setCurrentRow(1);
        EXPECT_TRUE(box.Buttons.last()->isEnabled());
        QTest::mouseClick(box.Buttons.last(), Qt::LeftButton, {}, box.Buttons.last()->rect().center());
    });
    EXPECT_EQ(Dialogs::Choose(QStringLiteral("Bitte wählen Sie den Port des Testgeräts:"),
                              {QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0 – FT232R"), QStringLiteral("ttyACM0")}),
              1);
    WhenABoxIsUp(
        [](TStationBox &box) { QTest::mouseClick(box.Buttons.first(), Qt::LeftButton, {}, box.Buttons.first()->rect().center()); });
    EXPECT_EQ(Dialogs::Choose(QStringLiteral("Bitte wählen Sie den Port des Testgeräts:"), {QStringLiteral("ttyS0")}), -1);
}

// Without a LayerHost the box is its own window, fills the primary screen and centres its panel
// within 2 px, measured as a Manhattan distance.
TEST(StationBox, WithoutAStationWindowTheBoxCoversTheScreenAsAWindowOfItsOwn)
{
    TStationBox box(QStringLiteral("Teststation Personenerdung"), QStringLiteral("Der Stil konnte nicht geladen werden."),
                    {QStringLiteral("OK")});
    box.ShowInFront();
    EXPECT_TRUE(box.isWindow());
    EXPECT_EQ(box.geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_LE((InWindow(box.Panel).center() - box.rect().center()).manhattanLength(), 2);
    box.hide();
}
