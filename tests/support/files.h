// File helpers for tests: whole files in and out, fixtures in a temporary
// folder, and the files found below a folder.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class QTemporaryDir;

// The file's bytes; an empty array when it cannot be read.
QByteArray readWholeFile(const QString &path);
// Writes the file whole, creating its folders; false when any step fails.
bool writeWholeFile(const QString &path, const QByteArray &bytes);

// Writes a fixture to dir/name and returns its path. A fixture that cannot
// be written ends the test run, since nothing after it would mean anything.
QString writeFixture(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);

// Skips the test where QFile::link makes no symbolic link: on Windows it
// makes a shortcut (a .lnk file), and a symbolic link needs a privilege
// that a user does not have by default.
#if defined(Q_OS_WIN)
#define SKIP_WITHOUT_SYMBOLIC_LINKS() QSKIP("QFile::link makes a shortcut (.lnk) on Windows, not a symbolic link")
#else
#define SKIP_WITHOUT_SYMBOLIC_LINKS() (void)0
#endif

// The names directly in folder, files and folders, hidden ones too, sorted.
QStringList entriesIn(const QString &folder);

// The files below root (hidden ones too, in every sub-folder), as sorted
// paths relative to root.
QStringList filesBelow(const QString &root);
// The same files with their contents, keyed by relative path.
QMap<QString, QByteArray> fileContentsBelow(const QString &root);
