// Extraction: every entry of a read archive written below an output folder,
// texture entries behind a rebuilt DDS header.
#include "ba2archive.h"
#include "ba2format.h"
#include "ddsheader.h"
#include "extractresult.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

ItemCodec Ba2Archive::codecFor(uint32_t packedSize) const
{
    if (packedSize == 0)
        return ItemCodec::Stored;
    return version == 3 ? ItemCodec::Lz4 : ItemCodec::Zlib;
}

int Ba2Archive::itemCount(uint32_t index) const
{
    const Ba2FileEntry &e = entries[index];
    if (isTexture)
        return e.chunkCount;
    return e.packedSize != 0 || e.unpackedSize != 0 ? 1 : 0;
}

Ba2Item Ba2Archive::item(uint32_t index, int k) const
{
    const Ba2FileEntry &e = entries[index];
    if (isTexture) {
        const Ba2Chunk &ch = e.chunks[k];
        return {ch.offset, ch.packedSize, ch.unpackedSize, codecFor(ch.packedSize)};
    }
    return {e.offset, e.packedSize, e.unpackedSize, codecFor(e.packedSize)};
}

void Ba2Archive::decodeEntry(uint32_t index, Ba2ItemBuffers &buffers, const ByteSink &sink, const ItemDone &done)
{
    const int count = itemCount(index);
    for (int k = 0; k < count; ++k) {
        if (!done(k, decodeItem(item(index, k), buffers, sink)))
            return;
    }
}

ItemResult Ba2Archive::decodeItem(const Ba2Item &item, Ba2ItemBuffers &buffers, const ByteSink &sink)
{
    return ::decodeItem(file, fileSize, item, buffers, sink);
}

bool isSafeEntryName(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name))
        return false;
    // "c:" or "c:x" would name a drive (or its current folder) on Windows.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return false;
    // Windows drops blanks at the ends of a path component, so " .. " is ".." there.
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part.trimmed() == QLatin1String(".."))
            return false;
    }
    return true;
}

namespace {

// True when the deepest existing part of path (the file itself, or the
// nearest folder above it, down to its first prefixLength characters, the
// output folder) resolves inside root, the output folder's canonical path. An
// existing symbolic link that leads elsewhere, or that leads nowhere, fails.
bool staysInside(const QString &root, int prefixLength, const QString &path)
{
    QString p = path;
    while (p.size() >= prefixLength) {
        const QFileInfo fi(p);
        if (fi.isSymLink() || fi.exists()) {
            const QString canon = fi.canonicalFilePath();
            if (canon.isEmpty())
                return false; // a dangling link: opening it would create its target
            return canon == root || canon.startsWith(root + QLatin1Char('/'));
        }
        const int slash = p.lastIndexOf(QLatin1Char('/'), p.endsWith(QLatin1Char('/')) ? -2 : -1);
        if (slash < 0)
            break;
        p.truncate(slash);
    }
    return true;
}

} // namespace

int Ba2Archive::extractAll(const QString &outputDirIn, const ProgressHooks &hooks)
{
    int result = extract::kSystemError;
    QString detail;
    QString outputDir = outputDirIn;
    if (!outputDir.isEmpty() && !outputDir.endsWith(QLatin1Char('/')))
        outputDir += QLatin1Char('/');

    const QFileInfo dirInfo(outputDir);
    if (!outputDirIn.isEmpty() && dirInfo.isDir() && entries && file.isOpen()) {
        const QString root = dirInfo.canonicalFilePath();
        Ba2ItemBuffers buffers;
        uint8_t header[kDdsHeaderDx10Size];
        if (isTexture)
            prepareDdsHeader(header);
        hooks.range(0, fileCount > uint32_t(INT_MAX) ? INT_MAX : int(fileCount));
        file.seek(0);
        QFile out;
        result = extract::kComplete;
        for (uint32_t i = 0; i < fileCount && result == extract::kComplete; ++i) {
            hooks.value(i > uint32_t(INT_MAX) ? INT_MAX : int(i));
            if (hooks.wasCanceled()) {
                result = extract::kAborted;
                break;
            }
            const Ba2FileEntry &e = entries[i];
            const QString name = QString::fromUtf8(e.name);
            const QString outPath = outputDir + name;
            if (!isSafeEntryName(name) || !staysInside(root, outputDir.size(), outPath)) {
                result = extract::kUnsafeName;
                detail = name;
                break;
            }
            // Unbuffered, so that a short write shows up at the write.
            out.setFileName(outPath);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
                const QString trimmed = name.trimmed();
                const int slash = trimmed.lastIndexOf(QLatin1Char('/'));
                if (slash < 0) {
                    result = extract::kOpenError;
                    break;
                }
                QString p = outputDir;
                const QStringList parts = trimmed.left(slash).split(QLatin1Char('/'));
                for (const QString &part : parts) {
                    p += part;
                    if (!QFileInfo(p).isDir())
                        QDir().mkdir(p);
                    p += QLatin1Char('/');
                }
                if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
                    result = extract::kOpenError;
                    break;
                }
            }

            if (isTexture) {
                const int n = buildDdsHeader(e, header);
                if (n <= 0) {
                    result = extract::kUnsupportedFormat;
                    detail = QString::number(e.dxgiFormat);
                    break;
                }
                if (out.write(reinterpret_cast<const char *>(header), n) != n) {
                    result = extract::kWriteError;
                    break;
                }
            } else if (e.packedSize != 0 && version == 3) {
                result = extract::kVer3General;
                break;
            }
            // An item that fails to decode leaves nothing of itself in the
            // file: it is cut back to where the item began.
            qint64 itemStart = out.pos();
            decodeEntry(
                i, buffers, [&out](const char *data, uint64_t n) { return out.write(data, qint64(n)) == qint64(n); },
                [&](int, const ItemResult &r) {
                    result = r.code;
                    if (r.code != extract::kWriteError && !r.ok())
                        out.resize(itemStart);
                    itemStart = out.pos();
                    return r.ok();
                });
            out.close();
        }
        if (result == extract::kComplete) {
            hooks.range(0, 100);
            hooks.value(100);
        }
        buffers.release();
        out.close();
    }

    extractMessage = extractResultText(result, detail);
    hooks.done();
    hooks.box(extractResultBox(result, detail));
    return result;
}
