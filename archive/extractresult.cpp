/*
 * Turns an extraction result code into a message line and a closing box, which wraps that same
 * line so the two agree.
 */
#include "extractresult.h"

// detail is used only for an unsafe name and an unsupported format, where it carries the entry
// name or the format number; elsewhere it is ignored.
QString extractResultText(int code, const QString &detail)
{
    switch (code) {
    case extract::kAborted:
        return QStringLiteral("Aborted.");
    case extract::kSystemError:
        return QStringLiteral("System Error.");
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
        return QStringLiteral("Unsafe Entry Name: ") + detail;
    case extract::kUnsupportedFormat:
        return QStringLiteral("Unsupported DXGI Format ") + detail;
    case extract::kVer3General:
        return QStringLiteral("Ver.3 General.");
    case extract::kNoMemory:
        return QStringLiteral("Out of Memory.");
    default:
        // A positive code not listed above reads as success, while zero or an unlisted negative
        // code gives an empty text.
        return code > 0 ? QStringLiteral("Complete.") : QString();
    }
}

ResultBox extractResultBox(int code, const QString &detail)
{
    ResultBox box;
    box.text = QStringLiteral("Extract All");
    // The sign alone picks the icon and whether the error heading is added.
    if (code >= 0) {
        box.icon = BoxIcon::Information;
        box.informativeText = extractResultText(code, detail);
    } else {
        box.icon = BoxIcon::Warning;
        box.informativeText = QStringLiteral("Extract All Error.\n ") + extractResultText(code, detail);
    }
    return box;
}
