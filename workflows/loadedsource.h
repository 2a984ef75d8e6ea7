// What the window has loaded: an archive it owns, the loose-file list with
// the root of the scan that names its files, and which of the two the list
// and the summary describe.
//
// The archive and the file list live side by side: opening an archive keeps
// the loose files gathered before (a later drop adds to them), and loading
// loose files leaves an open archive open until it is replaced or the state
// is released. kind() says which of them is shown.
#pragma once

#include "read/ba2archive.h"
#include "write/loosefiles.h"

#include <memory>

// Which source the window shows: nothing, an archive (read or refused by the
// reader), or loose files.
enum class SourceKind { None, Archive, LooseFiles };

class LoadedSource {
public:
    LoadedSource() = default;
    LoadedSource(const LoadedSource &) = delete;
    LoadedSource &operator=(const LoadedSource &) = delete;
    ~LoadedSource() { closeArchive(); }

    SourceKind kind() const { return m_kind; }
    void setKind(SourceKind kind) { m_kind = kind; }

    // The open archive; null when none is open.
    Ba2Archive *archive() const { return m_archive.get(); }
    // Closes any open archive and opens a fresh one, not yet read.
    Ba2Archive &replaceArchive()
    {
        closeArchive();
        m_archive = std::make_unique<Ba2Archive>();
        return *m_archive;
    }
    // Takes over an archive read elsewhere, closing any open one first.
    void adoptArchive(std::unique_ptr<Ba2Archive> archive)
    {
        closeArchive();
        m_archive = std::move(archive);
    }
    // Closes the open archive's file and frees it; nothing when none is open.
    void closeArchive()
    {
        if (!m_archive)
            return;
        m_archive->closeArchive();
        m_archive.reset();
    }

    LooseFileList &files() { return m_files; }
    const LooseFileList &files() const { return m_files; }

    // The root of the folder scan that names loose files; each path loaded
    // starts from a fresh root (resetScanRoot).
    LooseFileRoot &scanRoot() { return m_scanRoot; }
    const LooseFileRoot &scanRoot() const { return m_scanRoot; }
    void resetScanRoot() { m_scanRoot = LooseFileRoot(); }

private:
    SourceKind m_kind = SourceKind::None;
    std::unique_ptr<Ba2Archive> m_archive;
    LooseFileList m_files;
    LooseFileRoot m_scanRoot;
};
