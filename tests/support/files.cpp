/*
 * Reads and writes whole files and lists folders for the tests. The listings are sorted, so that
 * they can be compared with fixed lists.
 */
#include "files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

QByteArray readWholeFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write counts as a failure too, and may leave a partial file behind.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString writeFixture(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    if (!dir.isValid() || !writeWholeFile(path, bytes))
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

QStringList entriesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList filesBelow(const QString &root)
{
    QStringList out;
    const QDir base(root);
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << base.relativeFilePath(it.next());
    // QDirIterator promises no order, so the paths are sorted here.
    out.sort();
    return out;
}

QMap<QString, QByteArray> fileContentsBelow(const QString &root)
{
    QMap<QString, QByteArray> out;
    // A file that cannot be read appears with empty contents, just like one that is empty.
    for (const QString &relative : filesBelow(root))
        out.insert(relative, readWholeFile(root + QLatin1Char('/') + relative));
    return out;
}
