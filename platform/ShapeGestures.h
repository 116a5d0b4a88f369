#pragma once
// Recognises the two shapes that the station binds to its close action, drawn with one
// finger or the mouse: a square and a curlicue (a stroke with one loop in it, like a
// pig's tail). Pure geometry on a recorded path; no widgets.
//
// The decisions only use proportions of the drawn figure, so size, position, drawing
// direction and the corner or end where a person starts do not matter.

#include <QPointF>
#include <QString>

#include <vector>

enum class ShapeKind { None, Square, Curlicue };

QString ShapeKindName(ShapeKind kind);

using StrokePath = std::vector<QPointF>;

namespace ShapeGestures {

// Strokes whose bounding box is smaller than this (in pixels) are taps or wobbles.
constexpr double kMinShapeExtent = 60.0;
// A horizontal swipe travels at least this far (in pixels).
constexpr double kMinSwipeDistance = 100.0;

ShapeKind Recognize(const StrokePath &path);

// −1 for a clear swipe to the left, +1 to the right, 0 for anything else.
int HorizontalSwipeDirection(const StrokePath &path);

}  // namespace ShapeGestures
