// Small file helpers for tests.
#pragma once

#include <QByteArray>
#include <QString>

QByteArray readWholeFile(const QString &path);
bool writeWholeFile(const QString &path, const QByteArray &bytes);
