#include "commands.h"

// Not built yet.
int runList(const QStringList &)
{
    cliError(QStringLiteral("'list' is not available in this build yet"));
    return 2;
}
