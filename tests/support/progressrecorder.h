// Progress hooks that record what the engine reports, for tests.
#pragma once

#include "progress.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <cstdint>
#include <functional>

struct ProgressRecorder {
    // Every call in order: "range 0 3", "value 1", "events", "close".
    QStringList events;
    QList<QPair<int, int>> ranges;
    QList<int> values;
    int closes = 0;
    // Asked at every canceled() with the last value set (-1 before any).
    std::function<bool(int lastValue)> cancelWhen;

    // With recordBytes, the bytes reported (setBytes), each with the last
    // value set before it; they are not among the events.
    struct BytesSeen {
        uint64_t done = 0;
        uint64_t total = 0;
        int lastValue = -1;
    };
    bool recordBytes = false;
    QList<BytesSeen> bytes;

    // Answers Cancel once the value has been set to value.
    void cancelAtValue(int value);

    ProgressHooks hooks();

private:
    int m_lastValue = -1;
};
