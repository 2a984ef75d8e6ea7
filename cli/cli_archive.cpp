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

bool takeJobsOption(const QStringList &args, int &i, int &jobs, int &status)
{
    const QString &a = args[i];
    QString value;
    if (a == QLatin1String("--jobs")) {
        if (i + 1 >= args.size()) {
            cliError(QStringLiteral("option --jobs needs a value"));
            status = exitstatus::kUsage;
            return true;
        }
        value = args[++i];
    } else if (a.startsWith(QLatin1String("--jobs="))) {
        value = a.mid(7);
    } else {
        return false;
    }
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || n < 1 || n > 1024) {
        cliError(QStringLiteral("invalid value '%1' for --jobs").arg(value));
        status = exitstatus::kUsage;
        return true;
    }
    jobs = n;
    return true;
}

void cliOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}
