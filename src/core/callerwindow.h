#pragma once

#include <cstdint>

// A test window that a record window opens with its caller code (the test console).
class CallerWindow {
public:
    virtual ~CallerWindow() = default;
    virtual void setFormCaller(int16_t code) = 0;
    virtual void showTestWindow() = 0;
};
