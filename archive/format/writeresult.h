// Result codes of writeArchive and their texts, in one place.
#pragma once

#include <QString>

// How writing an archive ended. The numbers are the ones korvo-cli prints
// (writeCodeNumber).
enum class WriteCode : int {
    Complete = 1,
    Cancelled = 0,
    EmptyList = -1, // nothing to write; no box
    OpenError = -2, // a file cannot be opened or created
    WriteError = -3, // a write is short
    ReadError = -4, // a read is short or fails
    Lz4Error = -5, // LZ4 coding fails
    ZlibError = -6, // zlib coding fails
    DdsFileError = -9, // not a DDS file, or one shorter than its header and data, or too large
    DdsFormatError = -10, // pixel format not supported
    FileTooLarge = -11, // an input file of 4 GiB or more
    OutOfMemory = -12, // the work buffers could not be allocated
    ReplaceError = -13, // the finished archive could not be moved into place
};

inline int writeCodeNumber(WriteCode code)
{
    return int(code);
}

// Complete and Cancelled are not failures, nor is EmptyList (there was
// nothing to do); every other code is.
inline bool isWriteFailure(WriteCode code)
{
    return int(code) < 0 && code != WriteCode::EmptyList;
}

// What a failure concerns: the loose file being stored (or the archive, for
// its replacement), the folder for errors of the folder the archive is made
// in, and the system's or the check's reason. Any part may be empty.
struct WriteDetail {
    QString file;
    QString folder;
    QString reason;
};

// The detail text of a failure code ("" when the code has none).
QString writeResultText(WriteCode code);

// How writing an archive ended: the code and what a failure concerns.
struct WriteResult {
    WriteCode code = WriteCode::Complete;
    WriteDetail detail;
};
