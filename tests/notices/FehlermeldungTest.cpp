/*
 * Exercises the error overlay TFehlermeldung, which Start places over the window in front: a
 * LayerHost window, or the window picked by a callback given to TWindowLayer::SetFrontWindow. Each
 * test creates the overlay, calls Start with two message lines and an error code, then checks the
 * texts, the layout scaled from a 1920 x 1080 design, the colours under a dark style sheet, which
 * clicks close it and which reach the controls beneath. A tap on the cross hides the overlay
 * without destroying it, and a later Start shows it again over whichever window is in front by
 * then.
 */
#include "notices/NoticeParts.h"
#include "notices/uFehlermeldung.h"
#include "tests/support/LayerHost.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Shared message lines; lblText1 and lblText2 are expected to show them unchanged.
const QString kText1 = QStringLiteral("Die Verbindung zum Testgerät konnte nicht hergestellt werden.");
const QString kText2 = QStringLiteral("Ev. stimmt die COM-Port Einstellung \"COM 6\" in der INI-Datei nicht.");

// The rectangle of a widget in its window's pixels.
QRect InWindow(const QWidget *widget)
{
    // Panels and labels report geometry relative to their parent, so the widget's origin is mapped
    // up to the top-level window before it is compared with the window's rect.
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

}  // namespace

TEST(Fehlermeldung, IsHiddenUntilStarted)
{
    // No host is attached at construction; Host() only names a window once Start has run, as the
    // next test shows.
    TFehlermeldung overlay;
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(overlay.Opacity(), 240);
    EXPECT_EQ(overlay.Host(), nullptr);
}

TEST(Fehlermeldung, StartWithAnEmptyCodeShowsBothLinesAndTheCaptionAlone)
{
    LayerHost host;
    TFehlermeldung overlay;
    overlay.Start(kText1, kText2, QString());
    // Start attaches the overlay to the LayerHost window, which is the front window here.
    ASSERT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.Host(), &host.window);

    EXPECT_EQ(overlay.lbl0->text(), QStringLiteral("Es ist ein Fehler aufgetreten!"));
    EXPECT_EQ(overlay.lblText1->text(), kText1);
    EXPECT_EQ(overlay.lblText2->text(), kText2);
    EXPECT_EQ(overlay.Label1->text(), QStringLiteral("Fehlercode:"));
    EXPECT_TRUE(overlay.lblErrorcode->text().isEmpty());
    // Each line must be shown and must lie inside JvSecretPanel1's own coordinates, the parent
    // that the next test confirms for every label.
    for (QLabel *line : {overlay.lbl0, overlay.lblText1, overlay.lblText2, overlay.Label1}) {
        SCOPED_TRACE(line->objectName().toStdString());
        EXPECT_TRUE(line->isVisible());
        // The whole line stands on the red panel, nothing is cut off at its right edge.
        EXPECT_TRUE(overlay.JvSecretPanel1->rect().contains(line->geometry()));
    }
}

TEST(Fehlermeldung, ElementsStandWhereTheDesignPutsThemOnAScreenOfTheDesignsSize)
{
    // On a 1920 x 1080 window the scale is 1 and the design frame starts at 0, 0, so the expected
    // geometries are the design's own values with no rounding.
    LayerHost host(QSize(1920, 1080));
    TFehlermeldung overlay;
    overlay.Start(kText1, kText2, QString());
    struct Expected {
        QWidget *widget;
        QRect geometry;
    };
    // Image1 spans x 537..600 in its parent's pixels while JvSecretPanel1 is 585 wide, so the
    // cross reaches past the panel's right edge, as the design has it.
    const Expected table[] = {
        {overlay.JvSecretPanel2, QRect(731, 456, 590, 249)},
        {overlay.JvSecretPanel1, QRect(720, 448, 585, 241)},
        {overlay.Image1, QRect(537, 16, 64, 44)},
    };
    for (const Expected &row : table) {
        SCOPED_TRACE(row.widget->objectName().toStdString());
        EXPECT_EQ(row.widget->geometry(), row.geometry);
    }
    // Positions are relative to JvSecretPanel1. Pixel sizes are compared rather than point sizes,
    // so the result does not depend on the screen's DPI.
    const struct {
        QLabel *label;
        QPoint place;
        int pixelSize;
        bool bold;
    } labels[] = {
        {overlay.lbl0, {11, 37}, 19, true},    {overlay.lblText1, {11, 65}, 13, true},        {overlay.lblText2, {11, 85}, 13, true},
        {overlay.Label1, {13, 139}, 19, true}, {overlay.lblErrorcode, {148, 139}, 19, false},
    };
    for (const auto &row : labels) {
        SCOPED_TRACE(row.label->objectName().toStdString());
        EXPECT_EQ(row.label->parentWidget(), overlay.JvSecretPanel1);
        EXPECT_EQ(row.label->pos(), row.place);
        EXPECT_EQ(row.label->font().pixelSize(), row.pixelSize);
        EXPECT_EQ(row.label->font().bold(), row.bold);
        EXPECT_EQ(row.label->font().families().value(0), QStringLiteral("Verdana"));
    }
}

