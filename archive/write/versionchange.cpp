#include "write/versionchange.h"

#include "format/ba2format.h"
#include "system/savefile.h"
#include "system/sourcefile.h"

#include <QFile>

#include <memory>

namespace {

constexpr qint64 kCopyBlock = 4 << 20;
constexpr int kVersionOffset = 4;
constexpr int kHeaderBytes = 24; // the header of the shared layout

VersionChange refused(const QString &why, uint32_t from = 0)
{
    VersionChange c;
    c.from = from;
    c.error = why;
    return c;
}

// Reads the header; "" when it is one of an archive whose version may
// change, else why not.
QString checkHeader(SourceFile &in, uint8_t (&header)[kHeaderBytes], uint32_t &from)
{
    uint64_t n = 0;
    if (in.readAt(header, kHeaderBytes, 0, n) == SourceFile::Read::Failed)
        return in.errorString();
    if (n < 4 || ba2::readU32(header) != ba2::kMagic)
        return QStringLiteral("not a BA2 archive (it does not begin with \"BTDX\")");
    if (n < kHeaderBytes)
        return QStringLiteral("its header is cut short (%1 of %2 bytes)").arg(n).arg(kHeaderBytes);
    from = ba2::readU32(header + kVersionOffset);
    if (!versionSharesFirstLayout(from))
        return QStringLiteral("a version %1 archive: only versions 1, 7 and 8 share a layout, so only they change "
                              "version without repacking")
            .arg(from);
    return QString();
}

// The header with its new version, then every other byte as it is.
QString copyWithVersion(SourceFile &in, QFile &out, uint8_t (&header)[kHeaderBytes], uint32_t version)
{
    ba2::writeU32(header + kVersionOffset, version);
    if (out.write(reinterpret_cast<const char *>(header), kHeaderBytes) != kHeaderBytes)
        return out.errorString();
    QByteArray block(int(kCopyBlock), Qt::Uninitialized);
    for (uint64_t at = kHeaderBytes;;) {
        uint64_t n = 0;
        if (in.readAt(reinterpret_cast<uint8_t *>(block.data()), uint64_t(kCopyBlock), at, n) ==
            SourceFile::Read::Failed)
            return in.errorString();
        if (n == 0)
            return QString();
        if (out.write(block.constData(), qint64(n)) != qint64(n))
            return out.errorString();
        at += n;
    }
}

} // namespace

bool versionSharesFirstLayout(uint32_t version)
{
    return version == 1 || version == 7 || version == 8;
}

VersionChange changeArchiveVersion(const QString &archivePath, const QString &outPath, uint32_t version)
{
    if (!versionSharesFirstLayout(version))
        return refused(QStringLiteral("version %1 has another layout: only 1, 7 and 8 can be chosen").arg(version));
    const QString destination = outPath.isEmpty() ? archivePath : outPath;
    // Before the archive is opened: one that is a pipe would hold the open.
    const QString notAFile = saveDestinationProblem(destination);
    if (!notAFile.isEmpty())
        return refused(notAFile);
    // A regular file only: a pipe would hold the open and the reads.
    SourceFile in;
    if (!in.open(archivePath))
        return refused(in.errorString());
    uint8_t header[kHeaderBytes];
    uint32_t from = 0;
    QString why = checkHeader(in, header, from);
    if (!why.isEmpty())
        return refused(why, from);

    PrivateTempFile temp;
    if (!temp.createFor(destination))
        return refused(temp.errorString(), from);
    why = copyWithVersion(in, temp.file(), header, version);
    if (why.isEmpty() && !temp.sync())
        why = temp.errorString();
    // Read whole: closed before the copy takes its place, which Windows
    // refuses while the file there is open (converting in place).
    in.close();
    if (why.isEmpty() && !temp.commitTo(destination))
        why = temp.placed() ? QStringLiteral("the archive is in place, but its folder could not be flushed to the "
                                             "disk: ") + temp.errorString()
                            : temp.errorString();
    if (!why.isEmpty())
        return refused(why, from);
    VersionChange done;
    done.ok = true;
    done.from = from;
    return done;
}
