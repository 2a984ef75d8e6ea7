// The engine's progress hooks for a run over steps in order (the entries
// of an extraction or a verification, the files of a save), as korvo-cli
// binds them: the engine's value(i) says the steps before i are done, which
// moves the progress meter by their bytes and hands each step done to
// stepDone (to name it); a second range marks the end of a complete run.
// The engine's Cancel question is answered by whether a signal (Ctrl-C,
// SIGTERM) asked the program to stop.
#pragma once

#include "progress.h"
#include "progressmeter.h"

#include <cstdint>
#include <functional>
#include <vector>

class StepHooks {
public:
    // stepBytes: the bytes of each step, in order.
    StepHooks(ProgressMeter &meter, std::vector<uint64_t> stepBytes);

    // Called once for each step done, in order.
    std::function<void(size_t step)> stepDone;

    ProgressHooks hooks();
    size_t stepsDone() const { return m_done; }
    uint64_t bytesDone() const { return m_doneBytes; }
    uint64_t totalBytes() const { return m_totalBytes; }

private:
    void advanceTo(size_t step);

    ProgressMeter &m_meter;
    const std::vector<uint64_t> m_stepBytes;
    uint64_t m_totalBytes = 0;
    size_t m_done = 0;
    uint64_t m_doneBytes = 0;
    bool m_counted = false; // the first range, which counts the steps, has come
};
