#include "platform/ShapeGestures.h"

#include <QLineF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>

QString ShapeKindName(ShapeKind kind)
{
    switch (kind) {
        case ShapeKind::Square:
            return QStringLiteral("Square");
        case ShapeKind::Curlicue:
            return QStringLiteral("Curlicue");
        case ShapeKind::None:
            break;
    }
    return QStringLiteral("None");
}

namespace ShapeGestures {

namespace {

// Enough points for four corners or one loop, few enough to ignore the jitter of a finger.
constexpr int kSamples = 64;
constexpr double kDegree = std::numbers::pi / 180.0;

double Distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double PathLength(const StrokePath &path)
{
    double length = 0;
    for (size_t i = 1; i < path.size(); ++i)
        length += Distance(path[i - 1], path[i]);
    return length;
}

// Drops points that lie closer than spacing to the last one kept: a finger reports many
// points that only tremble on the spot, and they would count as path length.
StrokePath Thinned(const StrokePath &path, double spacing)
{
    StrokePath result;
    for (const QPointF &point : path)
        if (result.empty() || Distance(result.back(), point) >= spacing)
            result.push_back(point);
    if (result.size() > 1 && Distance(result.back(), path.back()) > 1e-9)
        result.back() = path.back();
    return result;
}

// Points at equal distances along the path, so that a slow and a fast part of the stroke
// count alike.
StrokePath Resample(const StrokePath &path, int count)
{
    const double step = PathLength(path) / (count - 1);
    StrokePath result{path.front()};
    double carried = 0;
    QPointF previous = path.front();
    for (size_t i = 1; i < path.size(); ++i) {
        QPointF current = path[i];
        double segment = Distance(previous, current);
        while (carried + segment >= step && static_cast<int>(result.size()) < count) {
            const double t = (step - carried) / segment;
            const QPointF point = previous + (current - previous) * t;
            result.push_back(point);
            previous = point;
            segment = Distance(previous, current);
            carried = 0;
        }
        carried += segment;
        previous = current;
    }
    while (static_cast<int>(result.size()) < count)
        result.push_back(path.back());
    return result;
}

// Takes the tremble out of a finger's line; the ends stay where they are.
StrokePath Smooth(const StrokePath &path)
{
    StrokePath result = path;
    for (size_t i = 1; i + 1 < path.size(); ++i)
        result[i] = (path[i - 1] + path[i] * 2 + path[i + 1]) / 4;
    return result;
}

QRectF Bounds(const StrokePath &path)
{
    double left = path.front().x(), right = left, top = path.front().y(), bottom = top;
    for (const QPointF &point : path) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Signed change of direction at each inner point, in radians.
std::vector<double> Turns(const StrokePath &path)
{
    std::vector<double> turns;
    for (size_t i = 1; i + 1 < path.size(); ++i) {
        const QPointF in = path[i] - path[i - 1];
        const QPointF out = path[i + 1] - path[i];
        const double cross = in.x() * out.y() - in.y() * out.x();
        const double dot = in.x() * out.x() + in.y() * out.y();
        turns.push_back(std::atan2(cross, dot));
    }
    return turns;
}

struct Turning {
    double net = 0;       // how far the direction turned overall
    double absolute = 0;  // how much it turned back and forth
};

Turning SumTurns(const std::vector<double> &turns, size_t from, size_t to)
{
    Turning sum;
    for (size_t i = from; i < to && i < turns.size(); ++i) {
        sum.net += turns[i];
        sum.absolute += std::abs(turns[i]);
    }
    return sum;
}

bool SegmentsCross(QPointF a, QPointF b, QPointF c, QPointF d)
{
    QPointF crossing;
    return QLineF(a, b).intersects(QLineF(c, d), &crossing) == QLineF::BoundedIntersection;
}

struct Crossing {
    int first;   // segment index where the loop begins
    int second;  // segment index where it closes
};

std::vector<Crossing> SelfCrossings(const StrokePath &path)
{
    std::vector<Crossing> crossings;
    const int segments = static_cast<int>(path.size()) - 1;
    for (int i = 0; i < segments; ++i)
        for (int j = i + 2; j < segments; ++j)
            if (SegmentsCross(path[i], path[i + 1], path[j], path[j + 1]))
                crossings.push_back({i, j});
    return crossings;
}

// A square is drawn round once: closed, turning one way through three or four right
// angles, running along the edges of its bounding box and through all four corners.
bool IsSquare(StrokePath samples)
{
    const QRectF box = Bounds(samples);
    const double longer = std::max(box.width(), box.height());
    const double shorter = std::min(box.width(), box.height());
    if (shorter < 0.5 * longer)
        return false;

    // Drawing past the starting corner is common; the overshoot is cut off where the
    // stroke comes closest to its start again.
    const size_t tailFrom = samples.size() * 6 / 10;
    size_t closest = samples.size() - 1;
    for (size_t i = tailFrom; i < samples.size(); ++i)
        if (Distance(samples[i], samples.front()) < Distance(samples[closest], samples.front()))
            closest = i;
    if (Distance(samples[closest], samples.front()) > 0.25 * longer)
        return false;
    samples.resize(closest + 1);

    const Turning turning = SumTurns(Turns(samples), 0, samples.size());
    const double net = std::abs(turning.net);
    if (net < 200 * kDegree || net > 430 * kDegree || net < 0.6 * turning.absolute)
        return false;

    int nearEdge = 0;
    for (const QPointF &point : samples) {
        const double dx = std::min(point.x() - box.left(), box.right() - point.x()) / box.width();
        const double dy = std::min(point.y() - box.top(), box.bottom() - point.y()) / box.height();
        if (std::min(dx, dy) <= 0.1)
            ++nearEdge;
    }
    if (nearEdge < 0.85 * samples.size())
        return false;

    // A circle passes everything above but keeps well away from the corners.
    for (const QPointF &corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        double nearest = 1e9;
        for (const QPointF &point : samples)
            nearest = std::min(nearest, std::hypot((point.x() - corner.x()) / box.width(), (point.y() - corner.y()) / box.height()));
        if (nearest > 0.18)
            return false;
    }
    return true;
}

// A curlicue is an open stroke with exactly one loop, turning one way all round it.
bool IsCurlicue(const StrokePath &samples)
{
    const QRectF box = Bounds(samples);
    const double longer = std::max(box.width(), box.height());
    if (Distance(samples.front(), samples.back()) < 0.3 * longer)
        return false;

    const std::vector<Crossing> crossings = SelfCrossings(samples);
    if (crossings.size() != 1)
        return false;
    // The loop sits between a lead-in and a lead-out.
    const Crossing loop = crossings.front();
    const int segments = static_cast<int>(samples.size()) - 1;
    const double loopShare = double(loop.second - loop.first) / segments;
    const double leadIn = double(loop.first) / segments;
    const double leadOut = double(segments - loop.second) / segments;
    if (loopShare < 0.25 || loopShare > 0.85 || leadIn < 0.04 || leadOut < 0.04)
        return false;

    // The stroke runs on away from the loop; a circle drawn a little too far ends on it.
    QPointF centre;
    for (int i = loop.first + 1; i <= loop.second; ++i)
        centre += samples[i];
    centre /= loop.second - loop.first;
    double radius = 0;
    for (int i = loop.first + 1; i <= loop.second; ++i)
        radius += Distance(samples[i], centre);
    radius /= loop.second - loop.first;
    if (std::max(Distance(samples.front(), centre), Distance(samples.back(), centre)) < 1.6 * radius)
        return false;

    const std::vector<double> turns = Turns(samples);
    // Turn k sits at point k + 1; the loop runs from segment first to segment second.
    const Turning inLoop = SumTurns(turns, loop.first, loop.second);
    if (std::abs(inLoop.net) < 200 * kDegree || std::abs(inLoop.net) < 0.8 * inLoop.absolute)
        return false;
    const Turning whole = SumTurns(turns, 0, turns.size());
    const double net = std::abs(whole.net);
    return net >= 250 * kDegree && net <= 560 * kDegree && net >= 0.65 * whole.absolute;
}

}  // namespace

ShapeKind Recognize(const StrokePath &path)
{
    if (path.size() < 2)
        return ShapeKind::None;
    const QRectF box = Bounds(path);
    const double extent = std::max(box.width(), box.height());
    if (extent < kMinShapeExtent)
        return ShapeKind::None;

    const StrokePath points = Thinned(path, std::max(1.0, extent / 50));
    if (points.size() < 4)
        return ShapeKind::None;
    const StrokePath samples = Smooth(Smooth(Resample(points, kSamples)));
    if (IsSquare(samples))
        return ShapeKind::Square;
    if (IsCurlicue(samples))
        return ShapeKind::Curlicue;
    return ShapeKind::None;
}

int HorizontalSwipeDirection(const StrokePath &path)
{
    if (path.size() < 2)
        return 0;
    const QPointF travel = path.back() - path.front();
    const double dx = std::abs(travel.x());
    if (dx < kMinSwipeDistance || std::abs(travel.y()) > 0.5 * dx)
        return 0;
    // A clear swipe goes one way; a stroke that wanders back and forth is not one.
    if (PathLength(path) > 1.4 * Distance(path.front(), path.back()))
        return 0;
    return travel.x() < 0 ? -1 : +1;
}

}  // namespace ShapeGestures
