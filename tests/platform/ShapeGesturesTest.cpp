/*
 * Checks the stroke classifier ShapeGestures::Recognize and HorizontalSwipeDirection on generated
 * point paths, without widgets. Generators build squares from any corner in either direction,
 * looped trochoid curlicues in any orientation, circles and polylines. Trembling adds seeded
 * wander and jitter, so each shaky variant comes out the same on every run. Results are compared
 * as names from ShapeKindName, so a failure prints the kind as text. Table tests list strokes that
 * must give None, or a given swipe direction.
 */
#include "platform/ShapeGestures.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr double kPi = std::numbers::pi;

// A finger's line: the hand wanders slowly off the ideal line by up to `wander` pixels,
// and every reported point jitters by a pixel or two.
StrokePath Trembling(StrokePath path, double wander, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-2.0, 2.0);
    std::uniform_real_distribution<double> phase(0, 2 * kPi);
    const double phaseX = phase(random), phaseY = phase(random);
    for (size_t i = 0; i < path.size(); ++i) {
        // along covers three sine periods over the path, while y uses 0.7 of it, so the two drifts
        // do not rise and fall together.
        const double along = 2 * kPi * 3 * i / std::max<size_t>(1, path.size());
        path[i] += QPointF(wander * std::sin(along + phaseX) + jitter(random), wander * std::sin(along * 0.7 + phaseY) + jitter(random));
    }
    return path;
}

// count is the length over step, truncated and at least 1: 300 px at step 5 gives 60 segments. The
// first point is skipped when the path already has points, because it repeats the last end; so
// successive calls join into one stroke.
void AddLine(StrokePath &path, QPointF from, QPointF to, double step = 5)
{
    const int count = std::max(1, int(std::hypot(to.x() - from.x(), to.y() - from.y()) / step));
    for (int i = path.empty() ? 0 : 1; i <= count; ++i)
        path.push_back(from + (to - from) * (double(i) / count));
}

// A square drawn round once from one of its corners (0 top left, then clockwise on the
// screen), with an optional overshoot along the first side.
StrokePath Square(QPointF origin, double side, int startCorner, bool clockwise, double overshoot = 0)
{
    const QPointF corners[4] = {origin, origin + QPointF(side, 0), origin + QPointF(side, side), origin + QPointF(0, side)};
    // Adding 3 modulo 4 steps back one corner, so start corner 2 anticlockwise visits 2, 1, 0, 3
    // and back to 2.
    const int step = clockwise ? 1 : 3;
    StrokePath path;
    int at = startCorner;
    for (int i = 0; i < 4; ++i) {
        const int next = (at + step) % 4;
        AddLine(path, corners[at], corners[next]);
        at = next;
    }
    // After four sides, at is the start corner again, so the overshoot runs along the first side
    // past it: 0.3 on a side of 300 adds 90 px.
    if (overshoot > 0) {
        const QPointF along = corners[(at + step) % 4] - corners[at];
        AddLine(path, corners[at], corners[at] + along * overshoot);
    }
    return path;
}

// A curlicue: a stroke that runs along, throws one loop and runs on (a looped trochoid).
StrokePath Curlicue(QPointF centre, double size, const QTransform &orientation = {}, bool backwards = false)
{
    StrokePath path;
    // With b larger than a the trochoid crosses itself once, making a single loop around t = 0.
    // Its x span is 2π, so dividing by 7 makes the stroke about 0.9 of size wide. The orientation
    // is applied before the scaling and the move to centre.
    const double a = 1.0, b = 2.0;
    for (double t = -kPi; t <= kPi + 1e-9; t += kPi / 60) {
        const QPointF p(a * t - b * std::sin(t), a - b * std::cos(t));
        path.push_back(centre + orientation.map(p) * (size / 7.0));
    }
    if (backwards)
        std::reverse(path.begin(), path.end());
    return path;
}

StrokePath Circle(QPointF centre, double radius, double turns = 1.0)
{
    StrokePath path;
    // Steps of π/40 give 80 points per turn; turns above 1 run past the start, as in 1.2 or 1.5.
    for (double t = 0; t <= 2 * kPi * turns + 1e-9; t += kPi / 40)
        path.push_back(centre + QPointF(std::cos(t), std::sin(t)) * radius);
    return path;
}

StrokePath Polyline(std::initializer_list<QPointF> corners)
{
    StrokePath path;
    const std::vector<QPointF> list(corners);
    for (size_t i = 1; i < list.size(); ++i)
        AddLine(path, list[i - 1], list[i]);
    return path;
}

std::string Name(ShapeKind kind)
{
    return ShapeKindName(kind).toStdString();
}

}  // namespace

// 3 placements × 4 corners × 2 directions give 24 cases, each checked clean and with wander of 2%
// of the side. The seed rises per case, so each shaky square differs, yet reruns match.
TEST(ShapeGestures, SquareFromEveryCornerInBothDirectionsAtAnySizeAndPlace)
{
    const struct {
        QPointF origin;
        double side;
    } placements[] = {{{10, 10}, 90}, {{300, 200}, 250}, {{1200, 40}, 700}};
    unsigned seed = 1;
    for (const auto &placement : placements)
        for (int corner = 0; corner < 4; ++corner)
            for (bool clockwise : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << "side " << placement.side << " corner " << corner << (clockwise ? " clockwise" : " anticlockwise"));
                const StrokePath clean = Square(placement.origin, placement.side, corner, clockwise);
                EXPECT_EQ(Name(ShapeGestures::Recognize(clean)), "Square");
                const StrokePath shaky = Trembling(clean, placement.side * 0.02, seed++);
                EXPECT_EQ(Name(ShapeGestures::Recognize(shaky)), "Square");
            }
}

