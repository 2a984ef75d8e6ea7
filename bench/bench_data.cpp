// korvo-cli data on a Data folder of 300 archives holding 200,000 entries
// in all: the time of examineDataFolder (load order, every archive read,
// the conflicts found and their contents compared), beside its goal of one
// second and beside the time of reading the 300 archives alone.
//
//   bench_data [--archives N] [--entries N] [--runs N]
//
// The folder is built by the benchmark: one plugin per two archives
// ("ModNNN.esp" with "ModNNN - Main.ba2" and "ModNNN - Textures.ba2"),
// stored entries of 16 bytes, and one entry in ten named from a shared
// pool, so that several archives hold it (the conflicts data reports).
#include "benchsupport.h"

#include "format/ba2format.h"
#include "format/ba2records.h"
#include "read/ba2archive.h"
#include "read/datafolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A version 1 archive of stored 16-byte entries with these names; a
// texture archive gives each entry one chunk of a 4 x 4 BC1 texture.
QByteArray archiveBytes(const std::vector<QByteArray> &names, bool texture)
{
    const int recordSize = texture ? ba2::kTextureHeadSize + ba2::kChunkRecordSize : ba2::kGeneralRecordSize;
    ba2::Header h;
    h.archiveType = texture ? ba2::kTypeTexture : ba2::kTypeGeneral;
    h.fileCount = uint32_t(names.size());
    const uint64_t dataStart = uint64_t(h.size()) + uint64_t(recordSize) * names.size();
    const uint64_t itemSize = 16;
    h.nameTableOffset = dataStart + itemSize * names.size();
    QByteArray out(int(h.nameTableOffset), '\0');
    auto *p = reinterpret_cast<uint8_t *>(out.data());
    ba2::writeHeader(h, p);
    for (size_t i = 0; i < names.size(); ++i) {
        uint8_t *rec = p + h.size() + recordSize * i;
        const uint64_t offset = dataStart + itemSize * i;
        if (texture) {
            ba2::TextureRecordHead t;
            t.chunkCount = 1;
            t.width = 4;
            t.height = 4;
            t.mipCount = 1;
            t.dxgiFormat = 71;
            ba2::writeTextureRecordHead(t, rec);
            ba2::ChunkRecord c;
            c.offset = offset;
            c.unpackedSize = 8;
            ba2::writeChunkRecord(c, rec + ba2::kTextureHeadSize);
        } else {
            ba2::GeneralRecord g;
            g.offset = offset;
            g.unpackedSize = uint32_t(itemSize);
            ba2::writeGeneralRecord(g, rec);
        }
        const QByteArray content = QByteArray::number(qulonglong(qHash(names[i]) % 7)).leftJustified(16, '.');
        memcpy(p + offset, content.constData(), size_t(itemSize));
    }
    QByteArray table;
    for (const QByteArray &n : names)
        ba2::appendNameRecord(table, n.constData(), uint16_t(n.size()));
    return out + table;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

int intArgument(const QStringList &args, const QString &name, int fallback)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int archives = std::max(2, intArgument(args, "--archives", 300));
    const int entries = std::max(archives, intArgument(args, "--entries", 200000));
    const int runs = std::max(1, intArgument(args, "--runs", 3));
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_data: no temporary folder\n");
        return 1;
    }
    const QString data = dir.filePath("Data");
    QDir().mkpath(data);
    QByteArray plugin("TES4", 4);
    plugin.append(20, '\0');
    const int perArchive = entries / archives;
    int written = 0;
    for (int a = 0; a < archives; ++a) {
        const bool texture = a % 2 == 1;
        const QString mod = QStringLiteral("Mod%1").arg(a / 2, 3, 10, QLatin1Char('0'));
        std::vector<QByteArray> names;
        const int count = a + 1 == archives ? entries - written : perArchive;
        for (int i = 0; i < count; ++i) {
            const char *ext = texture ? ".dds" : ".nif";
            // One in ten from a shared pool of 2,000 names per kind.
            if (i % 10 == 0)
                names.push_back(QByteArray(texture ? "textures/shared/" : "meshes/shared/") +
                                QByteArray::number((a * 37 + i) % 2000) + ext);
            else
                names.push_back(QByteArray(texture ? "textures/" : "meshes/") + mod.toLatin1() + "/part" +
                                QByteArray::number(i) + ext);
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        written += int(names.size());
        if (!writeFile(data + "/" + mod + (texture ? " - Textures.ba2" : " - Main.ba2"), archiveBytes(names, texture)) ||
            (!texture && !writeFile(data + "/" + mod + ".esp", plugin))) {
            std::fprintf(stderr, "bench_data: cannot write the Data folder\n");
            return 1;
        }
    }

    qint64 bestRead = -1;
    qint64 bestData = -1;
    DataFolderReport report;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        {
            std::vector<std::unique_ptr<Ba2Archive>> open;
            for (const QString &name : QDir(data).entryList({"*.ba2"}, QDir::Files)) {
                open.push_back(std::make_unique<Ba2Archive>());
                open.back()->readArchive(data + "/" + name, ProgressHooks());
            }
        }
        const qint64 read = t.nsecsElapsed();
        t.restart();
        report = examineDataFolder(data, dataFolderRules(Game::Fallout4), nullptr);
        const qint64 took = t.nsecsElapsed();
        bestRead = bestRead < 0 ? read : std::min(bestRead, read);
        bestData = bestData < 0 ? took : std::min(bestData, took);
    }
    const double seconds = double(bestData) / 1e9;
    std::printf("data: %d archives (%d loaded), %llu entries, %d conflicts\n", archives,
                int(report.loaded.size()), qulonglong(report.entriesLoaded), int(report.conflicts.size()));
    std::printf("  examineDataFolder: %.3f s (goal: under 1 s) %s\n", seconds, verdict(seconds < 1.0));
    std::printf("  reading the archives alone: %.3f s; data takes %.1fx that\n", double(bestRead) / 1e9,
                double(bestData) / double(std::max<qint64>(bestRead, 1)));
    return 0;
}
