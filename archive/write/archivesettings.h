// The archive settings that suit a list of loose files, as the create-archive
// assistance proposes them: only DDS files go into a texture archive, only
// textures into a version 3 archive, and a few kinds of files (sound, Flash
// movies, compiled scripts) do not work when compressed. Shared by the
// window's assistance and korvo-cli create.
#pragma once

#include "write/pathrecord.h"
#include "write/writeoptions.h"

#include <QString>

#include <cstddef>
#include <vector>

// The kinds of files in a list, told apart by each record's extension field,
// so only an extension of exactly three letters counts.
struct LooseFileKinds {
    size_t files = 0;
    size_t dds = 0;
    size_t wem = 0;
    size_t fuz = 0;
    size_t xwm = 0;
    size_t wav = 0;
    // False once a file must stay uncompressed: wem, fuz, xwm, wav, swf, pex.
    bool allCompressible = true;

    bool allDds() const { return dds != 0 && dds == files; }
};

LooseFileKinds countLooseFileKinds(const std::vector<PathRecord> &records);

enum class SettingsCase {
    AllDds, // every file is DDS (and there is at least one)
    SomeDds, // some files are DDS, some not
    NoDdsCompressible, // no DDS file, every file may be compressed (also an empty list)
    NoDdsStored, // no DDS file, some file must stay uncompressed
};

struct ArchiveSettingsChoice {
    LooseFileKinds kinds;
    SettingsCase settingsCase = SettingsCase::NoDdsCompressible;
    int format = 0; // 0 general ("GNRL"), 1 texture ("DX10")
    int version = 2;
    int zlibLevel = 1; // 0 stores
    int lz4Mode = -1; // 1 LZ4's default compressor; -1: no choice, the current one stays
};

ArchiveSettingsChoice chooseArchiveSettings(const std::vector<PathRecord> &records);

// Why the writer should not be given these settings, in words for a
// message, or an empty text when it may: the version is one the games load
// (1, 2, 3, 7 or 8; 7 and 8 have the layout of version 1), the zlib level
// is 0 to 9 and the LZ4 mode 0 to 2. Besides the combinations the window
// offers, a general archive of version 3 (with LZ4, as another BA2 library
// writes and reads them) and archives of every kind in versions 7 and 8 are
// accepted.
QString archiveSettingsProblem(const WriteOptions &options);
