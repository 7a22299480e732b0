// The window tests need one application object for the whole run; it is the program's own,
// so that its handling of exceptions is tested too. They run offscreen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/GuardedApplication.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    GuardedApplication application(argc, argv);
    GuardedApplication::setApplicationName(QStringLiteral("Pelorix"));
    // Tests close windows; the application must outlive them.
    GuardedApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
