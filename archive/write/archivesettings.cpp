/*
 * Derives archive settings from the kinds of files in a list, and separately checks settings
 * before a write. chooseArchiveSettings() branches on the tallies of countLooseFileKinds().
 * archiveSettingsProblem() looks at no files and reports just the first problem it meets.
 */
#include "write/archivesettings.h"

#include "format/ba2format.h"

LooseFileKinds countLooseFileKinds(const std::vector<PathRecord> &records)
{
    LooseFileKinds k;
    k.files = records.size();
    for (const PathRecord &rec : records) {
        switch (rec.extension) {
        case ba2::tag("dds\0"):
            ++k.dds;
            break;
        case ba2::tag("wem\0"):
            ++k.wem;
            k.allCompressible = false;
            break;
        case ba2::tag("fuz\0"):
            ++k.fuz;
            k.allCompressible = false;
            break;
        case ba2::tag("xwm\0"):
            ++k.xwm;
            k.allCompressible = false;
            break;
        case ba2::tag("wav\0"):
            ++k.wav;
            k.allCompressible = false;
            break;
        // These have no counter of their own: they show only in files and in the cleared flag,
        // which no later record sets back.
        case ba2::tag("swf\0"):
        case ba2::tag("pex\0"):
            k.allCompressible = false;
            break;
        default:
            break;
        }
    }
    return k;
}

ArchiveSettingsChoice chooseArchiveSettings(const std::vector<PathRecord> &records)
{
    ArchiveSettingsChoice c;
    c.kinds = countLooseFileKinds(records);
    // Must come before the test for some DDS, which a pure DDS list would also pass. Three files
    // with three DDS end here; two DDS and one wav take the next branch with zlib level 0. An
    // empty list has no DDS and stays compressible, so it gets level 1. Fields a branch does not
    // set keep their defaults from ArchiveSettingsChoice.
    if (c.kinds.allDds()) {
        c.settingsCase = SettingsCase::AllDds;
        c.format = 1;
        c.version = 3;
        c.zlibLevel = 1;
        c.lz4Mode = 1;
    } else if (c.kinds.dds != 0) {
        c.settingsCase = SettingsCase::SomeDds;
        c.zlibLevel = c.kinds.allCompressible ? 1 : 0;
    } else if (c.kinds.allCompressible) {
        c.settingsCase = SettingsCase::NoDdsCompressible;
        c.zlibLevel = 1;
    } else {
        c.settingsCase = SettingsCase::NoDdsStored;
        c.zlibLevel = 0;
    }
    return c;
}

QString archiveSettingsProblem(const WriteOptions &options)
{
    const uint32_t v = uint32_t(options.version);
    if (v != 1 && v != 2 && v != 3 && v != 7 && v != 8)
        return QStringLiteral("version %1 is not one the games load (1, 2, 3, 7 or 8)").arg(v);
    const int mode = int(options.lz4Mode);
    // Only the setting that goes with the version is checked: version 3 passes with any zlib
    // level, the others with any LZ4 mode.
    if (v == 3 && (mode < 0 || mode > 2))
        return QStringLiteral("LZ4 mode %1 is not 0, 1 or 2").arg(mode);
    if (v != 3 && (options.zlibLevel < 0 || options.zlibLevel > 9))
        return QStringLiteral("zlib level %1 is not 0 to 9").arg(options.zlibLevel);
    return QString();
}
