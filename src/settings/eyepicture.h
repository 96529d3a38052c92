#pragma once

#include <QPixmap>

// A square picture of one eye, drawn in code so the windows need no image files; the left eye is the
// right one mirrored.
QPixmap eyePicture(bool rightEye, int side);
