// Under a window manager: the window names its desktop entry and shows its icon as the manager
// reads them, comes back where and as large as the user left it (the manager's frame around it
// included), and the configuration dialog opens in one place each time.
#include <QAction>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "WindowFixture.h"
#include "app/MainStatusBar.h"

namespace {

using WindowManagerTest = WindowFixture;

// What xprop says of a property of window.
std::string WindowProperty(WId window, const char* property) {
    const std::string command = "xprop -id " + std::to_string(window) + " " + property + " 2>&1";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    return text;
}

// The window shown, and placed by the window manager.
void ShowAndSettle(QWidget& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
    // The manager reparents the window into its frame and places it after it is mapped.
    QTest::qWait(300);
}

// Where a dialog stands once the manager has placed it: the same over three looks a tenth of a
// second apart (on a busy machine the manager takes its time). Its inside is what the user sees
// move: Qt does not always learn the manager's frame, so the frame's corner is no measure.
QPoint SettledPlace(QWidget& dialog) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog, 30000));
    QPoint last(-1, -1);
    int same = 0;
    for (int look = 0; look < 100 && same < 2; ++look) {
        QTest::qWait(100);
        const QPoint now = dialog.geometry().topLeft();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    EXPECT_EQ(same, 2) << "the window manager never settled the dialog";
    return last;
}

TEST_F(WindowManagerTest, TheWindowNamesItsDesktopEntryAndShowsItsIcon) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    StartWindow();
    ShowAndSettle(*Form);
    const std::string windowClass = WindowProperty(Form->winId(), "WM_CLASS");
    EXPECT_NE(windowClass.find("\"org.pelorix.Pelorix\", \"Pelorix\""), std::string::npos) << windowClass;
    const std::string icon = WindowProperty(Form->winId(), "_NET_WM_ICON");
    EXPECT_NE(icon.find("Icon ("), std::string::npos) << icon.substr(0, 200);
}

TEST_F(WindowManagerTest, SizeAndPlaceComeBackAsTheUserLeftThem) {
    StartWindow();
    ShowAndSettle(*Form);
    Form->setGeometry(QRect(160, 140, 720, 610));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->geometry().size() == QSize(720, 610); }, 30000));
    QTest::qWait(200);
    const QRect frame = Form->frameGeometry();
    const QRect client = Form->geometry();
    Form->close();
    StopWindow();

    StartWindow();
    ShowAndSettle(*Form);
    EXPECT_EQ(Form->geometry(), client);
    EXPECT_EQ(Form->frameGeometry(), frame);
}

TEST_F(WindowManagerTest, TheConfigurationDialogOpensWhereItWasEachTime) {
    StartWindow(true);
    ShowAndSettle(*Form);
    std::vector<QPoint> places;
    for (int time = 0; time < 3; ++time) {
        QTimer::singleShot(0, Config, [&] {
            places.push_back(SettledPlace(*Config));
            Config->reject();
        });
        Form->mnConfig->trigger();
    }
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[1], places[0]);
    EXPECT_EQ(places[2], places[0]);
}

// Nothing under the status bar: it ends where the window does.
TEST_F(WindowManagerTest, TheStatusBarIsTheWindowsLastRow) {
    StartWindow();
    ShowAndSettle(*Form);
    EXPECT_EQ(Form->StatusBar->geometry().bottom(), Form->height() - 1);
}

}  // namespace
