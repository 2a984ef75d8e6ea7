/*
 * Turns the result code of an extraction run into words and fills a result box with them. The box
 * function gets its wording from the text function, so the code's sentence reads the same in
 * either place. Both only build values and show nothing themselves.
 */
#include "format/extractresult.h"

QString extractResultText(int code, const QString &subject)
{
    switch (code) {
    case extract::kAborted:
        return QStringLiteral("Aborted.");
    case extract::kNoOutputFolder:
        return QStringLiteral("Output Folder Not Found.");
    case extract::kOpenError:
        return QStringLiteral("File Open Error.");
    case extract::kWriteError:
        return QStringLiteral("File Write Error.");
    case extract::kReadError:
        return QStringLiteral("File Read Error.");
    case extract::kLz4Error:
        return QStringLiteral("Decompress(LZ4) Error.");
    case extract::kZlibError:
        return QStringLiteral("Decompress(zlib) Error.");
    case extract::kUnsafeName:
        return QStringLiteral("Unsafe Entry Name: ") + subject;
    case extract::kInvalidName:
        return QStringLiteral("Invalid Entry Name: ") + subject;
    case extract::kUnsupportedFormat:
        return QStringLiteral("Unsupported DXGI Format ") + subject;
    case extract::kVer3General:
        return QStringLiteral("Ver.3 General.");
    case extract::kNoMemory:
        return QStringLiteral("Out of Memory.");
    case extract::kNoArchive:
        return QStringLiteral("System Error.");
    default:
        // Positive codes have no case of their own and all read as complete; zero was caught above
        // as aborted.
        return code > 0 ? QStringLiteral("Complete.") : QString();
    }
}

ResultBox extractResultBox(int code, const QString &subject, const QString &detail)
{
    ResultBox box;
    box.text = QStringLiteral("Extract All");
    // An aborted run (0) counts as information, not as a failure, and its detail is dropped.
    if (code >= 0) {
        box.icon = BoxIcon::Information;
        box.informativeText = extractResultText(code, subject);
    } else {
        box.icon = BoxIcon::Warning;
        // For kUnsafeName with subject "../x" this gives "Extract All Error.\n Unsafe Entry Name:
        // ../x".
        box.informativeText = QStringLiteral("Extract All Error.\n ") + extractResultText(code, subject);
        if (!detail.isEmpty())
            box.informativeText += QLatin1Char('\n') + detail;
    }
    return box;
}
