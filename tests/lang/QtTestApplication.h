#pragma once
// The one QApplication of the Qt adapter tests, made by whichever suite needs it first and kept
// until the end of the run.
#include <QApplication>

inline void EnsureQtTestApplication() {
    static int argc = 1;
    static char name[] = "lang_qt_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) static QApplication app(argc, argv);
}
