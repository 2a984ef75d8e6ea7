// Reading archives for the browser on a thread of its own, in load order:
// each archive read, or why it could not be, is handed to the GUI thread
// as soon as it is done, so that the window adds it to its table and goes
// on answering while the next ones are read.
#pragma once

#include "browsermodel.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Ba2Archive;

class ArchiveLoading : public QObject {
    Q_OBJECT

public:
    struct Read {
        QString path;
        std::shared_ptr<Ba2Archive> archive; // null when it could not be read
        QString error; // "name: reason"
    };

    // build, when given, makes the table's model for the archives read so
    // far on the loading thread (BrowserModel::builder), whenever the GUI
    // thread has taken the one before, and once more after the last.
    using Build = std::function<std::shared_ptr<BrowserModel>(const BrowserModel::ReadArchives &)>;
    explicit ArchiveLoading(QStringList paths, Build build = {}, QObject *parent = nullptr);
    // Stops after the archive at work and waits for it.
    ~ArchiveLoading() override;

    void start();
    // No more archives are read after the one at work.
    void stop() { m_stop = true; }
    bool finished() const { return m_finished; }
    // What was read since the last call, in load order, and the latest
    // model built (null when none was since the last call).
    std::vector<Read> take(std::shared_ptr<BrowserModel> *built = nullptr);

signals:
    // Something is to be taken (sent once until it is taken), or the
    // reading has finished.
    void arrived();

private:
    void run();
    void post();

    const QStringList m_paths;
    const Build m_build;
    std::mutex m_mutex;
    std::vector<Read> m_read; // guarded by m_mutex
    std::shared_ptr<BrowserModel> m_built; // guarded by m_mutex
    std::atomic<bool> m_posted{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
