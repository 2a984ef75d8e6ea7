/*
 * Turns an archive into loose files in the Data folder and back, in steps ordered so that a kill
 * between them can be finished or undone later. Unpacking extracts into a staging folder, writes
 * the manifest as staged, moves the archive aside, moves the files into place and marks the
 * manifest unpacked. Restoring compares the loose files with the archive, marks the manifest
 * restoring, removes them and moves the archive back. The manifest is written before the change it
 * announces, and settleInterrupted picks up from its state and from whether the kept archive is
 * there. The helpers skip work already done, so they can run again on a half-finished folder.
 */
#include "read/unpacksmall.h"

#include "format/entrynametext.h"
#include "format/extractresult.h"
#include "read/ba2archive.h"
#include "read/entrydigest.h"
#include "read/unpackmanifest.h"
#include "system/movenoreplace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// A static inside the function exists from the first call on, and the reference lets
// setUnpackStepObserver assign to it. It starts empty, which step takes as nobody listening.
std::function<void(const QString &)> &observer()
{
    static std::function<void(const QString &)> o;
    return o;
}

// The Data folder as an absolute path, so that paths relative to it and
// below it agree.
QString absoluteFolder(const QString &folder)
{
    // cleanPath also drops a trailing slash, so that inData does not produce "Data//meshes".
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Called after the named change is made, so an observer sees the folder as a kill at that point
// would leave it.
void step(const char *name)
{
    if (observer())
        observer()(QLatin1String(name));
}

QString inData(const QString &dataFolder, const QString &relative)
{
    return dataFolder + QLatin1Char('/') + relative;
}

bool present(const QString &path)
{
    // exists() follows links and is false for one whose target is gone, yet such a link still
    // occupies the name.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The files below folder, relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    const QDir root(absoluteFolder(folder));
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    // The iterator promises no order; sorting makes the manifest the same for the same files.
    std::sort(files.begin(), files.end());
    return files;
}

// The folders above each file that are not in the Data folder yet, each
// before those in it.
QStringList foldersToMake(const QString &dataFolder, const QStringList &files)
{
    QSet<QString> seen;
    QStringList folders;
    for (const QString &f : files) {
        const QStringList parts = f.split(QLatin1Char('/'));
        QString p;
        // The last part is the file itself and is left out: "meshes/a/b.nif" tries "meshes", then
        // "meshes/a".
        for (int i = 0; i + 1 < parts.size(); ++i) {
            p += (i ? QStringLiteral("/") : QString()) + parts[i];
            // A folder that is there already is not recorded, so that undoing does not remove one
            // the unpacking did not make.
            if (!seen.contains(p) && !QFileInfo(inData(dataFolder, p)).isDir()) {
                seen.insert(p);
                folders << p;
            }
        }
    }
    // A path sorts before any longer path that begins with it, "meshes" before "meshes/a", which
    // gives parents first.
    std::sort(folders.begin(), folders.end());
    return folders;
}

bool openArchive(Ba2Archive &archive, const QString &path, UnpackResult &r)
{
    if (archive.readArchive(path, ProgressHooks()))
        return true;
    r.problem = archive.readError;
    return false;
}

// The loose files (or files in the way of a folder) that an unpacking of
// the archive would meet.
void findInTheWay(const QString &dataFolder, const Ba2Archive &archive, UnpackResult &r)
{
    // One file named "meshes" blocks both meshes/a.nif and meshes/b.nif but is listed once.
    QSet<QString> named;
    for (uint32_t i = 0; i < archive.fileCount; ++i) {
        const QString name = entryNameText(archive.entries[i].name);
        // Such an entry could land on a manifest, a kept archive or a staging folder. Case is
        // ignored because the file system may ignore it.
        if (name.startsWith(QLatin1String(kUnpackedFolderName) + QLatin1Char('/'), Qt::CaseInsensitive)) {
            r.inTheWay << name;
            continue;
        }
        const QStringList parts = name.split(QLatin1Char('/'));
        QString p;
        for (int k = 0; k < parts.size(); ++k) {
            p += (k ? QStringLiteral("/") : QString()) + parts[k];
            const QFileInfo info(inData(dataFolder, p));
            const bool last = k + 1 == parts.size();
            // At the entry's own name anything counts, even a folder. Above it a real folder is
            // fine, but a file or a link is not, not even a link to a folder. The walk ends at the
            // first obstacle, since nothing below it can be judged.
            if ((last && present(info.filePath())) || (!last && (info.isFile() || info.isSymLink()))) {
                if (!named.contains(p)) {
                    named.insert(p);
                    r.inTheWay << p;
                }
                break;
            }
        }
    }
}

// Moves the staged files into place, making the manifest's folders first.
bool placeFiles(const QString &dataFolder, const UnpackManifest &m, UnpackResult &r)
{
    // mkdir makes one level at a time, which is enough because parents come first. A folder made
    // before a kill is accepted as it is.
    for (const QString &f : m.folders) {
        const QString path = inData(dataFolder, f);
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path)) {
            r.problem = QStringLiteral("cannot make the folder %1").arg(f);
            return false;
        }
    }
    const QString staging = stagingPath(dataFolder, m.archive);
    for (const QString &f : m.files) {
        const QString from = staging + QLatin1Char('/') + f;
        if (!present(from))
            continue; // moved before a kill
        QString why;
        // A file that appeared since findInTheWay looked is not overwritten; the move fails and
        // the file is listed as in the way.
        if (!moveWithoutReplacing(from, inData(dataFolder, f), &why)) {
            r.problem = QStringLiteral("cannot move %1 into place: %2").arg(f, why);
            if (present(inData(dataFolder, f)))
                r.inTheWay << f;
            return false;
        }
        // Counts the moves of this run, so a resumed unpacking reports fewer files than the
        // manifest lists.
        ++r.files;
        step("file moved");
    }
    return true;
}

