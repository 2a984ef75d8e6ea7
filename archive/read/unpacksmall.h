// Unpacking small archives of a Data folder into loose files, so that they
// no longer count against the game's archive limits, and putting them back.
//
// One archive at a time, in steps that each leave the folder in a state
// the next run (or a restore) knows how to finish or undo, so that a kill
// at any moment loses no archive and no file:
//   1. its entries are extracted into DATA/.korvo-unpacked/ARCHIVE.staging
//      (the Data folder's own file system: every later move is a rename);
//   2. the manifest is written, state "staged", listing the files and the
//      folders to make (unpackmanifest.h);
//   3. the archive moves into DATA/.korvo-unpacked/;
//   4. the folders are made and each file moves into place, never over a
//      file that is there;
//   5. the manifest says "unpacked" and the staging folder goes.
// A manifest "staged" whose archive is still in the Data folder is undone
// (the staging folder removed: nothing else changed); one whose archive
// has moved is finished. A staging folder without a manifest is removed.
//
// Restoring checks that every loose file is still the archive's entry
// (by content); one that was changed or removed is named and the archive
// left unpacked. Then the manifest says "restoring", the files and the
// folders the unpacking made go, the archive moves back and the manifest
// goes; a kill on the way is finished by the next restore.
//
// A loose file that was in the Data folder before is never overwritten:
// an archive holding an entry of that name is named with it and skipped.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>

struct SmallArchive {
    QString fileName;
    int64_t size = 0;
};

// The archives (*.ba2) directly in the Data folder smaller than below
// bytes, by name.
QVector<SmallArchive> archivesBelow(const QString &dataFolder, int64_t below);

struct UnpackResult {
    bool done = false; // unpacked, or (for a restore) put back
    QStringList inTheWay; // loose files there already (unpack), or changed and missing (restore)
    QString problem; // why it was not done, when inTheWay does not say it
    int files = 0; // loose files placed or removed
};

// What unpacking the archive would do, without doing it: its files, and
// those in the way.
UnpackResult checkUnpack(const QString &dataFolder, const QString &archive);
// Unpacks one archive of the Data folder through the steps above.
// jobs: the threads that decode (0: one per core).
UnpackResult unpackArchive(const QString &dataFolder, const QString &archive, int jobs = 0);
// Puts one unpacked archive back.
UnpackResult restoreArchive(const QString &dataFolder, const QString &archive);

// What a run found half done and what became of it.
struct InterruptedWork {
    QString archive;
    QString outcome; // "finished", "undone", "restored", or why neither could be done
    bool settled = false;
};

// Finishes or undoes what a killed run left in the Data folder. restoring:
// a staged unpacking is undone even when its archive has moved (for a
// restore); otherwise it is finished.
QVector<InterruptedWork> settleInterrupted(const QString &dataFolder, bool restoring);

// Removes DATA/.korvo-unpacked when nothing is left in it.
void removeUnpackedFolderIfEmpty(const QString &dataFolder);

// Sees each step as it is done: "staged", "manifest", "archive moved",
// "file moved" (after each file), "unpacked", and in a restore "restoring",
// "file removed" (after each file), "archive back". For tests; empty by
// default.
void setUnpackStepObserver(std::function<void(const QString &step)> observer);
