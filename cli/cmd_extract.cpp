#include "commands.h"

// Not built yet.
int runExtract(const QStringList &)
{
    cliError(QStringLiteral("'extract' is not available in this build yet"));
    return 2;
}
