/*
 * Words the outcome of saving an archive and builds the box for it. The box takes its failure
 * sentence from the code's text and adds whatever details the caller supplied.
 */
#include "format/writeresult.h"

QString writeResultText(int code)
{
    switch (code) {
    case writecode::kOpenError:
        return QStringLiteral("File Open Error.");
    case writecode::kWriteError:
        return QStringLiteral("File Write Error.");
    case writecode::kReadError:
        return QStringLiteral("File Read Error.");
    case writecode::kLz4Error:
        return QStringLiteral("Compress(LZ4) Error.");
    case writecode::kZlibError:
        return QStringLiteral("Compress(zlib) Error.");
    case writecode::kDdsFileError:
        return QStringLiteral("DDS File Error.");
    case writecode::kFileTooLarge:
        return QStringLiteral("File Too Large (4 GiB or more).");
    case writecode::kOutOfMemory:
        return QStringLiteral("Out of Memory.");
    case writecode::kReplaceError:
        return QStringLiteral("File Rename Error.");
    default:
        return QString();
    }
}

ResultBox writeResultBox(int code, const WriteDetail &detail)
{
    ResultBox box;
    box.text = QStringLiteral("Save Archive");
    // Zero is a cancelled run and is reported as information, like success.
    if (code >= 0) {
        box.icon = BoxIcon::Information;
        box.informativeText = code ? QStringLiteral("Complete.") : QStringLiteral("Aborted.");
    } else {
        box.icon = BoxIcon::Warning;
        // asprintf reads %s as UTF-8, hence the conversion; the temporary bytes live until the
        // statement ends.
        box.informativeText = QString::asprintf("Save Archive Error.\n %s", writeResultText(code).toUtf8().constData());
        // Empty parts leave no line behind. A read error with only file "a.dds" gives "Save
        // Archive Error.\n File Read Error.\nFile: a.dds".
        if (!detail.folder.isEmpty())
            box.informativeText += QStringLiteral("\nFolder: ") + detail.folder;
        if (!detail.file.isEmpty())
            box.informativeText += QStringLiteral("\nFile: ") + detail.file;
        if (!detail.reason.isEmpty())
            box.informativeText += QStringLiteral("\nReason: ") + detail.reason;
    }
    return box;
}
