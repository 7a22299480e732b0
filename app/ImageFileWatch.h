#pragma once
// Watches the files the images hold, for the edit, build, program loop: when one of them changes
// on disk (a new build), the window is told once the writing has settled, so that it can offer
// to load it again. A change while a command runs (or a box is open) is told when it has ended. Only a
// change of contents counts (the file's time or size), not a touch of its permissions.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QTimer;

class ImageFileWatch final : public QObject {
    Q_OBJECT
public:
    // busy: true while a change must wait (a command runs); changed: a watched file changed.
    ImageFileWatch(std::function<bool()> busy, std::function<void(const std::string&)> changed, QObject* parent);

    // The files to watch from now on, each as it stands now; a change seen before is forgotten.
    void Watch(const std::vector<std::string>& files);
    // The files watched.
    std::vector<std::string> Files() const;
    // A command has ended: a change it waited for is told now.
    void Resume();

    // How long a file must stay unchanged before the change is told: a build writes in steps.
    static constexpr int SettleMs = 300;

private:
    struct Stamp {
        QDateTime Modified;
        qint64 Size = -1;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const QString& file);
    void FileChanged(const QString& file);
    void Tell();

    std::function<bool()> Busy;
    std::function<void(const std::string&)> Changed;
    QFileSystemWatcher* Watcher;
    QTimer* Settle;
    std::map<QString, Stamp> Watched;
    std::set<QString> Pending;
    bool Telling = false;
};
