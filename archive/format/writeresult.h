// Result codes of writeArchive and the texts of its result box, in one place.
#pragma once

#include "progress.h"
#include "format/resultcodes.h"

#include <QString>

namespace writecode {
constexpr int kComplete = 1;
constexpr int kCancelled = 0;
constexpr int kEmptyList = -1; // nothing to write; no box
constexpr int kOpenError = resultcode::kOpenError;
constexpr int kWriteError = resultcode::kWriteError;
constexpr int kReadError = resultcode::kReadError;
constexpr int kLz4Error = resultcode::kLz4Error;
constexpr int kZlibError = resultcode::kZlibError;
constexpr int kDdsFileError = -9; // not a DDS file, or one shorter than its header and data, or too large
constexpr int kDdsFormatError = -10; // pixel format not supported
constexpr int kFileTooLarge = -11; // an input file of 4 GiB or more
constexpr int kOutOfMemory = -12; // the work buffers could not be allocated
constexpr int kReplaceError = -13; // the finished archive could not be moved into place
} // namespace writecode

// What a failure concerns: the loose file being stored (or the archive, for
// its replacement), the folder for errors of the folder the archive is made
// in, and the system's or the check's reason. Any part may be empty.
struct WriteDetail {
    QString file;
    QString folder;
    QString reason;
};

// The detail text of a failure code ("" when the code has none).
QString writeResultText(int code);

// The box writeArchive shows for a result (none is shown for kEmptyList).
// A failure's informative text is "Save Archive Error.\n %s" with the
// code's text, followed by a line for each part of the detail.
ResultBox writeResultBox(int code, const WriteDetail &detail = WriteDetail());
