/*
 * Checks files on disk before they are packed. Each file goes through the name rules first, then
 * by its extension a DDS header goes to the texture rules or a .wav header to the PCM test. Only
 * the start of a file is read, and findings go into the caller's report.
 */
#include "check/loosecheck.h"

#include "check/namerules.h"
#include "check/texturerules.h"
#include "check/wavheader.h"
#include "format/ba2format.h"
#include "write/ddsimport.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kWaveHeaderBytes = 4096;
constexpr uint32_t kCaps2CubeMap = 0x200;
// Six bits, 10 to 15, one for each face.
constexpr uint32_t kCaps2AllFaces = 0xFC00; // +X -X +Y -Y +Z -Z
constexpr uint32_t kCaps2Offset = 112;

bool isDdsName(const QString &name)
{
    return name.endsWith(QLatin1String(".dds"), Qt::CaseInsensitive);
}

QByteArray readStart(const QString &path, qint64 bytes, QString *why)
{
    QFile in(path);
    // Only a failed open sets why. A file shorter than asked for just gives fewer bytes, which the
    // caller's header test has to judge.
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return QByteArray();
    }
    return in.read(bytes);
}

void checkDds(const LooseCheckFile &f, uint64_t size, const CheckOptions &options, CheckReport &report)
{
    QString why;
    const QByteArray start = readStart(f.path, kDdsHeaderReadSize, &why);
    if (!why.isEmpty()) {
        report.add(rule::kDdsHeader, f.shown, QString(), QStringLiteral("cannot be read: ") + why);
        return;
    }
    const auto *header = reinterpret_cast<const uint8_t *>(start.constData());
    DdsImport dds;
    // This must come before the caps2 read below, which takes bytes 112 to 115 without testing the
    // length itself.
    if (planDdsTexture(header, uint64_t(start.size()), size, dds) != WriteCode::Complete) {
        report.add(rule::kDdsHeader, f.shown, QString(), dds.problem);
        return;
    }
    TextureFacts t;
    t.width = dds.width;
    t.height = dds.height;
    t.mipCount = dds.mipCount;
    t.dxgiFormat = dds.dxgiFormat;
    t.cubeMap = dds.cubeMap;
    // A header without the DX10 extension names the faces it holds; the
    // extension's cube flag means all six.
    const uint32_t caps2 = ba2::readU32(header + kCaps2Offset);
    // 148 is 4 bytes of magic, 124 of header and 20 of extension. Data starting there leaves
    // allFaces at its default, true. Otherwise a caps2 of 0xFE00 has the cube flag and all six
    // faces, while 0x0600 has one face and is reported later.
    if (dds.dataStart != 148 && (caps2 & kCaps2CubeMap))
        t.allFaces = (caps2 & kCaps2AllFaces) == kCaps2AllFaces;
    checkTexture(t, f.name, options.limits.textureEdge, f.shown, QString(), report);
}

void checkWave(const LooseCheckFile &f, CheckReport &report)
{
    QString why;
    const QByteArray start = readStart(f.path, kWaveHeaderBytes, &why);
    // The header is judged only when the file opened, so the open error is not replaced by a wrong
    // "not a RIFF WAVE file".
    if (why.isEmpty())
        why = wavNotPcm(start);
    if (!why.isEmpty())
        report.add(rule::kSoundFormat, f.shown, QString(),
                   QStringLiteral("a .wav the game does not play: ") + why + QStringLiteral(" (it plays PCM)"));
}

} // namespace

void checkLooseFiles(const std::vector<LooseCheckFile> &files, const CheckOptions &options, CheckReport &report)
{
    options.hooks.range(0, int(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        const LooseCheckFile &f = files[i];
        options.hooks.value(int(i));
        // Asked before each file; the findings made so far stay in the report.
        if (!options.goOn()) {
            report.cancelled = true;
            return;
        }
        const uint64_t size = uint64_t(QFileInfo(f.path).size());
        checkFileName(f.name, size, f.shown, QString(), report);
        // The name check has already reported an empty file as junk, and it has no header to read.
        if (size == 0)
            continue;
        if (isDdsName(f.name))
            checkDds(f, size, options, report);
        else if (isWaveName(f.name))
            checkWave(f, report);
    }
}
