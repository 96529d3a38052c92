#pragma once

#include <QString>
#include <cstdint>

class PictureSurface;

// What the two reading tests of the low-vision screen share: white capitals on black in the letter face,
// sized for a fixed reading distance.
namespace readingscreen {

inline constexpr double kReadingDistanceM = 0.5;
// A letter of decimal acuity V at distance d metres is d / V x 1.46 mm high.
inline constexpr double kLetterSizeFactor = 1.46;
inline constexpr int32_t kWhite = 0xFFFFFF;
inline const QString kFace = QStringLiteral("KELDAFONT");

// The picture's back colour black, and the picture erased to it.
void blackOut(PictureSurface& picture);

}  // namespace readingscreen