TEST(ShapeGestures, SquareDrawnLooselyIsStillASquare)
{
    // Past the start corner, a little wider than high, and with the last side stopping short.
    EXPECT_EQ(Name(ShapeGestures::Recognize(Square({100, 100}, 300, 2, false, 0.3))), "Square");
    // The last point stops 40 px below the start. The shape is about 360 wide and 270 high, with
    // uneven corners and 4 px of wander.
    EXPECT_EQ(Name(ShapeGestures::Recognize(Trembling(Polyline({{100, 100}, {460, 105}, {455, 380}, {95, 370}, {102, 140}}), 4, 7))),
              "Square");
}

// 4 orientations × 2 directions × 2 sizes give 16 cases; the shaky copies wander by 1.5% of the
// size.
TEST(ShapeGestures, CurlicueInAnyDirectionAndOrientation)
{
    const struct {
        const char *what;
        QTransform orientation;
    } orientations[] = {
        {"loop on top", QTransform()},
        {"loop below", QTransform::fromScale(1, -1)},
        {"right to left", QTransform::fromScale(-1, 1)},
        {"upright", QTransform().rotate(90)},
    };
    unsigned seed = 100;
    for (const auto &row : orientations)
        for (bool backwards : {false, true})
            for (double size : {120.0, 600.0}) {
                SCOPED_TRACE(testing::Message() << row.what << (backwards ? " backwards" : "") << " size " << size);
                const StrokePath clean = Curlicue({700, 500}, size, row.orientation, backwards);
                EXPECT_EQ(Name(ShapeGestures::Recognize(clean)), "Curlicue");
                EXPECT_EQ(Name(ShapeGestures::Recognize(Trembling(clean, size * 0.015, seed++))), "Curlicue");
            }
}

TEST(ShapeGestures, StrokesThatAreNeitherShape)
{
    StrokePath zigzag;
    // Eight 300-px strokes alternate between x 100 and x 400, each sloping 8 px down and starting
    // 8 px lower than the last.
    for (int i = 0; i < 8; ++i)
        AddLine(zigzag, QPointF(100 + (i % 2) * 300, 100 + i * 8), QPointF(100 + ((i + 1) % 2) * 300, 108 + i * 8));
    StrokePath doubleLoop = Curlicue({400, 400}, 300);
    // The second curlicue is shifted right by 2π·300/7, the first one's x span, so it starts
    // exactly where the first ends and the stroke throws two loops.
    for (const QPointF &point : Curlicue({400 + 300 * 2 * kPi / 7, 400}, 300))
        doubleLoop.push_back(point);

    const struct {
        const char *what;
        StrokePath path;
    } table[] = {
        {"tap", {{500, 500}}},
        {"tap with a wobble", {{500, 500}, {502, 501}, {501, 503}}},
        {"empty", {}},
        {"swipe to the right", Polyline({{100, 400}, {900, 410}})},
        {"swipe up", Polyline({{400, 900}, {405, 100}})},
        {"diagonal swipe", Polyline({{100, 100}, {700, 600}})},
        {"up and down", Polyline({{400, 800}, {400, 300}, {405, 800}})},
        {"scribble", Trembling(zigzag, 3, 5)},
        {"circle", Circle({500, 500}, 200)},
        {"circle and a half", Circle({500, 500}, 200, 1.5)},
        {"circle drawn past its start", Trembling(Circle({500, 500}, 200, 1.2), 3, 11)},
        {"triangle", Polyline({{100, 500}, {400, 100}, {700, 500}, {100, 500}})},
        {"square too small for a finger", Square({300, 300}, 40, 0, true)},
        {"U", Polyline({{100, 100}, {100, 500}, {500, 500}, {500, 100}})},
        {"bow tie", Polyline({{100, 100}, {500, 100}, {100, 500}, {500, 500}, {100, 100}})},
        {"two loops", doubleLoop},
    };
    // Taps, the empty path, straight and reversing lines, scribbles, closed circles, other
    // polygons, a square of side 40 and two loops must all give None.
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Name(ShapeGestures::Recognize(row.path)), "None");
    }
}

TEST(ShapeGestures, HorizontalSwipeDirection)
{
    const struct {
        const char *what;
        StrokePath path;
        int direction;
    } table[] = {
        {"to the right", Trembling(Polyline({{100, 400}, {500, 440}}), 3, 9), +1},
        {"to the left", Polyline({{900, 400}, {600, 380}}), -1},
        {"too short", Polyline({{100, 400}, {160, 400}}), 0},
        {"steep", Polyline({{100, 400}, {300, 600}}), 0},
        {"vertical", Polyline({{100, 400}, {100, 900}}), 0},
        {"there and back", Polyline({{100, 400}, {700, 400}, {300, 400}}), 0},
        {"tap", {{100, 400}}, 0},
        {"square", Square({100, 100}, 300, 0, true), 0},
    };
    // Only the first two rows are swipes. Too short (60 px), 45° steep, vertical, there and back,
    // a tap and a square each give 0.
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ShapeGestures::HorizontalSwipeDirection(row.path), row.direction);
    }
}
