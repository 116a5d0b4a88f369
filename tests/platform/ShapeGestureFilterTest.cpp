/*
 * Drives TShapeGestureFilter with real mouse and touch input on a window that holds one button,
 * and counts which of its signals fire. Helper functions build point lists: straight lines, a
 * square traced from its top-left corner and a looped curve. Draw feeds them through the window
 * system, so Qt routes each event to whatever child lies underneath. The fixture attaches the
 * filter once the window is exposed. Three spies count recognised shapes, horizontal swipes and
 * gestureEvent, which the tests expect with either kind. Taps, vertical strokes, another window
 * and two-finger touches must add nothing.
 */
#include "platform/widgets/ShapeGestureFilter.h"

#include <QPointingDevice>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

#include <cmath>
#include <numbers>

namespace {

// Returns steps + 1 points including both ends; steps must be above zero. QPoint rounds each
// division, so from (0,0) to (10,0) in 3 steps gives x = 0, 3, 7, 10.
std::vector<QPoint> Line(QPoint from, QPoint to, int steps)
{
    std::vector<QPoint> points;
    for (int i = 0; i <= steps; ++i)
        points.push_back(from + (to - from) * i / steps);
    return points;
}

// Each part after the first loses its first point, because it repeats where the previous part
// ended; without this every corner would appear twice in the stroke.
std::vector<QPoint> Join(std::initializer_list<std::vector<QPoint>> parts)
{
    std::vector<QPoint> points;
    for (const auto &part : parts)
        points.insert(points.end(), part.begin() + (points.empty() ? 0 : 1), part.end());
    return points;
}

// Goes clockwise on the screen from the top-left corner and back to it, 12 steps a side, so the
// stroke has 4 × 12 + 1 = 49 points and ends where it began.
std::vector<QPoint> SquareStroke(QPoint topLeft, int side)
{
    const QPoint tl = topLeft, tr = topLeft + QPoint(side, 0), br = topLeft + QPoint(side, side), bl = topLeft + QPoint(0, side);
    return Join({Line(tl, tr, 12), Line(tr, br, 12), Line(br, bl, 12), Line(bl, tl, 12)});
}

// Samples the looped trochoid (t − 2 sin t, 1 − 2 cos t) for t from −π to π in steps of π/30, 61
// points. The 1e-9 keeps t = π despite rounding in the sum. Each point is scaled, then rounded to
// whole pixels.
std::vector<QPoint> CurlicueStroke(QPoint centre, double scale)
{
    std::vector<QPoint> points;
    for (double t = -std::numbers::pi; t <= std::numbers::pi + 1e-9; t += std::numbers::pi / 30)
        points.push_back(centre + (QPointF(t - 2 * std::sin(t), 1 - 2 * std::cos(t)) * scale).toPoint());
    return points;
}

// Draws with the mouse: press on the first point, move along, release on the last. The
// points are in the window's coordinates; they go in through the window system, so Qt
// delivers them to the child underneath, as a real mouse would.
void Draw(QWidget *window, const std::vector<QPoint> &points)
{
    QWindow *handle = window->windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, points.front());
    for (size_t i = 1; i < points.size(); ++i)
        QTest::mouseMove(handle, points[i]);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, points.back());
}

// Each test gets a 740×740 window with a 200×200 button at (100,100) whose pressed and clicked
// signals are counted; Attach runs last in SetUp, after the window is exposed.
class ShapeGestureFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setGeometry(20, 20, 740, 740);
        button = new QPushButton(QStringLiteral("Foto"), &window);
        button->setGeometry(100, 100, 200, 200);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        QObject::connect(button, &QPushButton::pressed, [this] { ++presses; });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        filter.Attach(&window);
    }

    QWidget window;
    QPushButton *button = nullptr;
    int clicks = 0;
    int presses = 0;
    TShapeGestureFilter filter;
    // The spies take the address of filter, so filter must stay declared above them: members are
    // constructed in declaration order.
    QSignalSpy shapes{&filter, &TShapeGestureFilter::shapeRecognized};
    QSignalSpy swipes{&filter, &TShapeGestureFilter::horizontalSwipe};
    QSignalSpy gestures{&filter, &TShapeGestureFilter::gestureEvent};
};

ShapeKind KindAt(const QSignalSpy &spy, int index)
{
    return spy.at(index).at(0).value<ShapeKind>();
}

}  // namespace

