// Starts the disk on ranges of a file being written, from a thread of its
// own, so that the thread that writes never waits for the disk's queue and
// the flush at the end has little left to do. Without it (another system,
// or no thread to be had) the flush at the end does all.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

class WriteBehind {
public:
    WriteBehind() = default;
    WriteBehind(const WriteBehind &) = delete;
    WriteBehind &operator=(const WriteBehind &) = delete;
    ~WriteBehind() { stop(); }

    // Starts the thread for the file's descriptor (Linux only).
    void start(int fd);
    bool running() const { return m_thread.joinable(); }
    // The bytes from..to have been written: let the disk start on them.
    void add(uint64_t from, uint64_t to);
    // Ranges not yet started are left to the flush at the end.
    void stop();

private:
    void run();

    int m_fd = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_added;
    std::deque<std::pair<uint64_t, uint64_t>> m_ranges;
    bool m_stopping = false;
};
