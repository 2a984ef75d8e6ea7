// Reading what the preview shows on a thread of its own, so that the
// window goes on answering while a large texture is read, decoded and laid
// out. One read is wanted at a time: a newer one replaces an older one not
// begun yet, and the result of one that was replaced while it ran is
// dropped, so the preview ends on the last one asked for.
#pragma once

#include "previewcontent.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class PreviewReader : public QObject {
    Q_OBJECT

public:
    // shown(item) is called on the thread that made the reader, through its
    // event loop, with the result of the read still wanted.
    PreviewReader(std::function<void(PreviewItem)> shown, QObject *parent = nullptr);
    // Waits for the read at work (its result is dropped).
    ~PreviewReader() override;

    void start(std::function<PreviewItem()> read);
    // No read is wanted any more: one not begun is dropped, the result of
    // the one at work too.
    void drop();
    // A read is wanted whose result has not been shown yet.
    bool busy() const { return m_wanted != m_delivered; }

    // For tests: called on the reader's thread before each read.
    static void setReadGate(std::function<void()> gate);

private:
    void run();
    void deliver(quint64 ticket, PreviewItem item);

    std::function<void(PreviewItem)> m_shown;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<PreviewItem()> m_next; // guarded by m_mutex
    quint64 m_nextTicket = 0; // guarded by m_mutex
    bool m_stop = false; // guarded by m_mutex
    quint64 m_wanted = 0; // the calling thread's: the last start
    quint64 m_delivered = 0; // the last start shown or dropped
    std::thread m_thread;
};
