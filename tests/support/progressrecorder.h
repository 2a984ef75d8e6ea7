// Progress hooks that record what the engine reports, for tests.
#pragma once

#include "progress.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>

struct ProgressRecorder {
    // Every call in order: "range 0 3", "value 1", "events", "close".
    QStringList events;
    QList<QPair<int, int>> ranges;
    QList<int> values;
    int closes = 0;
    // Asked at every canceled() with the last value set (-1 before any).
    std::function<bool(int lastValue)> cancelWhen;

    // Answers Cancel once the value has been set to value.
    void cancelAtValue(int value);

    ProgressHooks hooks();

private:
    int m_lastValue = -1;
};
