// The hidden folder a pack writes its archives in, and how they are put in
// place from there.
//
// The output folder is opened once, when the pack begins, and everything
// is done relative to that descriptor: the staging folder
// (".korvo-pack-" and 24 lower-case hex digits) is made in it, opened with
// O_NOFOLLOW | O_DIRECTORY and held, locked (flock, exclusive) until the
// pack ends; the archives are saved into it through its descriptor, and
// renamed from it into the output folder, each replacing a regular file or
// nothing, never a pipe, a device or a folder.
//
// Two renames cannot be one step. So that a pack killed between them does
// not leave one archive new and the other old for good, a marker
// (".placing") is put in the staging folder and flushed before the first
// rename: a staging folder left with the marker is one whose archives were
// all complete, and the next pack into the folder puts the rest of them in
// place before anything else (both are then new) and says which. A staging
// folder left without it is one of a pack stopped before it placed
// anything (both are old), and the next pack removes it. Only a staging
// folder that no pack holds is touched, and only when it holds nothing but
// regular files; those of earlier builds (".korvo-pack-" and six letters or
// digits, never locked, never marked) are removed the same way.
//
// Windows has no flock: there the staging folder holds a lock file
// (".held", exclusiveopen.h), made with the folder and held open with no
// sharing until the pack ends. The system closes it when a pack is killed,
// and a staging folder whose lock file can be opened, or that has none, is
// one that no pack holds; the next pack takes the lock file itself, and
// holds the folder so that it cannot be renamed meanwhile, before it
// finishes or removes it. Everything there is done by path.
#pragma once

#include "system/exclusiveopen.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class PackStaging {
public:
    PackStaging();
    ~PackStaging(); // a staging folder that was not placed goes, with what it holds
    PackStaging(const PackStaging &) = delete;
    PackStaging &operator=(const PackStaging &) = delete;

    // Opens outFolder, finishes or removes the staging folders that stopped
    // packs left there, then makes a staging folder of this pack's own.
    // False with errorString().
    bool create(const QString &outFolder);
    // outFolder + "/" + the staging folder's name.
    QString path() const { return m_path; }
    // The staging folder's descriptor, which saves into it work relative to
    // (-1 where the system has none).
    int folderFd() const { return m_stagingFd; }
    // The archives of a stopped pack that create() put in place.
    const QStringList &finishedEarlier() const { return m_finished; }

    // Marks, durably, that every archive is complete and placing begins.
    bool beginPlacing();
    // Renames fileName from the staging folder into the output folder,
    // replacing a regular file of that name in one step.
    bool place(const QString &fileName);
    // Flushes the output folder and removes the staging folder.
    bool finish();

    QString errorString() const { return m_error; }

private:
    bool fail(const QString &reason);
    void removeStaging();

    QString m_outFolder;
    QString m_path;
    QByteArray m_name;
    int m_outFd = -1;
    int m_stagingFd = -1;
#if defined(Q_OS_WIN)
    HeldLockFile m_lock; // the staging folder's lock file, held until the pack ends
#endif
    bool m_done = false;
    QStringList m_finished;
    QString m_error;
};

// True for the names of staging folders a pack makes (the file name alone).
bool isPackStagingName(const QByteArray &fileName);

// Sees each step of placing as it is done: "marked", "placed NAME",
// "finished". For tests; empty by default.
void setPackStepObserver(std::function<void(const QString &step)> observer);
