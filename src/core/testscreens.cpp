/*
 * Keeps the installed screens in one function-local static, which owns them until the next swap.
 */
#include "core/testscreens.h"

#include <utility>

namespace {
std::unique_ptr<TestScreens>& current() {
    static std::unique_ptr<TestScreens> screens;
    return screens;
}
}  // namespace

TestScreens* TestScreens::instance() {
    return current().get();
}

// After the swap the parameter holds the earlier screens, null the first time.
std::unique_ptr<TestScreens> TestScreens::install(std::unique_ptr<TestScreens> screens) {
    std::swap(current(), screens);
    return screens;
}
