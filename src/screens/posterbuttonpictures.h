#pragma once

#include <QIcon>
#include <QSize>

// The pictures of the chart window's buttons, drawn by the program: a small sketch of the chart a test
// button opens and of the symbols an optotype button chooses.
namespace posterbuttonpictures {

// The size every picture is drawn at, in pixels.
QSize pictureSize();
// Test buttons 0 to 8 and optotype buttons 0 to 8; a null icon for any other index.
QIcon testPicture(int index);
QIcon optotypePicture(int index);
QIcon siblingPicture();

}  // namespace posterbuttonpictures
