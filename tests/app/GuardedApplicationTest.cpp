// An exception that escapes an event handler becomes a message box and the program goes on.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QEvent>
#include <QObject>
#include <stdexcept>

#include "WindowFixture.h"
#include "app/GuardedApplication.h"
#include "device/MemoryImages.h"
#include <QAction>

namespace {

class ThrowingObject final : public QObject {
public:
    bool ThrowStandard = true;
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        if (ThrowStandard) throw std::runtime_error("handler failed");
        throw 42;
    }
};

using GuardedApplicationTest = WindowFixture;

TEST_F(GuardedApplicationTest, EscapingExceptionsAreShownAndEventsGoOn) {
    StartWindow();
    ThrowingObject object;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&object, &event));
    object.ThrowStandard = false;
    EXPECT_FALSE(QCoreApplication::sendEvent(&object, &event));
    EXPECT_EQ(Recorder.Messages, (std::vector<std::string>{"handler failed", UnexpectedErrorText}));

    // The window still answers.
    CodeBuffer[0] = 0x00;
    Form->mnBufClear->trigger();
    EXPECT_EQ(CodeBuffer[0], 0xFF);
}

TEST(ApplicationTitleTest, NamesTheApplicationWithoutADisplayNameForWindowTitles) {
    SetApplicationTitle();
    EXPECT_EQ(QCoreApplication::applicationName(), "Pelorix");
    // A display name of its own would be appended to every window title; without one it simply
    // follows the application's name.
    QCoreApplication::setApplicationName(QStringLiteral("Probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Probe");
    SetApplicationTitle();
}

// The desktop shows the window as its menu entry shows the program: by the entry's name, with
// the program's icon (the theme's, or the program's own copy).
TEST(ApplicationTitleTest, NamesTheDesktopEntryAndSetsTheIcon) {
    SetApplicationTitle();
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.pelorix.Pelorix");
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(48, 48).isNull());
}

}  // namespace
