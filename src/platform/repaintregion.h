#pragma once

#include <QRegion>

// A repaint region as a handful of rectangles that cover it: bands of rows that are close together, each
// cut where a wide gap runs across it. Each rectangle is one image put when the window is flushed, and a
// put costs the display about as much as a block of pixels, so narrow gaps are painted along.
// A larger region never gives less (fewRectangles(a) lies within fewRectangles(a + b)), so asking for the
// few rectangles of a growing region, one part at a time, adds up to those of the whole.
QRegion fewRectangles(const QRegion& area);
