/*
 * Reads the archives one after another on a worker thread and hands the results over through
 * m_read and m_built. run() queues a result and calls post(), which has arrived() emitted from the
 * event loop of this object's thread. The receiver calls take(), which empties both and lowers
 * m_posted, so that the next result is announced again. start() is meant for one call, as a
 * running std::thread must not be assigned over.
 */
#include "browserloading.h"

#include "read/ba2archive.h"

#include <QCoreApplication>
#include <QFileInfo>

ArchiveLoading::ArchiveLoading(QStringList paths, Build build, QObject *parent) :
        QObject(parent), m_paths(std::move(paths)), m_build(std::move(build))
{
}

ArchiveLoading::~ArchiveLoading()
{
    // run() uses the mutex and the vectors, so the thread has to end before the members go.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void ArchiveLoading::start()
{
    m_thread = std::thread([this] { run(); });
}

std::vector<ArchiveLoading::Read> ArchiveLoading::take(std::shared_ptr<BrowserModel> *built)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Lowered under the lock that guards the vector: a result queued after this call finds the
    // flag down and is announced.
    m_posted = false;
    std::vector<Read> read;
    read.swap(m_read);
    if (built)
        *built = std::move(m_built);
    // Drops a model the caller did not ask for.
    m_built.reset();
    return read;
}

void ArchiveLoading::run()
{
    BrowserModel::ReadArchives readSoFar;
    size_t built = 0; // of readSoFar
    uint64_t entries = 0; // of readSoFar
    uint64_t entriesBuilt = 0;
    for (const QString &path : m_paths) {
        if (m_stop)
            break;
        Read r;
        r.path = path;
        r.archive = std::make_shared<Ba2Archive>();
        if (!r.archive->readArchive(path, ProgressHooks())) {
            r.error = QFileInfo(path).fileName() + QStringLiteral(": ") + r.archive->readError;
            r.archive.reset();
        } else {
            // A QObject can be moved only from the thread it lives in, so this has to happen here.
            if (QCoreApplication *app = QCoreApplication::instance())
                r.archive->file.moveToThread(app->thread()); // where it is used from now on
            readSoFar.emplace_back(path, r.archive);
            entries += r.archive->fileCount;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_read.push_back(std::move(r));
        }
        // A new model only when the GUI thread has taken the last one, and
        // once the entries are four times as many: building them all again
        // each time would cost more than everything after the first.
        if (m_build && !m_posted && readSoFar.size() > built && entries >= 4 * entriesBuilt) {
            // Built without the lock, so that take() need not wait for it.
            std::shared_ptr<BrowserModel> model = m_build(readSoFar);
            built = readSoFar.size();
            // After a model of 1000 entries the next waits for 4000. The 1 keeps archives without
            // entries from leaving the threshold at 0.
            entriesBuilt = std::max<uint64_t>(entries, 1);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_built = std::move(model);
        }
        post();
    }
    if (m_build && !m_stop && readSoFar.size() > built) {
        std::shared_ptr<BrowserModel> model = m_build(readSoFar);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_built = std::move(model);
    }
    // Set before the last signal, so that its receiver sees finished() as true. Lowering m_posted
    // makes that signal go out even when an earlier one has not been answered.
    m_finished = true;
    m_posted = false;
    post();
}

void ArchiveLoading::post()
{
    if (!m_posted.exchange(true))
        QMetaObject::invokeMethod(this, [this] { emit arrived(); }, Qt::QueuedConnection);
}
