// The last stage of a save, and the file it works in: the temporary file
// private to the save in the archive's folder (savefile.h), created before
// any data is written, and at the end flushed to the disk, moved over the
// destination in one step and the folder flushed, so that a crash at any
// point leaves the old archive or the whole new one. Until then the
// destination is not touched; a temporary that is not placed vanishes.
#pragma once

#include "format/writeresult.h"
#include "system/savefile.h"

#include <QString>

class QFile;

class PlaceStage {
public:
    // folderFd: a descriptor of the archive's folder to work relative to
    // (WriteOptions::folderFd), or -1.
    PlaceStage(const QString &archivePath, int folderFd);

    // Creates the temporary file. Returns Complete, or the failure with detail.
    WriteCode create(WriteDetail &detail);
    QFile &file() { return m_temp.file(); }
    // The folder the archive is made in.
    const QString &folder() const { return m_folder; }
    // Flushes the finished archive and puts it in place. Returns Complete, or the
    // failure with detail.
    WriteCode place(WriteDetail &detail);
    // Closes the temporary file (it vanishes unless it was placed).
    void close() { m_temp.close(); }

private:
    const QString m_archivePath;
    const QString m_folder;
    const int m_folderFd;
    PrivateTempFile m_temp;
};
