// The result codes of an extraction run and the words the user sees for
// them, in one table shared by the result box, korvo-cli and the tests.
#pragma once

#include "progress.h"
#include "format/resultcodes.h"

#include <QString>

namespace extract {
constexpr int kComplete = 1;
constexpr int kAborted = 0;
constexpr int kNoOutputFolder = -1; // the output folder does not exist
constexpr int kOpenError = resultcode::kOpenError; // an output file cannot be created
constexpr int kWriteError = resultcode::kWriteError; // a write to an output file is short
constexpr int kReadError = resultcode::kReadError; // archive data is missing or cannot be read
constexpr int kLz4Error = resultcode::kLz4Error; // an LZ4 item does not decode to its size
constexpr int kZlibError = resultcode::kZlibError; // a zlib item does not inflate to its size
constexpr int kUnsafeName = -7; // an entry name leads outside the output folder
constexpr int kUnsupportedFormat = -8; // a texture format no DDS header can describe
constexpr int kVer3General = -9; // no longer produced: version 3 general entries are decoded
constexpr int kNoMemory = -10; // a work buffer cannot be allocated
constexpr int kInvalidName = -11; // an entry name that cannot be a file in the output folder
constexpr int kNoArchive = -12; // no archive has been read (or it was closed): "System Error."
} // namespace extract

// The code's text: "Complete.", "Aborted.", "File Read Error.", ... subject
// fills in the entry name of kUnsafeName and kInvalidName and the format
// number of kUnsupportedFormat. Unknown negative codes have the empty text.
QString extractResultText(int code, const QString &subject = QString());

// The "Extract All" result box for the code; a failure's informative text
// is "Extract All Error.\n " and the code's text, then detail on a line of
// its own when there is one.
ResultBox extractResultBox(int code, const QString &subject = QString(), const QString &detail = QString());
