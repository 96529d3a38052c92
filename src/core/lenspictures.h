#pragma once

#include <QString>
#include <cstdint>

// The picture file of a lens type in the program folder's "images" folder: the code, for the two codes
// with one picture per prism base "_" and the prism base, then ".jpg"; prismBase -1 for none. The code
// is used in its stored letter case. A code of anything but letters, digits, "_" and "-" gives an empty
// name, so that no stored code reaches outside that folder.
QString LensPictureFile(const QString& programFolder, const QString& lenTypeCode, int32_t prismBase);
