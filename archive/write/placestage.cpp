#include "write/placestage.h"

#include <QFileInfo>

namespace {

// The folder the save works in: that of the file a symbolic link at the
// destination leads to, which may not exist (a link to a file in a folder
// that is gone), or the destination's own for a loop of links.
QString workingFolder(const QString &archivePath)
{
    const QString target = saveTarget(archivePath);
    return QFileInfo(target.isEmpty() ? archivePath : target).absolutePath();
}

} // namespace

PlaceStage::PlaceStage(const QString &archivePath, int folderFd) :
        m_archivePath(archivePath), m_folder(workingFolder(archivePath)), m_folderFd(folderFd)
{
}

WriteCode PlaceStage::create(WriteDetail &detail)
{
    // Beside the file a symbolic link at the destination leads to, where the
    // finished file can be moved over it.
#if !defined(Q_OS_WIN)
    if (m_folderFd >= 0 ? m_temp.createIn(m_folderFd, m_archivePath) : m_temp.createFor(m_archivePath))
        return WriteCode::Complete;
#else
    if (m_temp.createFor(m_archivePath))
        return WriteCode::Complete;
#endif
    detail.folder = m_folder;
    detail.reason = m_temp.errorString();
    return WriteCode::OpenError;
}

WriteCode PlaceStage::place(WriteDetail &detail)
{
    if (!m_temp.sync()) {
        detail.folder = m_folder;
        detail.reason = m_temp.errorString();
        return WriteCode::WriteError;
    }
    if (m_temp.commitTo(m_archivePath))
        return WriteCode::Complete;
    detail.file = m_archivePath;
    if (m_temp.placed()) {
        detail.reason = QStringLiteral("the archive is in place, but its folder could not be flushed to the disk: %1")
                            .arg(m_temp.errorString());
        return WriteCode::WriteError;
    }
    detail.reason = m_temp.errorString();
    return WriteCode::ReplaceError;
}
