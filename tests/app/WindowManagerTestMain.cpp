// The tests of what a window manager does to the windows, run on the X server and window manager
// that UnderWindowManager.sh starts. The application object is made as the program makes it, its
// instance name included.
#include <gtest/gtest.h>

#include "app/GuardedApplication.h"
#include "app/QtArguments.h"

int main(int argc, char** argv) {
    QtArguments arguments(argc, argv);
    GuardedApplication application(arguments.Count(), arguments.Values());
    SetApplicationTitle();
    GuardedApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&arguments.Count(), arguments.Values());
    return RUN_ALL_TESTS();
}
