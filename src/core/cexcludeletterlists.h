#pragma once

#include <QString>

#include "platform/property.h"

// The symbols of each symbol set that a test's charts never draw, joined by ";" (empty: none).
class CExcludeLetterLists {
    VELTRIX_PROPERTY(QString, ExludeLetterListGeneric, {})
    VELTRIX_PROPERTY(QString, ExludeLetterListSloan, {})
    VELTRIX_PROPERTY(QString, ExludeLetterListSheridan, {})
    VELTRIX_PROPERTY(QString, ExludeLetterListNumber, {})
    VELTRIX_PROPERTY(QString, ExludeLetterListLandolt, {})
    VELTRIX_PROPERTY(QString, ExludeLetterListKids, {})
};
