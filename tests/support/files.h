// Small file helpers for tests.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

QByteArray readWholeFile(const QString &path);
bool writeWholeFile(const QString &path, const QByteArray &bytes);

// Every file below root (hidden ones and dangling links too) as a relative
// "a/b.txt" path, sorted.
QStringList listFilesBelow(const QString &root);
