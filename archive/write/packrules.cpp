/*
 * Decides by the archive name alone, without opening the file, where it goes in a pack.
 * packPlaceFor tests the kinds that are left out first and looks at the folder only for the rest.
 * The comparisons are case-sensitive against lower-case text, so callers must pass lower-cased
 * names.
 */
#include "write/packrules.h"

namespace {

// With its '/', so that textures2/a.dds is not taken for a texture. It is matched at the start of
// the name: old/textures/a.dds goes into the general archive.
const char kTexturesFolder[] = "textures/";

QByteArray fileNameOf(const QByteArray &archiveName)
{
    // Without a '/' lastIndexOf gives -1, so mid(0) returns the whole name.
    return archiveName.mid(archiveName.lastIndexOf('/') + 1);
}

bool hasExtension(const QByteArray &name, const char *ext)
{
    return name.endsWith(ext);
}

bool isPlugin(const QByteArray &name)
{
    return hasExtension(name, ".esp") || hasExtension(name, ".esm") || hasExtension(name, ".esl");
}

} // namespace

QString leftOutKindName(LeftOutKind kind, bool plural)
{
    // Stay empty for a value outside the enum.
    const char *one = "";
    const char *many = "";
    switch (kind) {
    case LeftOutKind::Plugin:
        one = "plugin", many = "plugins";
        break;
    case LeftOutKind::Archive:
        one = "archive", many = "archives";
        break;
    case LeftOutKind::ScriptSource:
        one = "script source", many = "script sources";
        break;
    case LeftOutKind::DesktopFile:
        one = "desktop file", many = "desktop files";
        break;
    case LeftOutKind::Excluded:
        one = many = "excluded";
        break;
    case LeftOutKind::NotIncluded:
        one = many = "not included";
        break;
    }
    return QLatin1String(plural ? many : one);
}

bool isDesktopFile(const QByteArray &archiveName)
{
    // Only the last part counts, so these files are found in any folder.
    const QByteArray file = fileNameOf(archiveName);
    return file == "thumbs.db" || file == "desktop.ini" || file == ".ds_store";
}

bool isTopLevelPlugin(const QByteArray &archiveName)
{
    // A plugin in a sub-folder is left out by packPlaceFor as well, but it does not name the pack.
    return !archiveName.contains('/') && isPlugin(archiveName);
}

PackPlace packPlaceFor(const QByteArray &archiveName, LeftOutKind *kind)
{
    LeftOutKind k = LeftOutKind::Plugin;
    bool leftOut = true;
    // Tested before the folder, so textures/thumbs.db is left out rather than reported as
    // NotATexture.
    if (isPlugin(archiveName))
        k = LeftOutKind::Plugin;
    else if (hasExtension(archiveName, ".ba2"))
        k = LeftOutKind::Archive;
    else if (hasExtension(archiveName, ".psc"))
        k = LeftOutKind::ScriptSource;
    else if (isDesktopFile(archiveName))
        k = LeftOutKind::DesktopFile;
    else
        leftOut = false;
    if (leftOut) {
        // kind is written for LeftOut alone; otherwise the caller's value stays as it was.
        if (kind)
            *kind = k;
        return PackPlace::LeftOut;
    }
    if (!archiveName.startsWith(kTexturesFolder))
        return PackPlace::Main;
    return hasExtension(archiveName, ".dds") ? PackPlace::Textures : PackPlace::NotATexture;
}
