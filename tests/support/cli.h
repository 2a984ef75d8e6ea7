// korvo-cli run as a program by the tests.
#pragma once

#include <QString>
#include <QStringList>

// The korvo-cli built beside the tests (build/cli/ next to build/tests/).
QString korvoCliPath();

struct CliRun {
    int exitCode = -1; // -1 when it did not finish in time, -2 when it crashed
    QString out;
    QString err;
};

// Runs korvo-cli with args in workingDir (the test's own when empty).
CliRun runKorvoCli(const QStringList &args, const QString &workingDir = QString());
