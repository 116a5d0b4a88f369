#include "notices/NoticeParts.h"
#include "notices/uFehlermeldung.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kText1 = QStringLiteral("Die Verbindung zum Testgerät konnte nicht hergestellt werden.");
const QString kText2 = QStringLiteral("Ev. stimmt die COM-Port Einstellung \"COM 6\" in der INI-Datei nicht.");

QPoint GlobalCentre(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

}  // namespace

TEST(Fehlermeldung, IsHiddenUntilStarted)
{
    TFehlermeldung overlay;
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(qRound(overlay.windowOpacity() * 255), 240);
    EXPECT_TRUE(overlay.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(overlay.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(overlay.size(), QSize(1920, 1080));
}

TEST(Fehlermeldung, StartWithAnEmptyCodeShowsBothLinesAndTheCaptionAlone)
{
    TFehlermeldung overlay;
    overlay.Start(kText1, kText2, QString());
    ASSERT_TRUE(overlay.isVisible());

    EXPECT_EQ(overlay.lbl0->text(), QStringLiteral("Es ist ein Fehler aufgetreten!"));
    EXPECT_EQ(overlay.lblText1->text(), kText1);
    EXPECT_EQ(overlay.lblText2->text(), kText2);
    EXPECT_EQ(overlay.Label1->text(), QStringLiteral("Fehlercode:"));
    EXPECT_TRUE(overlay.lblErrorcode->text().isEmpty());
    for (QLabel *line : {overlay.lbl0, overlay.lblText1, overlay.lblText2, overlay.Label1}) {
        SCOPED_TRACE(line->objectName().toStdString());
        EXPECT_TRUE(line->isVisible());
        // The whole line stands on the red panel, nothing is cut off at its right edge.
        EXPECT_TRUE(overlay.JvSecretPanel1->rect().contains(line->geometry()));
    }
}

TEST(Fehlermeldung, ElementsStandWhereTheDesignPutsThem)
{
    TFehlermeldung overlay;
    struct Expected {
        QWidget *widget;
        QRect geometry;
    };
    const Expected table[] = {
        {overlay.JvSecretPanel2, QRect(731, 456, 590, 249)},
        {overlay.JvSecretPanel1, QRect(720, 448, 585, 241)},
        {overlay.Image1, QRect(537, 16, 64, 44)},
    };
    for (const Expected &row : table) {
        SCOPED_TRACE(row.widget->objectName().toStdString());
        EXPECT_EQ(row.widget->geometry(), row.geometry);
    }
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

TEST(Fehlermeldung, PanelsKeepTheirColoursUnderTheStationsDarkLook)
{
    // The station's sheet paints every widget black; the overlay must stay red on grey.
    const QString previous = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QWidget { background-color: #000000; color: #ffffff; }"));
    TFehlermeldung overlay;
    overlay.Start(kText1, kText2, QString());
    const QImage panel = overlay.JvSecretPanel1->grab().toImage();
    const QImage shadow = overlay.JvSecretPanel2->grab().toImage();
    const QImage text = overlay.lblText1->grab().toImage();
    qApp->setStyleSheet(previous);

    EXPECT_EQ(panel.pixelColor(300, 220), QColor(255, 60, 60));
    EXPECT_EQ(shadow.pixelColor(shadow.width() - 3, shadow.height() - 3), QColor(36, 36, 36));
    // The label's own background is the panel's red, its letters are dark.
    EXPECT_EQ(text.pixelColor(0, 0), QColor(255, 60, 60));
    bool darkLetters = false;
    for (int x = 0; x < text.width() && !darkLetters; ++x)
        for (int y = 0; y < text.height() && !darkLetters; ++y)
            darkLetters = text.pixelColor(x, y).lightness() < 60;
    EXPECT_TRUE(darkLetters);
}

TEST(Fehlermeldung, RaisingTwiceShowsTheSecondPairAndOneClickOnTheCrossHidesIt)
{
    TFehlermeldung overlay;
    overlay.Start(QStringLiteral("Die Taste wurde zuwenig lange gedrückt!"),
                  QStringLiteral("Bitte halten Sie die Taste für mindestens 2 Sekunden gedrückt!"), QString());
    overlay.Start(kText1, kText2, QString());
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.lblText1->text(), kText1);
    EXPECT_EQ(overlay.lblText2->text(), kText2);

    QTest::mouseClick(overlay.Image1, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(overlay.isVisible());

    // Hidden, not destroyed: it comes back with the next message.
    overlay.Start(kText1, kText2, QStringLiteral("4711"));
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.lblErrorcode->text(), QStringLiteral("4711"));
}

TEST(Fehlermeldung, DoubleClickOnTheCrossHidesIt)
{
    TFehlermeldung overlay;
    overlay.Start(kText1, kText2, QString());
    QTest::mouseDClick(overlay.Image1, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(overlay.isVisible());
}

TEST(Fehlermeldung, ClickOnThePanelBesideTheCrossKeepsItUp)
{
    TFehlermeldung overlay;
    overlay.Start(kText1, kText2, QString());
    QTest::mouseClick(overlay.JvSecretPanel1, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseClick(overlay.lblText1, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(overlay.isVisible());
}

TEST(Fehlermeldung, TapOnTheTransparentPartReachesTheWindowBelow)
{
    QWidget below;
    below.setObjectName(QStringLiteral("below"));
    below.setGeometry(QGuiApplication::primaryScreen()->geometry());
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));

    TFehlermeldung overlay;
    overlay.Start(kText1, kText2, QString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));

    // Only the message panel and its shadow belong to the overlay.
    const QPoint outsidePanel = overlay.JvSecretPanel1->mapTo(&overlay, QPoint(-40, -40));
    EXPECT_FALSE(overlay.mask().contains(outsidePanel));
    EXPECT_TRUE(overlay.mask().contains(overlay.JvSecretPanel1->geometry().center()));
    const QPoint shadowOnly = overlay.JvSecretPanel2->geometry().bottomRight() - QPoint(2, 2);
    EXPECT_TRUE(overlay.mask().contains(shadowOnly));

    // The offscreen platform cannot shape windows; under an X server (the _x11 run of
    // this program) the server itself decides where the tap lands.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    const QPoint globalOutside = overlay.mapToGlobal(outsidePanel);
    EXPECT_EQ(QApplication::widgetAt(globalOutside), &below);
    EXPECT_EQ(QApplication::widgetAt(GlobalCentre(overlay.JvSecretPanel1))->window(), &overlay);
}