void removeFolders(const QString &dataFolder, const QStringList &folders)
{
    // Backwards, so that inner folders go before the ones that hold them. A folder with other
    // files in it makes rmdir fail, which is ignored, and it stays.
    for (int i = folders.size() - 1; i >= 0; --i)
        QDir().rmdir(inData(dataFolder, folders[i])); // only when empty
}

// Undoes a staged unpacking, wherever it stopped: placed files go back to
// the staging folder, the folders made go, the archive moves back, and the
// manifest and the staging folder go last.
bool undoStaged(const QString &dataFolder, const UnpackManifest &m, QString *why)
{
    const QString staging = stagingPath(dataFolder, m.archive);
    const QString kept = keptArchivePath(dataFolder, m.archive);
    const QString original = inData(dataFolder, m.archive);
    // Files are placed after the archive has moved, so without a kept archive there is nothing in
    // the Data folder to take back.
    if (present(kept)) {
        for (const QString &f : m.files) {
            const QString placed = inData(dataFolder, f);
            const QString back = staging + QLatin1Char('/') + f;
            // While the staged copy is still there the file was not moved yet, and whatever has
            // its name in the Data folder is somebody else's and stays.
            if (!present(placed) || present(back))
                continue;
            QDir().mkpath(QFileInfo(back).absolutePath());
            if (!moveWithoutReplacing(placed, back, why))
                return false;
        }
        removeFolders(dataFolder, m.folders);
        // The manifest survives this refusal, so the undo can be tried again; the files already
        // back in staging are then skipped.
        if (present(original)) {
            if (why)
                *why = QStringLiteral("an archive named %1 is in the Data folder again").arg(m.archive);
            return false;
        }
        if (!moveWithoutReplacing(kept, original, why))
            return false;
    }
    // A manifest that is gone already counts as removed. A kill right after this leaves a staging
    // folder without a manifest, which settleInterrupted deletes.
    if (!QFile::remove(manifestPath(dataFolder, m.archive)) && present(manifestPath(dataFolder, m.archive))) {
        if (why)
            *why = QStringLiteral("cannot remove its manifest");
        return false;
    }
    QDir(staging).removeRecursively();
    return true;
}

