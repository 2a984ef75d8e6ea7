// A long run's progress as korvo-cli shows it on a terminal: one status
// line on stderr, redrawn in place at most ten times a second, with the
// steps and bytes done of their totals, the rate and the time left:
//   "1,234/4,211 files  512.0 MiB/1.2 GiB  85.3 MiB/s  12 s left"
// and, when the run is over, one line that sums it up. In a log or a pipe,
// or with --quiet, it shows nothing at all.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

class ProgressMeter {
public:
    // shown: whether to draw at all (stderr is a terminal and not --quiet).
    // noun: what the steps are ("files", "entries").
    ProgressMeter(bool shown, const QString &noun);

    bool shown() const { return m_shown; }
    void setTotals(uint64_t steps, uint64_t bytes);
    // Redraws when a tenth of a second has passed since the last time (or
    // at once with force).
    void update(uint64_t steps, uint64_t bytes, bool force = false);
    // Erases the status line.
    void clear();
    // Erases the status line and prints summary in its place.
    void finish(const QString &summary);
    double elapsedSeconds() const;

private:
    const bool m_shown;
    const QString m_noun;
    uint64_t m_totalSteps = 0;
    uint64_t m_totalBytes = 0;
    QElapsedTimer m_started;
    qint64 m_drawnAt = -1;
};

// The status line after seconds of a run: "1,234/4,211 files  512.0
// MiB/1.2 GiB", then the rate and the time left once half a second has
// passed and bytes are done.
QString progressLineText(const QString &noun, uint64_t steps, uint64_t totalSteps, uint64_t bytes, uint64_t totalBytes,
                         double seconds);
