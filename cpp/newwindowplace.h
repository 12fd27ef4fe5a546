#pragma once

// Where a newly opened window goes, given the main frame and the available
// area of the main frame's screen: beside the main frame, so that it hides
// none of it - to its right when the window fits there, else to its left -
// level with the main frame's top; when neither side has room, cascaded from
// the main frame. A window further opened over one already there cascades
// from that one. Every place lies inside the available area; a window wider
// (or taller) than the area starts at its left (or top) edge.

#include <QRect>
#include <QSize>

// The place of a new window of `size` beside `mainFrame`, inside `available`.
QRect newWindowPlace(const QRect &mainFrame, const QRect &available, const QSize &size);

// The place of a window of `size` one cascade step down and right of
// `previous`: the step leaves the title bar of the window below in view. An
// axis that would pass the available area's far edge starts again at its
// near edge.
QRect cascadedPlace(const QRect &previous, const QRect &available, const QSize &size);
