#pragma once

#include <utility>

// A plain get/set property: Name() reads, setName(v) stores the value unchanged.
#define VELTRIX_PROPERTY(Type, Name, Initial) \
public:                                       \
    Type Name() const {                       \
        return m_##Name;                      \
    }                                         \
    void set##Name(Type value) {              \
        m_##Name = std::move(value);          \
    }                                         \
                                              \
private:                                      \
    Type m_##Name = Initial;