// Takes the manifest by value, so the caller's copy keeps its Staged state. On failure the files
// placed so far stay where they are: unpackArchive then undoes them, while settleInterrupted
// reports the problem and leaves the manifest for another run.
bool finishStaged(const QString &dataFolder, UnpackManifest m, UnpackResult &r)
{
    if (!placeFiles(dataFolder, m, r))
        return false;
    // Marked after the last file is in place; marked earlier, a kill would leave files in staging
    // that settleInterrupted deletes with the folder.
    m.state = UnpackManifest::State::Unpacked;
    if (!writeUnpackManifest(dataFolder, m, &r.problem))
        return false;
    step("unpacked");
    QDir(stagingPath(dataFolder, m.archive)).removeRecursively();
    return true;
}

// The last steps of a restore: the files and folders go, the archive
// moves back, the manifest goes.
bool finishRestore(const QString &dataFolder, const UnpackManifest &m, UnpackResult &r)
{
    // Files are removed here without another comparison, as restoreArchive made it before the
    // manifest said restoring. Those missing were removed before a kill and are not counted.
    for (const QString &f : m.files) {
        const QString path = inData(dataFolder, f);
        if (!present(path))
            continue;
        if (!QFile::remove(path)) {
            r.problem = QStringLiteral("cannot remove %1").arg(f);
            return false;
        }
        ++r.files;
        step("file removed");
    }
    removeFolders(dataFolder, m.folders);
    const QString original = inData(dataFolder, m.archive);
    // No kept archive means that it moved back before a kill, and just the cleaning up is left.
    if (present(keptArchivePath(dataFolder, m.archive))) {
        if (present(original)) {
            r.problem = QStringLiteral("an archive named %1 is in the Data folder again").arg(m.archive);
            return false;
        }
        if (!moveWithoutReplacing(keptArchivePath(dataFolder, m.archive), original, &r.problem))
            return false;
    }
    step("archive back");
    QDir(stagingPath(dataFolder, m.archive)).removeRecursively();
    // Last, because a kill before this leaves a restoring manifest, and the next run finds nothing
    // else to do and drops it.
    QFile::remove(manifestPath(dataFolder, m.archive));
    return true;
}

bool readManifestOf(const QString &dataFolder, const QString &archive, UnpackManifest &m, QString *why)
{
    if (!readUnpackManifest(manifestPath(dataFolder, archive), m, why))
        return false;
    // A manifest renamed or copied to another archive's name is refused, since the later steps
    // build their paths from m.archive.
    if (m.archive != archive) {
        if (why)
            *why = QStringLiteral("its manifest names another archive, %1").arg(m.archive);
        return false;
    }
    return true;
}

} // namespace

void setUnpackStepObserver(std::function<void(const QString &step)> o)
{
    // An empty function switches the reports off.
    observer() = std::move(o);
}

QVector<SmallArchive> archivesBelow(const QString &dataFolder, int64_t below)
{
    QVector<SmallArchive> out;
    const QDir dir(dataFolder);
    // Looks in the Data folder itself, not in its subfolders. Name filters ignore case by default,
    // so "X.BA2" is found too.
    for (const QFileInfo &info :
         dir.entryInfoList({QStringLiteral("*.ba2")}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase)) {
        // The limit itself is out: with below at 1000, a file of 999 bytes is listed and one of
        // 1000 is not.
        if (info.size() < below)
            out.append({info.fileName(), info.size()});
    }
    return out;
}

// A trial run that changes nothing on disk. Here done means that nothing is in the way, and files
// is the number of entries, not of files moved.
UnpackResult checkUnpack(const QString &given, const QString &archive)
{
    const QString dataFolder = absoluteFolder(given);
    UnpackResult r;
    Ba2Archive a;
    if (!openArchive(a, inData(dataFolder, archive), r))
        return r;
    findInTheWay(dataFolder, a, r);
    r.files = int(a.fileCount);
    r.done = r.inTheWay.isEmpty();
    return r;
}

