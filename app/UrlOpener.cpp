#include "app/UrlOpener.h"

#include <QDesktopServices>

bool OpenUrlWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

UrlOpener& ActiveUrlOpener() {
    static UrlOpener opener = OpenUrlWithDesktop;
    return opener;
}
