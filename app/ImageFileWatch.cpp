#include "app/ImageFileWatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <utility>

ImageFileWatch::ImageFileWatch(std::function<bool()> busy, std::function<void(const std::string&)> changed,
                               QObject* parent)
    : QObject(parent), Busy(std::move(busy)), Changed(std::move(changed)), Watcher(new QFileSystemWatcher(this)),
      Settle(new QTimer(this)) {
    setObjectName(QStringLiteral("ImageFileWatch"));
    Settle->setSingleShot(true);
    Settle->setInterval(SettleMs);
    connect(Watcher, &QFileSystemWatcher::fileChanged, this, &ImageFileWatch::FileChanged);
    // A build that replaces the file (a new one renamed over it) drops it from the watch: the
    // folder says when it comes back.
    connect(Watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& folder) {
        for (const auto& [file, stamp] : Watched)
            if (QFileInfo(file).absolutePath() == folder && !Watcher->files().contains(file)) FileChanged(file);
    });
    connect(Settle, &QTimer::timeout, this, &ImageFileWatch::Tell);
}

ImageFileWatch::Stamp ImageFileWatch::StampOf(const QString& file) {
    const QFileInfo info(file);
    if (!info.exists()) return {};
    return {info.lastModified(), info.size()};
}

void ImageFileWatch::Watch(const std::vector<std::string>& files) {
    if (!Watcher->files().isEmpty()) Watcher->removePaths(Watcher->files());
    if (!Watcher->directories().isEmpty()) Watcher->removePaths(Watcher->directories());
    Watched.clear();
    Pending.clear();
    for (const std::string& name : files) {
        if (name.empty()) continue;
        const QString file = QFileInfo(QString::fromStdString(name)).absoluteFilePath();
        Watched[file] = StampOf(file);
        if (QFileInfo::exists(file)) Watcher->addPath(file);
        const QString folder = QFileInfo(file).absolutePath();
        if (!Watcher->directories().contains(folder)) Watcher->addPath(folder);
    }
}

std::vector<std::string> ImageFileWatch::Files() const {
    std::vector<std::string> files;
    for (const auto& [file, stamp] : Watched) files.push_back(file.toStdString());
    return files;
}

void ImageFileWatch::FileChanged(const QString& file) {
    if (!Watched.count(file)) return;
    // Back in the watch once it is there again (replaced, or written anew).
    if (QFileInfo::exists(file) && !Watcher->files().contains(file)) Watcher->addPath(file);
    Pending.insert(file);
    Settle->start();
}

void ImageFileWatch::Resume() {
    if (!Pending.empty()) Settle->start();
}

void ImageFileWatch::Tell() {
    if (Telling) return;
    // Looked at again a moment later (Resume tells it at once when a command ends).
    if (Busy()) {
        Settle->start();
        return;
    }
    Telling = true;
    const std::set<QString> pending = std::exchange(Pending, {});
    for (const QString& file : pending) {
        auto watched = Watched.find(file);
        if (watched == Watched.end() || !QFileInfo::exists(file)) continue;
        const Stamp now = StampOf(file);
        if (now == watched->second) continue;
        watched->second = now;
        // The window may load the file again meanwhile, which watches it anew.
        Changed(file.toStdString());
    }
    Telling = false;
}
