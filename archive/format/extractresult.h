// The result codes of an extraction run and the words the user sees for
// them, in one table shared by the window, korvo-cli and the tests.
#pragma once

#include <QString>

// The numbers are the ones korvo-cli and the window print
// (extractCodeNumber); -9 is no longer given to any result.
enum class ExtractCode : int {
    Complete = 1,
    Aborted = 0,
    NoOutputFolder = -1, // the output folder does not exist
    OpenError = -2, // an output file cannot be created
    WriteError = -3, // a write to an output file is short
    ReadError = -4, // archive data is missing or cannot be read
    Lz4Error = -5, // an LZ4 item does not decode to its size
    ZlibError = -6, // a zlib item does not inflate to its size
    UnsafeName = -7, // an entry name leads outside the output folder
    UnsupportedFormat = -8, // a texture format no DDS header can describe
    NoMemory = -10, // a work buffer cannot be allocated
    InvalidName = -11, // an entry name that cannot be a file in the output folder
    NoArchive = -12, // no archive has been read (or it was closed): "System Error."
};

// The code's number as it is printed.
inline int extractCodeNumber(ExtractCode code)
{
    return int(code);
}

// Complete and Aborted are not failures; every other code is.
inline bool isExtractFailure(ExtractCode code)
{
    return code != ExtractCode::Complete && code != ExtractCode::Aborted;
}

// How an extraction run (or the streaming of one entry) ended: the code,
// what it concerns (the entry name of UnsafeName and InvalidName, the
// format number of UnsupportedFormat) and, for a failure, the line that
// says where and why ("textures/a.dds: Permission denied"; "" when there is
// none).
struct ExtractResult {
    ExtractCode code = ExtractCode::Complete;
    QString subject;
    QString detail;
    bool complete() const { return code == ExtractCode::Complete; }
};

// The code's text: "Complete.", "Aborted.", "File Read Error.", ... subject
// fills in the entry name of UnsafeName and InvalidName and the format
// number of UnsupportedFormat.
QString extractResultText(ExtractCode code, const QString &subject = QString());
QString extractResultText(const ExtractResult &result);

