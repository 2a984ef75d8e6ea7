#include "system/threadgroup.h"

#include <exception>

int ThreadGroup::start(int count, const std::function<void(int)> &body)
{
    const size_t before = m_threads.size();
    try {
        m_threads.reserve(m_threads.size() + size_t(count > 0 ? count : 0));
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back(body, i);
    } catch (const std::exception &) {
        // No more threads (or no memory for their stacks): the ones that
        // started do the work.
    }
    return int(m_threads.size() - before);
}

void ThreadGroup::join()
{
    for (std::thread &t : m_threads)
        if (t.joinable())
            t.join();
    m_threads.clear();
}
