// Message boxes wide enough for their title beside the window manager's decorations.
#include "lang/qt/MessageBoxTitle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>

#include "QtApplicationTest.h"

namespace {

class MessageBoxTitleTest : public QtApplicationTest {
protected:
    // The width a box has once shown (not modal, so nothing waits on it).
    static int ShownWidth(QMessageBox& box) {
        box.show();
        QApplication::processEvents();
        const int width = box.width();
        box.hide();
        return width;
    }
};

TEST_F(MessageBoxTitleTest, AShortTextGetsABoxAsWideAsItsTitleNeeds) {
    for (const char* title : {"Pelorix", "Pelorix KX4 \xE3\x83\x97\xE3\x83\xAD\xE3\x82\xB0\xE3\x83\xA9\xE3\x83\x9E"}) {
        SCOPED_TRACE(title);
        QMessageBox plain(QMessageBox::NoIcon, QString::fromUtf8(title), QStringLiteral("OK"), QMessageBox::Ok);
        QMessageBox fitted(QMessageBox::NoIcon, QString::fromUtf8(title), QStringLiteral("OK"), QMessageBox::Ok);
        FitMessageBoxToTitle(fitted);
        const int needed = MessageBoxWidthForTitle(fitted);
        const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
        // Room for the title and at least the three buttons of a title bar.
        EXPECT_GE(needed, titleFont.horizontalAdvance(QString::fromUtf8(title)) + 3 * titleFont.height());
        EXPECT_LT(ShownWidth(plain), needed) << "Qt alone would make the box too narrow";
        EXPECT_GE(ShownWidth(fitted), needed);
    }
}

TEST_F(MessageBoxTitleTest, ALongTextKeepsItsWidth) {
    const QString text(200, QLatin1Char('x'));
    QMessageBox plain(QMessageBox::NoIcon, QStringLiteral("Pelorix"), text, QMessageBox::Ok);
    QMessageBox fitted(QMessageBox::NoIcon, QStringLiteral("Pelorix"), text, QMessageBox::Ok);
    FitMessageBoxToTitle(fitted);
    EXPECT_EQ(ShownWidth(fitted), ShownWidth(plain));
}

}  // namespace
