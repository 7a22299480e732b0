#pragma once
// A test suite that needs a QApplication (widgets, fonts, styles); one is made for the whole
// test program when the first such suite starts.
#include <gtest/gtest.h>

#include <QApplication>

class QtApplicationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "lang_qt_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) static QApplication app(argc, argv);
    }
};