UnpackResult unpackArchive(const QString &given, const QString &archive, int jobs)
{
    const QString dataFolder = absoluteFolder(given);
    UnpackResult r;
    const QString original = inData(dataFolder, archive);
    const QString staging = stagingPath(dataFolder, archive);
    const QString kept = keptArchivePath(dataFolder, archive);
    // Either one belongs to an earlier unpacking, and going on would replace the record needed to
    // undo it.
    if (present(manifestPath(dataFolder, archive)) || present(kept)) {
        r.problem = QStringLiteral("an archive of that name is in %1 already").arg(QLatin1String(kUnpackedFolderName));
        return r;
    }
    {
        // The archive object lives in this block and is destroyed before the file it read is
        // moved.
        Ba2Archive a;
        if (!openArchive(a, original, r))
            return r;
        findInTheWay(dataFolder, a, r);
        if (!r.inTheWay.isEmpty())
            return r;
        // Leftovers of a killed extraction would be taken by filesBelow for files of this archive.
        // mkpath also makes .korvo-unpacked, which the manifest needs.
        QDir(staging).removeRecursively();
        if (!QDir().mkpath(staging)) {
            r.problem = QStringLiteral("cannot make the folder %1").arg(staging);
            return r;
        }
        ExtractOptions options;
        options.jobs = jobs;
        // keepGoing stays false, so one failing entry fails the whole unpacking. Nothing has been
        // placed in the Data folder's own tree yet, and dropping the staging folder is enough.
        if (a.extractAll(staging + QLatin1Char('/'), ProgressHooks(), options) != ExtractCode::Complete) {
            const ExtractResult &e = a.extractResult;
            r.problem = extractResultText(e) + (e.detail.isEmpty() ? QString() : QLatin1Char(' ') + e.detail);
            QDir(staging).removeRecursively();
            return r;
        }
    }
    step("staged");

    UnpackManifest m;
    m.archive = archive;
    m.size = QFileInfo(original).size();
    // Taken from the disk and not from the entry names, so the manifest has the paths as they were
    // written: an entry "gen//a.txt" is listed as "gen/a.txt".
    m.files = filesBelow(staging);
    // Has to come before the files are placed, because afterwards every folder exists and none
    // would be recorded.
    m.folders = foldersToMake(dataFolder, m.files);
    if (!writeUnpackManifest(dataFolder, m, &r.problem)) {
        QDir(staging).removeRecursively();
        return r;
    }
    step("manifest");
    // If this fails with the archive still in its place, undoStaged has just the manifest and the
    // staging folder to remove. Its own message goes to ignored, so that r.problem keeps the first
    // cause.
    if (!moveWithoutReplacing(original, kept, &r.problem)) {
        QString ignored;
        undoStaged(dataFolder, m, &ignored);
        return r;
    }
    step("archive moved");
    if (!finishStaged(dataFolder, m, r)) {
        QString ignored;
        undoStaged(dataFolder, m, &ignored);
        // placeFiles counted files that the undo has been taking back.
        r.files = 0;
        return r;
    }
    r.done = true;
    return r;
}

