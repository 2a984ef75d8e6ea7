/*
 * Turns an extraction result into the sentence shown to the user, through one switch over the
 * codes that both overloads share.
 */
#include "format/extractresult.h"

QString extractResultText(ExtractCode code, const QString &subject)
{
    // The switch has no default, so a compiler that checks enum switches can point out a code
    // added without a text.
    switch (code) {
    case ExtractCode::Aborted:
        return QStringLiteral("Aborted.");
    case ExtractCode::NoOutputFolder:
        return QStringLiteral("Output Folder Not Found.");
    case ExtractCode::OpenError:
        return QStringLiteral("File Open Error.");
    case ExtractCode::WriteError:
        return QStringLiteral("File Write Error.");
    case ExtractCode::ReadError:
        return QStringLiteral("File Read Error.");
    case ExtractCode::Lz4Error:
        return QStringLiteral("Decompress(LZ4) Error.");
    case ExtractCode::ZlibError:
        return QStringLiteral("Decompress(zlib) Error.");
    case ExtractCode::UnsafeName:
        return QStringLiteral("Unsafe Entry Name: ") + subject;
    case ExtractCode::InvalidName:
        return QStringLiteral("Invalid Entry Name: ") + subject;
    case ExtractCode::UnsupportedFormat:
        return QStringLiteral("Unsupported DXGI Format ") + subject;
    case ExtractCode::NoMemory:
        return QStringLiteral("Out of Memory.");
    case ExtractCode::NoArchive:
        return QStringLiteral("System Error.");
    case ExtractCode::Complete:
        return QStringLiteral("Complete.");
    }
    // Reached only when an int outside the enumerators was cast to ExtractCode; the text is then
    // empty.
    return QString();
}

QString extractResultText(const ExtractResult &result)
{
    // result.detail is not part of the text, so a caller that wants the where and why has to show
    // it separately.
    return extractResultText(result.code, result.subject);
}
