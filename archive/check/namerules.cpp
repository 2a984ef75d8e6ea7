/*
 * Judges a file by its archive name and size, without opening it. checkFileName lowers the name
 * once and compares it with lower-case endings, so letter case does not matter. The junk, sound
 * and image rules are tested independently, and one file can break several.
 */
#include "check/namerules.h"

namespace {

bool endsWithAny(const QString &lower, std::initializer_list<const char *> ends)
{
    for (const char *e : ends)
        if (lower.endsWith(QLatin1String(e)))
            return true;
    return false;
}

// Why the name is junk ("" when it is not).
QString junkReason(const QString &lower, uint64_t size)
{
    // Without a slash lastIndexOf gives -1, and the whole name is taken.
    const QString file = lower.mid(lower.lastIndexOf(QLatin1Char('/')) + 1);
    if (file == QLatin1String("thumbs.db") || file == QLatin1String("desktop.ini") ||
        file == QLatin1String(".ds_store"))
        return QStringLiteral("the desktop's own file");
    // The slashes make it match a whole folder name: "myfomod/a.txt" is not caught.
    if (lower.startsWith(QLatin1String("fomod/")) || lower.contains(QLatin1String("/fomod/")))
        return QStringLiteral("an installer's fomod/ folder");
    if (endsWithAny(file, {".bak", ".tmp"}))
        return QStringLiteral("a backup or temporary file");
    if (file.endsWith(QLatin1String(".dds.dds")))
        return QStringLiteral("a doubled extension (.dds.dds)");
    if (file.contains(QLatin1String(" - copy")))
        return QStringLiteral("a copy left behind (\" - Copy\")");
    // The first reason found wins, so an empty "a.bak" is called a backup, not an empty file.
    if (size == 0)
        return QStringLiteral("an empty file");
    return QString();
}

} // namespace

bool isWaveName(const QString &name)
{
    return name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive);
}

bool belongsStored(const QString &name)
{
    return endsWithAny(name.toLower(), {".wav", ".xwm", ".fuz", ".lip", ".strings", ".dlstrings", ".ilstrings"});
}

void checkFileName(const QString &name, uint64_t size, const QString &file, const QString &entry, CheckReport &report)
{
    const QString lower = name.toLower();
    const QString junk = junkReason(lower, size);
    // No return here: "textures/a - copy.png" is reported as junk and again as an image that is no
    // DDS.
    if (!junk.isEmpty())
        report.add(rule::kJunk, file, entry, junk + QStringLiteral(": it should not ship"));
    if (endsWithAny(lower, {".mp3", ".m4a", ".ogg", ".flac"}))
        report.add(rule::kSoundFormat, file, entry,
                   QStringLiteral("the game plays no %1 sound: use .wav (PCM), .xwm or .fuz")
                       .arg(lower.mid(lower.lastIndexOf(QLatin1Char('.')))));
    // Only known image endings count, so "textures/readme.txt" passes. The folder must begin the
    // name.
    if (lower.startsWith(QLatin1String("textures/")) && !lower.endsWith(QLatin1String(".dds")) &&
        endsWithAny(
            lower, {".png", ".tga", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".psd", ".gif", ".webp", ".hdr", ".exr"}))
        report.add(rule::kTextureNotDds, file, entry,
                   QStringLiteral("an image that is no DDS file: the game loads DDS textures only"));
}
