#include <gtest/gtest.h>

#include <QApplication>

#include "support/childprocess.h"

int main(int argc, char** argv) {
    // Widgets need a platform even when no display exists.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (const int code = child::runIfChild(); code >= 0) {
        return code;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