TEST(Fehlermeldung, ScalesToEveryScreenKeepingTheDesignsAspectInTheMiddle)
{
    // Screens wider than 16:9 (1366 x 768), narrower ones (1024 x 768, 1280 x 1024, 1920 x 1200),
    // the design's own size and 3840 x 2160, so bars appear on both axes and both down- and
    // upscaling are covered.
    const QSize screens[] = {{1024, 768}, {1280, 800}, {1280, 1024}, {1366, 768}, {1920, 1080}, {1920, 1200}, {3840, 2160}};
    for (const QSize &size : screens) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        // A fresh host and overlay for each size, so no layout can carry over from the previous
        // size.
        LayerHost host(size);
        TFehlermeldung overlay;
        overlay.Start(kText1, kText2, QString());
        ASSERT_EQ(overlay.geometry(), host.window.rect()) << "over the whole window";

        // The design is fitted by the smaller of the two ratios: at 1024 x 768 that is 0.533, from
        // the width, giving a 1024 x 576 frame; at 1366 x 768 it is 0.711, from the height.
        const double scale = std::min(size.width() / 1920.0, size.height() / 1080.0);
        // The design frame in the middle: equal bars left and right, or above and below.
        const QPoint origin = overlay.DesignOrigin();
        // One pixel of tolerance for rounding: at 1366 x 768 the frame is qRound(1920 * 0.711) =
        // 1365 wide, so the single spare pixel cannot be split evenly between the two bars.
        EXPECT_LE(std::abs(2 * origin.x() + qRound(1920 * scale) - size.width()), 1);
        EXPECT_LE(std::abs(2 * origin.y() + qRound(1080 * scale) - size.height()), 1);
        const QRect panel = overlay.JvSecretPanel1->geometry();
        // At 1024 x 768 this expects the panel at x = 0 + 384 and y = 96 + qRound(238.9) = 335,
        // and 312 wide.
        EXPECT_LE(std::abs(panel.left() - (origin.x() + qRound(720 * scale))), 1);
        EXPECT_LE(std::abs(panel.top() - (origin.y() + qRound(448 * scale))), 1);
        EXPECT_LE(std::abs(panel.width() - qRound(585 * scale)), 1);

        // Everything of it on the screen: panel, shadow, the cross; every line on its panel.
        const QRect screen = host.window.rect();
        // The shadow panel reaches further right and down than the message panel, so it is checked
        // separately; InWindow is needed because both panels are nested.
        EXPECT_TRUE(screen.contains(InWindow(overlay.JvSecretPanel2)));
        EXPECT_TRUE(screen.contains(InWindow(overlay.Image1)));
        // The design lets the cross reach over the panel's right edge; its centre lies on it.
        EXPECT_TRUE(overlay.JvSecretPanel1->rect().contains(overlay.Image1->geometry().center()));
        for (QLabel *line : {overlay.lbl0, overlay.lblText1, overlay.lblText2, overlay.Label1}) {
            SCOPED_TRACE(line->objectName().toStdString());
            EXPECT_TRUE(overlay.JvSecretPanel1->rect().contains(line->geometry()));
            EXPECT_LT(line->geometry().right(), overlay.Image1->geometry().right());
        }
        // The cross still takes a tap at its centre.
        QTest::mouseClick(overlay.Image1, Qt::LeftButton, {}, overlay.Image1->rect().center());
        EXPECT_FALSE(overlay.isVisible());
    }
}

