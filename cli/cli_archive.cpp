#include "cli_archive.h"
#include "commands.h"

#include <cstdio>

bool openArchiveForCli(Ba2Archive &archive, const QString &path)
{
    if (archive.readArchive(path, ProgressHooks()))
        return true;
    cliError(QStringLiteral("cannot read %1: %2 [%3]")
                 .arg(path, archive.readError, QString::fromLatin1(readReasonCode(archive.readReason))));
    return false;
}

void cliOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}