UnpackResult restoreArchive(const QString &given, const QString &archive)
{
    const QString dataFolder = absoluteFolder(given);
    UnpackResult r;
    UnpackManifest m;
    if (!readManifestOf(dataFolder, archive, m, &r.problem))
        return r;
    // The unpacking did not finish, so undoing it is the restore. No file is counted in this case.
    if (m.state == UnpackManifest::State::Staged) {
        r.done = undoStaged(dataFolder, m, &r.problem);
        return r;
    }
    // A manifest at Restoring skips the comparison, since files removed before a kill would be
    // listed as changed.
    if (m.state == UnpackManifest::State::Unpacked) {
        // Every loose file must still be the archive's entry.
        Ba2Archive a;
        if (!openArchive(a, keptArchivePath(dataFolder, archive), r))
            return r;
        QHash<QString, uint32_t> entries;
        // Keyed in lower case, because the path on disk may differ in case from the entry's name.
        for (uint32_t i = 0; i < a.fileCount; ++i)
            entries.insert(entryNameText(a.entries[i].name).toLower(), i);
        Ba2ItemBuffers buffers(0);
        for (const QString &f : m.files) {
            const auto it = entries.constFind(f.toLower());
            const EntryDigest loose = fileDigest(inData(dataFolder, f));
            // The order matters: it.value() may be read once the iterator is known not to be the
            // end. A file without an entry, without a digest or with different content is listed.
            if (it == entries.constEnd() || !loose.ok() || entryDigest(a, it.value(), buffers).digest != loose.digest)
                r.inTheWay << f;
        }
        // One changed file refuses the whole restore, with the manifest still Unpacked and no file
        // removed.
        if (!r.inTheWay.isEmpty())
            return r;
        // Written before the first removal, so that after a kill the restore is carried on and not
        // mistaken for a complete unpacking.
        m.state = UnpackManifest::State::Restoring;
        if (!writeUnpackManifest(dataFolder, m, &r.problem))
            return r;
        step("restoring");
    }
    r.done = finishRestore(dataFolder, m, r);
    return r;
}

// The flag restoring matters for staged work alone: true undoes it, false finishes it where the
// archive has already moved. A restore that was cut short is completed either way.
QVector<InterruptedWork> settleInterrupted(const QString &given, bool restoring)
{
    const QString dataFolder = absoluteFolder(given);
    QVector<InterruptedWork> out;
    const QStringList manifests = archivesWithManifests(dataFolder);
    const QSet<QString> withManifest(manifests.begin(), manifests.end());
    // A staging folder without its manifest: the extraction was cut short.
    const QDir kept(unpackedFolder(dataFolder));
    for (const QString &name : kept.entryList({QStringLiteral("*.staging")}, QDir::Dirs | QDir::Hidden, QDir::Name)) {
        // ".staging" has 8 characters: "A.ba2.staging" gives "A.ba2".
        const QString archive = name.left(name.size() - 8);
        if (withManifest.contains(archive))
            continue;
        // The manifest is written before the archive moves, so without one the archive was not
        // moved by that run and the extracted copies can go.
        QDir(kept.filePath(name)).removeRecursively();
        out.append({archive, QStringLiteral("undone"), true});
    }
    for (const QString &archive : manifests) {
        UnpackManifest m;
        QString why;
        // Reported and left as it is, with its kept archive and files; the other archives are
        // still settled.
        if (!readManifestOf(dataFolder, archive, m, &why)) {
            out.append({archive, why, false});
            continue;
        }
        if (m.state == UnpackManifest::State::Unpacked) {
            // Killed before its empty staging folder went: nothing was left undone.
            QDir(stagingPath(dataFolder, archive)).removeRecursively();
            continue;
        }
        UnpackResult r;
        if (m.state == UnpackManifest::State::Restoring) {
            const bool done = finishRestore(dataFolder, m, r);
            out.append({archive, done ? QStringLiteral("restored") : r.problem, done});
        } else if (restoring || !present(keptArchivePath(dataFolder, archive))) {
            const bool done = undoStaged(dataFolder, m, &why);
            out.append({archive, done ? QStringLiteral("undone") : why, done});
        } else {
            const bool done = finishStaged(dataFolder, m, r);
            out.append({archive, done ? QStringLiteral("finished") : r.problem, done});
        }
    }
    return out;
}

// Has an effect once the last manifest, kept archive and staging folder are gone; until then the
// folder stays and the failure is ignored.
void removeUnpackedFolderIfEmpty(const QString &dataFolder)
{
    QDir().rmdir(unpackedFolder(dataFolder)); // only when empty
}
