#pragma once

#include <QString>
#include <cstdint>

#include "platform/property.h"

// The signed-in user. Empty until Login matches a row of tblUsers.
class CUser {
    VELTRIX_PROPERTY(QString, UserName, {})
    VELTRIX_PROPERTY(QString, Pwd, {})
    VELTRIX_PROPERTY(QString, FullName, {})
    VELTRIX_PROPERTY(int32_t, IDUser, 0)
    VELTRIX_PROPERTY(int16_t, Enabled, 0)

public:
    // True when a row of tblUsers matches UserName and Pwd (both without regard to case); the last matching
    // row fills IDUser, FullName and Enabled.
    bool Login();
};
