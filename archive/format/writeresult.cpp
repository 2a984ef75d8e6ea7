/*
 * Maps a write code to a fixed text that carries no values; the file, folder and reason travel
 * beside it in WriteDetail.
 */
#include "format/writeresult.h"

QString writeResultText(WriteCode code)
{
    switch (code) {
    case WriteCode::OpenError:
        return QStringLiteral("File Open Error.");
    case WriteCode::WriteError:
        return QStringLiteral("File Write Error.");
    case WriteCode::ReadError:
        return QStringLiteral("File Read Error.");
    case WriteCode::Lz4Error:
        return QStringLiteral("Compress(LZ4) Error.");
    case WriteCode::ZlibError:
        return QStringLiteral("Compress(zlib) Error.");
    case WriteCode::DdsFileError:
        return QStringLiteral("DDS File Error.");
    case WriteCode::FileTooLarge:
        return QStringLiteral("File Too Large (4 GiB or more).");
    case WriteCode::OutOfMemory:
        return QStringLiteral("Out of Memory.");
    case WriteCode::ReplaceError:
        return QStringLiteral("File Rename Error.");
    // Complete, Cancelled, EmptyList and DdsFormatError end here. isWriteFailure counts the last
    // as a failure, so an empty text does not mean success.
    default:
        return QString();
    }
}