TEST(Fehlermeldung, ALongTextGetsSmallerLettersInsteadOfBeingCut)
{
    LayerHost host(QSize(1024, 768));
    TFehlermeldung overlay;
    // The appended text lengthens the second line so that it cannot keep lblText1's letter size on
    // a 1024 x 768 window.
    const QString longer = kText2 + QStringLiteral(" (/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0)");
    overlay.Start(kText1, longer, QString());
    EXPECT_EQ(overlay.lblText2->text(), longer);
    // right() <= panel width - x leaves the label at least as much margin on the right as it has
    // on the left, while the text above is kept whole.
    EXPECT_LE(overlay.lblText2->geometry().right(), overlay.JvSecretPanel1->width() - overlay.lblText2->x());
    EXPECT_LT(overlay.lblText2->font().pixelSize(), overlay.lblText1->font().pixelSize());
}

TEST(Fehlermeldung, PanelsKeepTheirColoursUnderTheStationsDarkLook)
{
    // The station's sheet paints every widget black; the overlay must stay red on grey.
    const QString previous = qApp->styleSheet();
    // An application-wide dark sheet; the previous sheet is saved and set again once the pictures
    // have been grabbed.
    qApp->setStyleSheet(QStringLiteral("QWidget { background-color: #000000; color: #ffffff; }"));
    LayerHost host;
    TFehlermeldung overlay;
    overlay.Start(kText1, kText2, QString());
    // At 255 the grabbed pixels can be compared with exact RGB values.
    Notices::SetPanelOpacity(overlay.JvSecretPanel1, 255);
    Notices::SetPanelOpacity(overlay.JvSecretPanel2, 255);
    const QImage panel = overlay.JvSecretPanel1->grab().toImage();
    const QImage shadow = overlay.JvSecretPanel2->grab().toImage();
    const QImage text = overlay.lblText1->grab().toImage();
    qApp->setStyleSheet(previous);

    // (300, 220) lies inside the panel; the shadow is sampled 3 pixels in from its bottom-right
    // corner, where the panel does not reach.
    EXPECT_EQ(panel.pixelColor(300, 220), QColor(255, 60, 60));
    EXPECT_EQ(shadow.pixelColor(shadow.width() - 3, shadow.height() - 3), QColor(36, 36, 36));
    // The label's own background is the panel's red, its letters are dark.
    EXPECT_EQ(text.pixelColor(0, 0), QColor(255, 60, 60));
    // Any pixel with lightness below 60 counts, and both loops stop at the first one found.
    bool darkLetters = false;
    for (int x = 0; x < text.width() && !darkLetters; ++x)
        for (int y = 0; y < text.height() && !darkLetters; ++y)
            darkLetters = text.pixelColor(x, y).lightness() < 60;
    EXPECT_TRUE(darkLetters);
}

TEST(Fehlermeldung, RaisingTwiceShowsTheSecondPairAndOneClickOnTheCrossHidesIt)
{
    LayerHost host;
    TFehlermeldung overlay;
    overlay.Start(QStringLiteral("Die Taste wurde zuwenig lange gedrückt!"),
                  QStringLiteral("Bitte halten Sie die Taste für mindestens 2 Sekunden gedrückt!"), QString());
    // A second Start while the first message is still up replaces both lines.
    overlay.Start(kText1, kText2, QString());
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.lblText1->text(), kText1);
    EXPECT_EQ(overlay.lblText2->text(), kText2);

    // One click on the cross is enough; the first Start leaves no message behind that would need a
    // click of its own.
    QTest::mouseClick(overlay.Image1, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(overlay.isVisible());

    // Hidden, not destroyed: it comes back with the next message.
    overlay.Start(kText1, kText2, QStringLiteral("4711"));
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.lblErrorcode->text(), QStringLiteral("4711"));
}

