#include "system/foldercase.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

bool folderIgnoresCase(const QString &folder)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Letters only in the random part, so that its upper case differs.
        QString token;
        for (int i = 0; i < 12; ++i)
            token += QLatin1Char(char('a' + QRandomGenerator::global()->bounded(26)));
        const QString name = QStringLiteral(".korvo-case-") + token + QStringLiteral(".tmp");
        QFile probe(base + name);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (probe.exists())
                continue; // a name that was taken: try another
            return false;
        }
        probe.close();
        const bool ignores = QFileInfo::exists(base + name.toUpper());
        probe.remove(); // our own fresh name
        return ignores;
    }
    return false;
}
