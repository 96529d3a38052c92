#pragma once

#include <QRegion>

// A region that covers the given one in fewer rectangles, for a flush that puts each rectangle on its own.
// A run of bands that touch becomes one band where that costs fewer pixels than the rectangles it saves,
// and two rectangles of that band join across a gap that costs less than a rectangle. Never smaller than
// the region given; pixelsPerRect is what one rectangle more costs, counted in pixels.
QRegion fewerRectangles(const QRegion& region, int pixelsPerRect);
