// The "Extract All" result box of an extraction run.
#pragma once

#include "format/extractresult.h"
#include "report/resultbox.h"

// A failure's informative text is "Extract All Error.\n " and the code's
// text, then detail on a line of its own when there is one; Complete and
// Aborted say only their text.
ResultBox extractResultBox(ExtractCode code, const QString &subject = QString(), const QString &detail = QString());
ResultBox extractResultBox(const ExtractResult &result);
