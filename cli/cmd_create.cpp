#include "commands.h"

// Not built yet.
int runCreate(const QStringList &)
{
    cliError(QStringLiteral("'create' is not available in this build yet"));
    return 2;
}
