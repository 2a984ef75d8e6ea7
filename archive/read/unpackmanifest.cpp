/*
 * Keeps the record of one unpacked archive on disk as JSON and reads it back with suspicion.
 * Writing turns the struct into an object and swaps it in through QSaveFile; reading parses, fills
 * the struct and then accepts it in one combined check, since callers move and delete files by the
 * paths it lists. The path helpers build on one another, so the kept archive, its manifest and its
 * staging folder share one name and differ in the suffix. That suffix is also how
 * archivesWithManifests gets from the files in the folder back to archive names.
 */
#include "read/unpackmanifest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// An array, not a pointer, because archivesWithManifests takes its length with sizeof.
const char kManifestSuffix[] = ".manifest.json";

const char *stateWord(UnpackManifest::State s)
{
    // These words are compared literally in readUnpackManifest, so a change here has to be made
    // there too.
    switch (s) {
    case UnpackManifest::State::Staged:
        return "staged";
    case UnpackManifest::State::Unpacked:
        return "unpacked";
    case UnpackManifest::State::Restoring:
        break;
    }
    return "restoring";
}

// A relative path that stays inside the Data folder: no empty, "." or
// ".." part, not absolute, no backslash.
bool staysInside(const QString &path)
{
    // The colon test catches "C:/x", which has no leading slash and whose parts would all pass the
    // loop below.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) ||
        path.contains(QLatin1Char(':')))
        return false;
    // split keeps empty parts, so "a//b" and "meshes/" are refused here as well.
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

// Stops at the first bad path, with those before it already in out. A missing key is no array and
// fails; an empty array passes.
bool readPaths(const QJsonValue &v, QStringList &out)
{
    if (!v.isArray())
        return false;
    for (const QJsonValue &p : v.toArray()) {
        if (!p.isString() || !staysInside(p.toString()))
            return false;
        out << p.toString();
    }
    return true;
}

} // namespace

QString unpackedFolder(const QString &dataFolder)
{
    return dataFolder + QLatin1Char('/') + QLatin1String(kUnpackedFolderName);
}

QString keptArchivePath(const QString &dataFolder, const QString &archive)
{
    return unpackedFolder(dataFolder) + QLatin1Char('/') + archive;
}

QString manifestPath(const QString &dataFolder, const QString &archive)
{
    return keptArchivePath(dataFolder, archive) + QLatin1String(kManifestSuffix);
}

QString stagingPath(const QString &dataFolder, const QString &archive)
{
    return keptArchivePath(dataFolder, archive) + QStringLiteral(".staging");
}

bool writeUnpackManifest(const QString &dataFolder, const UnpackManifest &m, QString *why)
{
    const QJsonObject o{
        {QStringLiteral("archive"), m.archive},
        {QStringLiteral("size"), qint64(m.size)},
        {QStringLiteral("state"), QLatin1String(stateWord(m.state))},
        {QStringLiteral("files"), QJsonArray::fromStringList(m.files)},
        {QStringLiteral("folders"), QJsonArray::fromStringList(m.folders)},
    };
    // QSaveFile does not make folders: .korvo-unpacked has to exist by now.
    QSaveFile file(manifestPath(dataFolder, m.archive));
    if (!file.open(QIODevice::WriteOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    // The result needs no check here, because commit fails after a failed write.
    file.write(QJsonDocument(o).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

bool readUnpackManifest(const QString &path, UnpackManifest &m, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    QJsonParseError error;
    // At most 64 MiB are read; a longer file is cut there and then fails to parse.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(64 << 20), &error);
    const QJsonObject o = doc.object();
    const QString state = o.value(QStringLiteral("state")).toString();
    m = UnpackManifest();
    m.archive = o.value(QStringLiteral("archive")).toString();
    m.size = o.value(QStringLiteral("size")).toVariant().toLongLong();
    // An unknown word becomes Staged for the moment, but the check below refuses the manifest.
    m.state = state == QLatin1String("unpacked")    ? UnpackManifest::State::Unpacked
              : state == QLatin1String("restoring") ? UnpackManifest::State::Restoring
                                                    : UnpackManifest::State::Staged;
    // The archive must be a bare file name, as it is joined into paths that get moved and removed.
    // The lists are read last, so m may be partly filled when this is false.
    const bool sound = error.error == QJsonParseError::NoError && doc.isObject() && staysInside(m.archive) &&
                       !m.archive.contains(QLatin1Char('/')) &&
                       (state == QLatin1String("staged") || state == QLatin1String("unpacked") ||
                        state == QLatin1String("restoring")) &&
                       readPaths(o.value(QStringLiteral("files")), m.files) &&
                       readPaths(o.value(QStringLiteral("folders")), m.folders);
    if (!sound && why)
        *why = QStringLiteral("not a manifest Korvo wrote");
    return sound;
}

QStringList archivesWithManifests(const QString &dataFolder)
{
    QStringList archives;
    const QDir dir(unpackedFolder(dataFolder));
    // The suffix has 14 characters and sizeof counts the NUL too, hence the - 1:
    // "MyMod.ba2.manifest.json" (23) leaves the first 9, "MyMod.ba2". A folder that does not exist
    // gives an empty list.
    for (const QString &name : dir.entryList({QStringLiteral("*") + QLatin1String(kManifestSuffix)},
                                             QDir::Files | QDir::Hidden, QDir::Name))
        archives << name.left(name.size() - int(sizeof(kManifestSuffix) - 1));
    return archives;
}
