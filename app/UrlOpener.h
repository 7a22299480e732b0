#pragma once
// How the window hands a document to the desktop's own viewer (Help > User Guide). Tests
// install their own opener, so that no test starts a browser.
#include <QUrl>
#include <functional>

// True when the desktop took the document.
using UrlOpener = std::function<bool(const QUrl& url)>;

// The opener the window uses (the desktop's, QDesktopServices, unless a test installed another).
UrlOpener& ActiveUrlOpener();
bool OpenUrlWithDesktop(const QUrl& url);