// The square's corners are (120,120), (620,120), (620,620) and (120,620), so the stroke starts and
// ends inside the button and the button gets the press.
TEST_F(ShapeGestureFilterTest, SquareStartedOnAButtonIsRecognisedAndIsNoClick)
{
    // Starts and ends on the button's top left corner, goes round most of the window.
    Draw(&window, SquareStroke({120, 120}, 500));
    ASSERT_EQ(shapes.count(), 1);
    EXPECT_EQ(KindAt(shapes, 0), ShapeKind::Square);
    EXPECT_EQ(gestures.count(), 1);
    EXPECT_EQ(swipes.count(), 0);
    // The button had its press (and another when the stroke came back onto it), but the
    // stroke did not count as its click.
    EXPECT_GE(presses, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button->isDown());
}

// The first click goes straight to the button and never passes through the window handle. The
// second moves only (3,2) pixels through the window and must still count as a tap. So clicks
// reaches 2, and no signal fires.
TEST_F(ShapeGestureFilterTest, TapOnAButtonIsPassedOnUntouched)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 50));
    // A finger that rolls a few pixels is still a tap.
    Draw(&window, Line({200, 200}, {203, 202}, 3));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(shapes.count(), 0);
    EXPECT_EQ(swipes.count(), 0);
    EXPECT_EQ(gestures.count(), 0);
}

// At scale 40 the curve spans about x 244–496 and y 360–520, clear of the button, so recognition
// works on the bare window as well as over a child.
TEST_F(ShapeGestureFilterTest, CurlicueAnywhereOnTheWindow)
{
    Draw(&window, CurlicueStroke({370, 400}, 40));
    ASSERT_EQ(shapes.count(), 1);
    EXPECT_EQ(KindAt(shapes, 0), ShapeKind::Curlicue);
    EXPECT_EQ(gestures.count(), 1);
}

// Each swipe drifts 20 pixels vertically over 450 across. Rightward reports +1 and leftward −1,
// and each also fires gestureEvent once.
TEST_F(ShapeGestureFilterTest, HorizontalSwipesPageBothWays)
{
    Draw(&window, Line({150, 500}, {600, 520}, 15));
    Draw(&window, Line({650, 450}, {200, 430}, 15));
    ASSERT_EQ(swipes.count(), 2);
    EXPECT_EQ(swipes.at(0).at(0).toInt(), +1);
    EXPECT_EQ(swipes.at(1).at(0).toInt(), -1);
    EXPECT_EQ(gestures.count(), 2);
    EXPECT_EQ(shapes.count(), 0);
}

TEST_F(ShapeGestureFilterTest, VerticalStrokeIsNoGesture)
{
    Draw(&window, Line({400, 100}, {410, 650}, 15));
    EXPECT_EQ(gestures.count(), 0);
    EXPECT_EQ(swipes.count(), 0);
}

// The late button covers the whole window, so every event of the stroke lands on it; the square
// must still be recognised, so children created after Attach are watched as well.
TEST_F(ShapeGestureFilterTest, ChildrenMadeAfterAttachingAreWatchedToo)
{
    auto *late = new QPushButton(QStringLiteral("neu"), &window);
    late->setGeometry(0, 0, 740, 740);
    late->show();
    Draw(&window, SquareStroke({100, 100}, 400));
    ASSERT_EQ(shapes.count(), 1);
    EXPECT_EQ(KindAt(shapes, 0), ShapeKind::Square);
}

// A second window at the same place gets the same stroke; the filter attached to the fixture's
// window must not react to it.
TEST_F(ShapeGestureFilterTest, StrokesOnAnotherWindowAreNotOurs)
{
    QWidget other;
    other.setGeometry(20, 20, 740, 740);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    Draw(&other, SquareStroke({100, 100}, 400));
    EXPECT_EQ(gestures.count(), 0);
}

TEST_F(ShapeGestureFilterTest, OneFingerSquareByTouch)
{
    // Qt hands the device over and never frees it.
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice *screen = device.get();
    const std::vector<QPoint> stroke = SquareStroke({100, 100}, 400);
    // Touch events go straight to the window with one finger, id 0, following the same 49-point
    // square.
    QTest::touchEvent(&window, screen).press(0, stroke.front());
    for (size_t i = 1; i < stroke.size(); ++i)
        QTest::touchEvent(&window, screen).move(0, stroke[i]);
    QTest::touchEvent(&window, screen).release(0, stroke.back());
    ASSERT_EQ(shapes.count(), 1);
    EXPECT_EQ(KindAt(shapes, 0), ShapeKind::Square);

    // Two fingers are no stroke of ours.
    QTest::touchEvent(&window, screen).press(0, {100, 100}).press(1, {300, 300});
    for (const QPoint &point : Line({100, 100}, {600, 120}, 10))
        QTest::touchEvent(&window, screen).move(0, point).stationary(1);
    QTest::touchEvent(&window, screen).release(0, {600, 120}).release(1, {300, 300});
    EXPECT_EQ(gestures.count(), 1);
}
