// The lists of names that --files-from reads: a file, or standard input
// for "-", with one name a line (a Windows line end is taken as one) or,
// with --null, names ended by NUL bytes as find -print0 writes them. Empty
// names are skipped.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class CliInvocation;

// The names' bytes, as the list holds them. False with *error (the file,
// and the system's reason) when the list cannot be read.
bool readNameList(const QString &file, bool nulSeparated, QList<QByteArray> &names, QString *error);

// The names of the command's --files-from list, ended as --null says; none
// when no list was given. False when the list cannot be read, after the
// reason on stderr (unless a signal stopped the read: the program then
// ends with "interrupted").
bool readFilesFrom(const CliInvocation &call, QList<QByteArray> &names);
