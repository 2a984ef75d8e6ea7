/*
 * Runs reads on one worker thread and hands each result back through the event loop of the thread
 * that owns the reader. start() leaves a function and its ticket in a single slot, run() takes
 * them out, and deliver() passes the item on only while its ticket still equals m_wanted. run()
 * touches neither m_wanted nor m_delivered, so these need no lock.
 */
#include "previewreader.h"

#include <memory>

namespace {

std::function<void()> &readGate()
{
    static std::function<void()> gate;
    return gate;
}

} // namespace

PreviewReader::PreviewReader(std::function<void(PreviewItem)> shown, QObject *parent) :
        QObject(parent), m_shown(std::move(shown))
{
}

PreviewReader::~PreviewReader()
{
    {
        // Set under the lock, so that it cannot fall between run()'s test of the flag and its
        // wait, where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_next = nullptr;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void PreviewReader::setReadGate(std::function<void()> gate)
{
    readGate() = std::move(gate);
}

void PreviewReader::start(std::function<PreviewItem()> read)
{
    const quint64 ticket = ++m_wanted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_next = std::move(read);
        m_nextTicket = ticket;
    }
    m_wake.notify_all();
    // The thread is started with the first read.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

void PreviewReader::drop()
{
    // With m_wanted at 3 both become 4: a late result with ticket 3 is ignored, and busy() is
    // false.
    m_delivered = ++m_wanted;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_next = nullptr;
}

void PreviewReader::run()
{
    for (;;) {
        std::function<PreviewItem()> read;
        quint64 ticket = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_next; });
            if (m_stop)
                return;
            read = std::move(m_next);
            // A moved-from std::function may still test as set, which would end the next wait at
            // once.
            m_next = nullptr;
            ticket = m_nextTicket;
        }
        if (const std::function<void()> &gate = readGate())
            gate();
        auto item = std::make_shared<PreviewItem>(read());
        // Dropped with the reader when it goes first.
        QMetaObject::invokeMethod(
            this, [this, ticket, item] { deliver(ticket, std::move(*item)); }, Qt::QueuedConnection);
    }
}

void PreviewReader::deliver(quint64 ticket, PreviewItem item)
{
    if (ticket != m_wanted)
        return; // replaced meanwhile
    m_delivered = ticket;
    m_shown(std::move(item));
}
