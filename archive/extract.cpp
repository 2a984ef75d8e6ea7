// Extraction: every entry of a read archive written below an output folder,
// texture entries behind a rebuilt DDS header.
#include "ba2archive.h"
#include "ba2format.h"
#include "ddsheader.h"
#include "extractresult.h"

#include <QDir>
#include <QFileInfo>

#include <lz4.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

Ba2ItemBuffers::~Ba2ItemBuffers()
{
    release();
}

void Ba2ItemBuffers::release()
{
    std::free(a);
    std::free(b);
    a = nullptr;
    b = nullptr;
    inflated = QByteArray();
}

bool Ba2ItemBuffers::reserve(uint64_t need)
{
    if (a && b && need <= capacity)
        return true;
    if (need > capacity)
        capacity = need + 4096;
    std::free(a);
    std::free(b);
    // malloc leaves the pages untouched, so only what an item fills becomes
    // resident. When the 512 MiB start size cannot be had, the item's own
    // size is tried before giving up.
    a = static_cast<char *>(std::malloc(capacity));
    b = static_cast<char *>(std::malloc(capacity));
    if ((!a || !b) && need + 4096 < capacity) {
        std::free(a);
        std::free(b);
        capacity = need + 4096;
        a = static_cast<char *>(std::malloc(capacity));
        b = static_cast<char *>(std::malloc(capacity));
    }
    if (a && b)
        return true;
    std::free(a);
    std::free(b);
    a = nullptr;
    b = nullptr;
    return false;
}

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
    const uint64_t offset = item.offset;
    const uint32_t packedSize = item.packedSize;
    const uint32_t unpackedSize = item.unpackedSize;
    const bool lz4 = item.codec == ItemCodec::Lz4;
    const uint64_t stored = packedSize != 0 ? packedSize : unpackedSize;
    if (offset > fileSize || fileSize - offset < stored)
        return {extract::kReadError, QStringLiteral("data outside the file (offset %1, %2 bytes, file size %3)")
                                         .arg(offset)
                                         .arg(stored)
                                         .arg(fileSize)};
    const int codecError = lz4 ? extract::kLz4Error : extract::kZlibError;
    // A size no stream of packedSize bytes can decode to is damage; it is
    // refused before the buffers are grown for it.
    if (packedSize != 0 && uint64_t(unpackedSize) > maxDecodedSize(packedSize, lz4))
        return {codecError, QStringLiteral("declares %1 bytes, more than %2 compressed bytes can hold")
                                .arg(unpackedSize)
                                .arg(packedSize)};
    const ItemResult tooLarge{extract::kNoMemory,
                              QStringLiteral("too large to decode in memory (%1 bytes)").arg(unpackedSize)};
    if (!buffers.reserve(std::max<uint64_t>(uint64_t(packedSize) + 4, unpackedSize)))
        return tooLarge;
    const ItemResult unreadable{
        extract::kReadError,
        QStringLiteral("data cannot be read at offset %1: %2").arg(offset).arg(file.errorString())};
    if (!file.seek(qint64(offset)))
        return unreadable;
    const char *data = nullptr;
    if (packedSize == 0) {
        if (file.read(buffers.b, unpackedSize) != qint64(unpackedSize))
            return unreadable;
        data = buffers.b;
    } else {
        if (file.read(buffers.a + 4, packedSize) != qint64(packedSize))
            return unreadable;
        const ItemResult damaged{
            codecError, lz4 ? QStringLiteral("does not decode (LZ4) to its size of %1 bytes").arg(unpackedSize)
                            : QStringLiteral("does not inflate (zlib) to its size of %1 bytes").arg(unpackedSize)};
        if (lz4) {
            if (packedSize > uint32_t(INT_MAX) || unpackedSize > uint32_t(INT_MAX))
                return damaged;
            const int room = int(std::min<uint64_t>(buffers.capacity, uint64_t(INT_MAX)));
            const int n = LZ4_decompress_safe(buffers.a + 4, buffers.b, int(packedSize), room);
            if (n < 0 || uint32_t(n) != unpackedSize)
                return damaged;
            data = buffers.b;
        } else {
            // qUncompress expects the inflated size as four big-endian bytes
            // in front of the zlib stream; A has room for them.
            if (uint64_t(packedSize) + 4 > uint64_t(INT_MAX))
                return damaged;
            auto *u = reinterpret_cast<uchar *>(buffers.a);
            u[0] = uchar(unpackedSize >> 24);
            u[1] = uchar(unpackedSize >> 16);
            u[2] = uchar(unpackedSize >> 8);
            u[3] = uchar(unpackedSize);
            buffers.inflated = QByteArray();
            try {
                buffers.inflated = qUncompress(u, int(packedSize) + 4);
            } catch (const std::bad_alloc &) {
                return tooLarge;
            }
            if (uint64_t(buffers.inflated.size()) != unpackedSize)
                return damaged;
            data = buffers.inflated.constData();
        }
    }
    if (!sink(data, unpackedSize))
        return {extract::kWriteError, QString()};
    return {};
}

uint64_t maxDecodedSize(uint32_t packedSize, bool lz4)
{
    // An LZ4 sequence of n bytes yields fewer than 255 n bytes (each
    // length byte of 255 adds 255); deflate's best case is a 258-byte match
    // in 2 bits, 1032 bytes per byte.
    return uint64_t(packedSize) * (lz4 ? 255u : 1032u);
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
            decodeEntry(
                i, buffers, [&out](const char *data, uint64_t n) { return out.write(data, qint64(n)) == qint64(n); },
                [&result](int, const ItemResult &r) {
                    result = r.code;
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
