// Where the shared reference data lives, relative to the checkout
// (../shared/testdata). A fresh clone has none of it: tests that need it
// skip with a visible reason.
#pragma once

#include <QDir>
#include <QString>
#include <QtTest>

inline QString testDataDir()
{
    return QDir::cleanPath(QStringLiteral(KORVO_TESTDATA_DIR));
}

inline QString testDataPath(const QString &relative)
{
    return testDataDir() + QLatin1Char('/') + relative;
}

// Skips the current test function when the shared data is not there.
#define KORVO_REQUIRE_TESTDATA(relative)                                                                               \
    do {                                                                                                               \
        if (!QFileInfo::exists(testDataPath(relative)))                                                                \
            QSKIP(qPrintable(QStringLiteral("reference data not found: ../shared/testdata/") +                         \
                             QStringLiteral(relative)));                                                               \
    } while (0)
