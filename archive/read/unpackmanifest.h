// What unpacking a small archive into loose files records, so that it can
// be finished after a kill, or undone exactly: the manifest, one for each
// archive unpacked, in DATA/.korvo-unpacked/ beside the archive it moved
// there. It is JSON, replaced whole at every change (QSaveFile):
//   {"archive": "MyMod - Main.ba2", "size": 1234, "state": "staged",
//    "files": ["meshes/a.nif", ...], "folders": ["meshes", ...]}
// state: "staged" (the loose files are in the staging folder, moving into
// place once the archive has moved), "unpacked" (every file is in place),
// "restoring" (the loose files are being removed before the archive moves
// back). folders: the folders the unpacking made, each before those in it.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

constexpr char kUnpackedFolderName[] = ".korvo-unpacked";

struct UnpackManifest {
    enum class State { Staged, Unpacked, Restoring };
    QString archive; // its file name in the Data folder
    int64_t size = 0; // its size in bytes
    State state = State::Staged;
    QStringList files; // relative to the Data folder, "/" between folders
    QStringList folders;
};

// DATA/.korvo-unpacked
QString unpackedFolder(const QString &dataFolder);
// The archive once moved: DATA/.korvo-unpacked/ARCHIVE
QString keptArchivePath(const QString &dataFolder, const QString &archive);
// DATA/.korvo-unpacked/ARCHIVE.manifest.json
QString manifestPath(const QString &dataFolder, const QString &archive);
// Where the archive is extracted before its files move into place:
// DATA/.korvo-unpacked/ARCHIVE.staging
QString stagingPath(const QString &dataFolder, const QString &archive);

// Replaces the manifest whole (it is on the disk when this returns true).
bool writeUnpackManifest(const QString &dataFolder, const UnpackManifest &manifest, QString *why);
// False with why for a manifest that cannot be read or makes no sense
// (a path that leads outside the Data folder is refused).
bool readUnpackManifest(const QString &path, UnpackManifest &manifest, QString *why);
// The archives that have a manifest in the Data folder, by name.
QStringList archivesWithManifests(const QString &dataFolder);