TEST(Fehlermeldung, DoubleClickOnTheCrossHidesIt)
{
    LayerHost host;
    TFehlermeldung overlay;
    overlay.Start(kText1, kText2, QString());
    // The overlay must be hidden once the whole double-click sequence has been sent, not only
    // after its first press.
    QTest::mouseDClick(overlay.Image1, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(overlay.isVisible());
}

TEST(Fehlermeldung, ClickOnThePanelBesideTheCrossKeepsItUp)
{
    LayerHost host;
    TFehlermeldung overlay;
    overlay.Start(kText1, kText2, QString());
    // Clicks on the panel and on a label both miss the cross, so neither of them closes the
    // message.
    QTest::mouseClick(overlay.JvSecretPanel1, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseClick(overlay.lblText1, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(overlay.isVisible());
}

TEST(Fehlermeldung, TapOnTheTransparentPartReachesTheControlsBelow)
{
    LayerHost host(QSize(1024, 768));
    // The department bar's last button and ">>" lie at the bottom right of the main window.
    QPushButton below(QStringLiteral(">>"), &host.window);
    // x 964..1013, y 698..757: the bottom-right corner of a 1024 x 768 window, away from the
    // centred panel.
    below.setGeometry(1024 - 60, 768 - 70, 50, 60);
    below.show();
    int clicks = 0;
    // Counting clicked signals shows that the button still takes input while the overlay is up.
    QObject::connect(&below, &QPushButton::clicked, [&] { ++clicks; });

    TFehlermeldung overlay;
    overlay.Start(kText1, kText2, QString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));

    // Only the message panel and its shadow belong to the overlay.
    EXPECT_EQ(host.window.childAt(below.geometry().center()), &below);
    QWidget *onPanel = host.window.childAt(InWindow(overlay.JvSecretPanel1).center());
    ASSERT_NE(onPanel, nullptr);
    EXPECT_TRUE(onPanel == &overlay || overlay.isAncestorOf(onPanel));
    const QPoint shadowOnly = InWindow(overlay.JvSecretPanel2).bottomRight() - QPoint(2, 2);
    // The overlay covers the whole window from 0, 0, so window coordinates are also its own. The
    // point 2 pixels in from the shadow's bottom-right corner lies on the shadow alone.
    EXPECT_TRUE(overlay.mask().contains(shadowOnly));

    QTest::mouseClick(&host.window, Qt::LeftButton, {}, below.geometry().center());
    // The widgetAt check runs only on a real display; the direct click below is checked on every
    // platform.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        // Under an X server a real press travels from the window to the control under it.
        EXPECT_EQ(QApplication::widgetAt(host.window.mapToGlobal(below.geometry().center())), &below);
    }
    QTest::mouseClick(&below, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(overlay.isVisible());
}

TEST(Fehlermeldung, FollowsTheWindowInFrontAndStaysUpWhenThatWindowGoes)
{
    // Two top-level windows of the same size. The callback returns the measurement window while it
    // exists and is visible, and the main window otherwise, which also covers the time after
    // reset().
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 1280, 800);
    mainWindow.show();
    auto measurement = std::make_unique<QWidget>();
    measurement->setGeometry(0, 0, 1280, 800);
    TWindowLayer::SetFrontWindow([&]() -> QWidget * { return measurement && measurement->isVisible() ? measurement.get() : &mainWindow; });

    TFehlermeldung overlay;
    overlay.Start(kText1, kText2, QString());
    EXPECT_EQ(overlay.Host(), &mainWindow);

    // The measurement screen comes up: the overlay goes in front of it.
    measurement->show();
    // ShowInFront asks the callback again and moves the overlay onto the current front window.
    overlay.ShowInFront();
    EXPECT_EQ(overlay.Host(), measurement.get());
    EXPECT_TRUE(overlay.isVisible());

    // It closes: the overlay stays up, now over the main window, until its cross is tapped.
    measurement->hide();
    // No call follows hide(), so the overlay moves back to the main window by itself when its host
    // closes.
    EXPECT_EQ(overlay.Host(), &mainWindow);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.geometry(), mainWindow.rect());

    // Tapped away over one window, then that window is destroyed: the overlay lives on.
    measurement->show();
    overlay.ShowInFront();
    QTest::mouseClick(overlay.Image1, Qt::LeftButton, {}, overlay.Image1->rect().center());
    EXPECT_FALSE(overlay.isVisible());
    // The window is destroyed only after the overlay has been hidden; the next Start must then
    // find the main window.
    measurement.reset();
    overlay.Start(kText1, kText2, QString());
    EXPECT_EQ(overlay.Host(), &mainWindow);
    // The callback captures this test's locals, so it is cleared before they go out of scope.
    TWindowLayer::SetFrontWindow({});
    overlay.hide();
}
