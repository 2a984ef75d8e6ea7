#include "commands.h"

// Not built yet.
int runVerify(const QStringList &)
{
    cliError(QStringLiteral("'verify' is not available in this build yet"));
    return 2;
}
