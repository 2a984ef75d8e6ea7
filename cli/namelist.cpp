/*
 * Reads a list of names as raw bytes from a file or standard input and splits it. readNameList
 * hands its error text back, while readFilesFrom looks up the options for it and prints that text.
 */
#include "namelist.h"

#include "command.h"
#include "output.h"

#include "system/interruption.h"
#include "system/standardstreams.h"

#include <QFile>

bool readNameList(const QString &file, bool nulSeparated, QList<QByteArray> &names, QString *error)
{
    QByteArray bytes;
    QString reason;
    if (file == QLatin1String("-")) {
        // Passing interrupted lets a signal end a read that is waiting for input.
        if (!readStandardInput(bytes, &reason, interrupted)) {
            *error = QStringLiteral("cannot read the list of names from standard input: %1").arg(reason);
            return false;
        }
    } else {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the list of names %1: %2").arg(file, f.errorString());
            return false;
        }
        bytes = f.readAll();
        // readAll returns whatever it got, so an error partway shows only in the file's error
        // state.
        if (f.error() != QFileDevice::NoError) {
            *error = QStringLiteral("cannot read the list of names %1: %2").arg(file, f.errorString());
            return false;
        }
    }
    names.clear();
    // "a\r\nb\n" splits into "a\r", "b" and an empty piece, which leaves "a" and "b". In NUL mode
    // a line feed or carriage return stays part of the name.
    for (QByteArray name : bytes.split(nulSeparated ? '\0' : '\n')) {
        if (!nulSeparated && name.endsWith('\r'))
            name.chop(1);
        if (!name.isEmpty())
            names << name;
    }
    return true;
}

bool readFilesFrom(const CliInvocation &call, QList<QByteArray> &names)
{
    names.clear();
    const ParsedArgs::Given *list = call.args.last("files-from");
    if (!list)
        return true;
    QString error;
    if (readNameList(list->value, call.args.has("null"), names, &error))
        return true;
    if (!interrupted())
        cliError(error);
    return false;
}
