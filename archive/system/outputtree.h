// The folders of one extraction below its output folder, reached by
// descriptors: each folder is opened from the one above it, one part at a
// time, never through a symbolic link (O_NOFOLLOW | O_DIRECTORY), made
// there (mkdirat) where it is missing, and kept open for the run. Files
// are then made, linked and renamed relative to their folder's descriptor
// (pendingfile.h), so that a folder swapped for a link while the run goes
// on cannot lead a file out: what was opened stays the folder it was.
//
// A symbolic link that was in the output folder before is followed when it
// leads to a folder (or file) inside the output folder, as it always was:
// where it leads is read once, checked to be inside, and then walked to
// from the output folder by descriptors as any other path, with no link
// allowed on the way. A link that leads out of the output folder or
// nowhere fails the entry, and so does a link met on such a walk (one that
// appeared while the run went on).
//
// The first time a run opens a folder that was there before, it removes
// the temporaries of extraction there that a killed run left
// (extracttemps.h).
//
// On Windows the folders are held by their paths, and links are checked
// on them the same way, but not against a swap while the run goes on.
// Any thread may use a tree, several at once.
#pragma once

#include "system/fileidentity.h"
#include "system/pathstate.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>

// One open folder of the tree; it stays open while anyone holds it.
class OutputFolder {
public:
    OutputFolder(int fd, const QString &physical, const QString &path) : m_fd(fd), m_physical(physical), m_path(path) {}
    ~OutputFolder();
    OutputFolder(const OutputFolder &) = delete;
    OutputFolder &operator=(const OutputFolder &) = delete;

    int fd() const { return m_fd; } // POSIX: the folder's descriptor; -1 on Windows
    // Its path below the output folder with no link on it, "" for the
    // output folder itself.
    const QString &physical() const { return m_physical; }
    // The output folder's path and physical(): what Windows uses, and what
    // the system's words name.
    const QString &path() const { return m_path; }

private:
    const int m_fd;
    const QString m_physical;
    const QString m_path;
};

using OutputFolderRef = std::shared_ptr<const OutputFolder>;

struct OutputLookup {
    enum class Failure {
        None,
        Missing, // a folder on the way is not there, and none was to be made
        System, // the system refused a step: error says why
        LinkOutside, // a symbolic link on the way leads out of the output folder, or nowhere
        LinkAppeared, // a symbolic link where the walk to a link's target found none before
    };
    OutputFolderRef folder; // null on failure
    Failure failure = Failure::None;
    int error = 0; // System: errno (GetLastError on Windows)
    QString at; // the failing part of the name given, with the parts above it ("a/b")
    QString target; // a link's failure: what the link holds
    bool ok() const { return folder != nullptr; }
};

class OutputTree {
public:
    // outputDir: an existing folder (a trailing "/" is fine). It is opened
    // here, following links: it is the folder the user chose.
    explicit OutputTree(const QString &outputDir);
    ~OutputTree();
    OutputTree(const OutputTree &) = delete;
    OutputTree &operator=(const OutputTree &) = delete;

    bool isOpen() const { return m_root != nullptr; }
    int openError() const { return m_openError; } // errno of the output folder's open

    // The folder that name leads to below the output folder ("/"-separated
    // parts; empty and "." parts are skipped, "" is the output folder);
    // missing folders are made when make is set.
    OutputLookup folder(const QString &name, bool make);

    // What is at leaf in folder, as pathStateOf tells it; identity, when
    // given, is set to what it leads to.
    PathState stateOf(const OutputFolder &folder, const QString &leaf, FileIdentity *identity = nullptr) const;

    // Where the symbolic link leaf in folder leads: the folder of its
    // target, opened through the tree, and the target's name in it
    // (targetLeaf). A link that leads outside or nowhere fails with at
    // set to atName.
    OutputLookup followLink(const OutputFolder &folder, const QString &leaf, const QString &atName,
                            QString &targetLeaf);

    // The most folders kept open at once, beside the ones files being
    // written hold.
    static constexpr int kMostOpenFolders = 128;

private:
    OutputLookup walk(const QStringList &parts, bool make, bool followLinks);
    OutputLookup openChild(const OutputFolderRef &parent, const QString &part, const QString &at, bool make,
                           bool followLinks);
    OutputLookup resolveLink(const OutputFolder &parent, const QString &part, const QString &at, QString *targetLeaf);
    void keep(const QString &key, const OutputFolderRef &folder);
    void sweep(const OutputFolder &folder);

    QString m_outputDir; // as given, ending in "/"
    QString m_rootCanonical; // the output folder's canonical path, for where links lead
    OutputFolderRef m_root;
    int m_openError = 0;
    std::mutex m_mutex; // for what follows
    QHash<QString, OutputFolderRef> m_open; // by the path they were asked for
    QSet<QString> m_swept; // physical paths of folders whose leftovers were looked for
};
