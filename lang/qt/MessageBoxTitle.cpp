#include "lang/qt/MessageBoxTitle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>

namespace {

// The window manager's title bar holds, besides the title, a window icon and up to three
// buttons (minimise, maximise, close), each about as wide as the bar is high, and a margin at
// either end: six slots of the bar's height in all.
constexpr int TitleBarSlots = 6;

}  // namespace

int MessageBoxWidthForTitle(const QMessageBox& box) {
    // The font window managers are told to use for titles; the style's title bar height stands
    // for the size of each button.
    const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
    const int slot = std::max(box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box), titleFont.height());
    return titleFont.horizontalAdvance(box.windowTitle()) + TitleBarSlots * slot;
}

void FitMessageBoxToTitle(QMessageBox& box) {
    // QMessageBox fixes its size from its layout's minimum width when it is shown; a spacer
    // across the bottom row raises that minimum.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(MessageBoxWidthForTitle(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}
