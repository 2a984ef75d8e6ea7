// The fuzz target bodies (see targets.h). They check what must hold for any
// input: no crash, no read or write outside a buffer (left to the
// sanitizers), no file outside the extraction folder, and the properties
// listed with each target.
#include "targets.h"

#include "read/ba2archive.h"
#include "check/archivecheck.h"
#include "format/ba2format.h"
#include "format/ddsheader.h"
#include "write/ddsimport.h"
#include "format/extractresult.h"
#include "codec/lz4highmem.h"
#include "read/verify.h"
#include "read/unpackmanifest.h"
#include "check/wavheader.h"
#include "format/gameloading.h"
#include "format/loadorder.h"
#include "format/pluginheader.h"
#include "format/writeresult.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtGlobal>

#include <lz4.h>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void abortOnFailure(const char *what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

FuzzFailureHandler g_failure = abortOnFailure;

#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            g_failure(#cond " (" __FILE__ ":" QT_STRINGIFY(__LINE__) ")");                                             \
            return -1;                                                                                                 \
        }                                                                                                              \
    } while (0)

// ---------------------------------------------------------------- archive

// Archives with more entries than this are read and verified but not
// extracted, so that one input cannot create thousands of files.
constexpr uint32_t kExtractEntryLimit = 64;

// No item of a file this small can decode to more than 1032 times the
// file's size (deflate's best ratio), well below the allocation limit set
// below for sanitizer builds; running out of memory on it means a declared
// size was trusted.
constexpr size_t kNoMemoryCheckLimit = 256 * 1024;

// A scratch folder for the whole run: the input file and, three levels
// down, the extraction folder "out", which is emptied after every input.
// A name that climbed out of "out" by up to three levels would land in the
// scratch folder, where it is seen.
struct Workspace {
    QTemporaryDir dir;
    QString root;
    QString input;
    QString out;
    bool ok = false;

    Workspace()
    {
        if (!dir.isValid())
            return;
        // Canonical, so that what extraction resolves compares with it.
        root = QFileInfo(dir.path()).canonicalFilePath();
        input = root + QStringLiteral("/input.ba2");
        out = root + QStringLiteral("/x/y/out");
        ok = QDir().mkpath(out);
    }
};

Workspace &workspace()
{
    static Workspace w;
    return w;
}

bool writeInput(const QString &path, const uint8_t *data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return size == 0 || f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

// The entry's name must lie inside the name buffer and end with a zero
// byte at nameSize (an earlier zero inside a name is allowed).
bool nameInsideTable(const Ba2Archive &a, const Ba2FileEntry &e)
{
    const char *base = a.names.get();
    if (!base || !e.name || e.name < base)
        return false;
    const uint64_t start = uint64_t(e.name - base);
    return start + e.nameSize <= a.nameTableSize && e.name[e.nameSize] == 0;
}

// Everything in the workspace must be the input, a folder on the way to
// "out", or inside "out"; and no symbolic link may have been made.
bool onlyInsideOut(const Workspace &w)
{
    const QString inside = w.out + QLatin1Char('/');
    QDirIterator it(w.root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isSymLink())
            return false;
        if (path == w.input || path == w.root + QLatin1String("/x") || path == w.root + QLatin1String("/x/y") ||
            path == w.out)
            continue;
        if (!path.startsWith(inside))
            return false;
    }
    return QFileInfo(w.out).isDir();
}

bool isDecodeFailure(ExtractCode code)
{
    return code == ExtractCode::ReadError || code == ExtractCode::Lz4Error || code == ExtractCode::ZlibError ||
           code == ExtractCode::UnsafeName || code == ExtractCode::InvalidName || code == ExtractCode::UnsupportedFormat;
}

// ---------------------------------------------------------------- LZ4

// Inputs of this size straddle the 65547-byte line between the u16 and
// the u32 hash slots.
constexpr int kLargeBase = 65540;

// The source of an LZ4 input: byte 0 controls the run, the rest is the
// data; with bit 7 of the control byte the data is tiled to 65540 to 65729
// bytes (bit 6: each copy shifted by its number) so that the u32 slots and
// far matches are reached from short inputs.
std::vector<char> lz4Source(uint8_t ctrl, const uint8_t *payload, size_t n)
{
    if (!(ctrl & 0x80))
        return std::vector<char>(payload, payload + n);
    const size_t length = size_t(kLargeBase) + size_t(ctrl & 0x3F) * 3;
    std::vector<char> src(length, 0);
    if (n == 0)
        return src;
    const bool shift = (ctrl & 0x40) != 0;
    for (size_t i = 0; i < length; ++i)
        src[i] = char(uint8_t(payload[i % n] + (shift ? uint8_t(i / n) : 0)));
    return src;
}

int lz4Bound(int n)
{
    return n + n / 255 + 16;
}

// Decodes block (exactly its own allocation) and compares with src.
bool decodesTo(const char *block, int blockSize, const std::vector<char> &src)
{
    std::unique_ptr<char[]> copy(new char[size_t(blockSize)]);
    std::memcpy(copy.get(), block, size_t(blockSize));
    std::unique_ptr<char[]> out(new char[src.size()]);
    const int n = LZ4_decompress_safe(copy.get(), out.get(), blockSize, int(src.size()));
    return n == int(src.size()) && (src.empty() || std::memcmp(out.get(), src.data(), src.size()) == 0);
}

// The 1 GiB compressor state, taken once. On Unix it is mapped directly and
// ends right at an inaccessible page, so that a write past the state faults
// in any build; the mapping also keeps it clear of the allocation limit
// below. Its pages are all brought in as it is mapped, so that the first
// input does not pay for a gigabyte of page faults (seconds under a
// sanitizer on a busy machine, past libFuzzer's limit for a slow input):
// with them in, an input costs the compressor's clearing of the state.
void *compressorState()
{
    static void *state = [] {
        const size_t need = kLz4HighMemoryStateSize;
#ifdef Q_OS_UNIX
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t span = (need + page - 1) / page * page;
#ifdef MAP_POPULATE
        const int populate = MAP_POPULATE;
#else
        const int populate = 0;
#endif
        void *map = mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
        if (map == MAP_FAILED)
            return static_cast<void *>(nullptr);
        char *base = static_cast<char *>(map);
        if (mprotect(base + span, page, PROT_NONE) != 0)
            return static_cast<void *>(nullptr);
        // need is a multiple of 8, so the state stays aligned to 8.
        return static_cast<void *>(base + span - need);
#else
        return static_cast<void *>(new (std::nothrow) uint64_t[need / sizeof(uint64_t)]);
#endif
    }();
    return state;
}

} // namespace

// The archive target's work buffers start at 512 MiB each; under
// AddressSanitizer every such block costs a poisoned shadow of 64 MiB, a
// fraction of a second per input. Refusing allocations above 500 MiB makes
// the engine take its own fallback, buffers of the item's size, which also
// puts the end of every item buffer where the sanitizer sees an overrun.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=500";
}

void setFuzzFailureHandler(FuzzFailureHandler handler)
{
    g_failure = handler ? handler : abortOnFailure;
}

void quietQtMessages()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(msg));
            std::abort();
        }
    });
}

int fuzzArchive(const uint8_t *data, size_t size)
{
    Workspace &w = workspace();
    if (!w.ok || !writeInput(w.input, data, size))
        return 0; // the scratch folder is unusable: nothing to check

    ProgressHooks hooks;

    Ba2Archive a;
    const bool read = a.readArchive(w.input, hooks);
    if (!read) {
        FUZZ_CHECK(a.readReason != ReadReason::None && !a.readError.isEmpty());
        return 0;
    }
    FUZZ_CHECK(a.readReason == ReadReason::None && a.readError.isEmpty());
    FUZZ_CHECK(a.file.isOpen());
    FUZZ_CHECK(a.fileSize == size);
    FUZZ_CHECK(a.fileCount > 0 && a.entries && a.names);
    FUZZ_CHECK(a.nameTableSize <= a.fileSize);

    uint64_t packed = 0;
    uint64_t unpacked = 0;
    uint64_t items = 0;
    for (uint32_t i = 0; i < a.fileCount; ++i) {
        const Ba2FileEntry &e = a.entries[i];
        FUZZ_CHECK(nameInsideTable(a, e));
        if (a.isTexture) {
            FUZZ_CHECK(e.chunkCount <= ba2::kMaxChunks);
            // The entry's chunks lie inside the archive's array, right after the previous entry's.
            FUZZ_CHECK(uint64_t(e.firstChunk) + e.chunkCount <= a.chunks.size());
            FUZZ_CHECK(e.firstChunk == items);
            for (int c = 0; c < e.chunkCount; ++c) {
                const Ba2Chunk &ch = a.chunk(i, c);
                if (ch.packedSize != 0) {
                    packed += ch.packedSize;
                    unpacked += ch.unpackedSize;
                }
            }
            items += e.chunkCount;
        } else {
            if (e.packedSize != 0) {
                packed += e.packedSize;
                unpacked += e.unpackedSize;
            }
            items += 1;
        }
    }
    FUZZ_CHECK(a.packedTotal == packed && a.unpackedTotal == unpacked);

    const VerifyReport report = verifyArchive(a, ProgressHooks(), 1);
    FUZZ_CHECK(report.itemsChecked <= items);
    // Worker threads decode the same: the report does not change.
    const VerifyReport parallel = verifyArchive(a, ProgressHooks(), 2);
    FUZZ_CHECK(parallel.itemsChecked == report.itemsChecked && parallel.issues.size() == report.issues.size());
    for (int k = 0; k < report.issues.size(); ++k) {
        const DamagedEntry &one = report.issues[k], &two = parallel.issues[k];
        FUZZ_CHECK(one.index == two.index && one.reason == two.reason && one.codes == two.codes);
    }
    for (int k = 0; k < report.issues.size(); ++k) {
        FUZZ_CHECK(report.issues[k].index < a.fileCount);
        FUZZ_CHECK(k == 0 || report.issues[k - 1].index < report.issues[k].index);
        FUZZ_CHECK(!report.issues[k].reason.isEmpty() && !report.issues[k].codes.isEmpty());
        if (size <= kNoMemoryCheckLimit)
            FUZZ_CHECK(!report.issues[k].codes.contains(ExtractCode::NoMemory));
    }

    // The game's check of the archive for every game: each finding of a
    // rule in the table, with its level, naming the archive and saying why.
    for (const QString &option : gameOptions()) {
        CheckOptions options;
        gameFromOption(option, options.game);
        options.jobs = 1;
        CheckReport findings;
        checkOpenArchive(a, w.input, options, findings);
        for (const Finding &f : findings.findings) {
            FUZZ_CHECK(checkRule(f.rule).level == f.level && QLatin1String(checkRule(f.rule).id) == f.rule);
            FUZZ_CHECK(f.file == w.input && !f.message.isEmpty());
        }
    }

    if (a.fileCount > kExtractEntryLimit)
        return 0;
    const ExtractCode code = a.extractAll(w.out + QLatin1Char('/'), hooks, 2);
    const bool contained = onlyInsideOut(w);
    // Clear everything but the input, escaped files included, so that the
    // next input starts from the same state.
    const QFileInfoList left =
        QDir(w.root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : left) {
        if (fi.filePath() == w.input)
            continue;
        if (fi.isDir() && !fi.isSymLink())
            QDir(fi.filePath()).removeRecursively();
        else
            QFile::remove(fi.filePath());
    }
    QDir().mkpath(w.out);
    FUZZ_CHECK(contained);
    FUZZ_CHECK(code != ExtractCode::Aborted && code != ExtractCode::NoOutputFolder && code != ExtractCode::NoArchive);
    if (size <= kNoMemoryCheckLimit)
        FUZZ_CHECK(code != ExtractCode::NoMemory);
    // Extraction and the verifier decode the same items the same way: what
    // one completes the other finds intact, and what extraction stops at for
    // the archive's own sake the verifier reports.
    if (code == ExtractCode::Complete)
        FUZZ_CHECK(report.intact());
    if (isDecodeFailure(code))
        FUZZ_CHECK(!report.intact());
    return 0;
}

int fuzzDdsImport(const uint8_t *data, size_t size)
{
    // An exact copy, so that a read one byte past the file is caught even
    // where the fuzzer's own buffer would be larger.
    std::unique_ptr<uint8_t[]> file(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(file.get(), data, size);
    DdsImport dds;
    const WriteCode code = importDdsTexture(file.get(), size, dds);
    if (code != WriteCode::Complete) {
        FUZZ_CHECK(code == WriteCode::DdsFileError || code == WriteCode::DdsFormatError);
        FUZZ_CHECK(!dds.problem.isEmpty()); // every refusal says why
        return 0;
    }
    const bool dx10 = ba2::readU32(file.get() + 84) == ba2::tag("DX10");
    const size_t dataStart = dx10 ? kDdsHeaderDx10Size : kDdsHeaderSize;
    FUZZ_CHECK(size >= dataStart);
    FUZZ_CHECK(dds.mipCount >= 1);
    FUZZ_CHECK(dds.chunkCount >= 1 && dds.chunkCount <= kMaxTextureChunks);

    // The pieces follow each other from the start of the pixel data, inside
    // the file, and cover the mip levels 0 .. mipCount - 1 in order.
    const uint8_t *next = file.get() + dataStart;
    uint32_t nextMip = 0;
    for (int c = 0; c < dds.chunkCount; ++c) {
        const ChunkPlan &p = dds.chunks[c];
        FUZZ_CHECK(p.source == next);
        FUZZ_CHECK(p.unpackedSize <= size - size_t(p.source - file.get()));
        FUZZ_CHECK(p.firstMip == nextMip && p.firstMip <= p.lastMip);
        next = p.source + p.unpackedSize;
        nextMip = uint32_t(p.lastMip) + 1;
    }
    FUZZ_CHECK(nextMip == dds.mipCount);

    // The header extraction rebuilds for such an entry must exist and must
    // import as the same texture with the same pieces: whatever Korvo
    // archives it can extract, and read back.
    Ba2FileEntry entry;
    entry.height = dds.height;
    entry.width = dds.width;
    entry.mipCount = dds.mipCount;
    entry.dxgiFormat = dds.dxgiFormat;
    entry.textureFlags = uint16_t(ba2::kTextureFlagsWritten | (dds.cubeMap ? ba2::kTextureFlagCubeMap : 0));
    uint8_t header[kDdsHeaderDx10Size];
    prepareDdsHeader(header);
    const int headerSize = buildDdsHeader(entry, header);
    FUZZ_CHECK(headerSize == kDdsHeaderSize || headerSize == kDdsHeaderDx10Size);
    const size_t pixels = size_t(next - (file.get() + dataStart));
    std::unique_ptr<uint8_t[]> rebuilt(new uint8_t[size_t(headerSize) + pixels]);
    std::memcpy(rebuilt.get(), header, size_t(headerSize));
    if (pixels)
        std::memcpy(rebuilt.get() + headerSize, file.get() + dataStart, pixels);
    DdsImport again;
    FUZZ_CHECK(importDdsTexture(rebuilt.get(), uint64_t(headerSize) + pixels, again) == WriteCode::Complete);
    FUZZ_CHECK(again.height == dds.height && again.width == dds.width);
    FUZZ_CHECK(again.mipCount == dds.mipCount && again.dxgiFormat == dds.dxgiFormat);
    FUZZ_CHECK(again.cubeMap == dds.cubeMap && again.chunkCount == dds.chunkCount);
    for (int c = 0; c < dds.chunkCount; ++c) {
        const ChunkPlan &p = dds.chunks[c];
        const ChunkPlan &q = again.chunks[c];
        FUZZ_CHECK(q.unpackedSize == p.unpackedSize && q.firstMip == p.firstMip && q.lastMip == p.lastMip);
        FUZZ_CHECK(q.source - (rebuilt.get() + headerSize) == p.source - (file.get() + dataStart));
    }
    return 0;
}

int fuzzLz4(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t ctrl = data[0];
    const std::vector<char> src = lz4Source(ctrl, data + 1, size - 1);
    const int n = int(src.size());

    // Unlimited mode: a destination of the full bound.
    const int bound = lz4Bound(n);
    std::vector<char> full(size_t(bound), 0);
    const int c = lz4CompressHighMemory(src.data(), full.data(), n, bound);
    FUZZ_CHECK(c > 0 && c <= bound);
    FUZZ_CHECK(decodesTo(full.data(), c, src));

    // Limited-output mode: the destination ends where its allocation ends,
    // so any byte written past the capacity is caught by the sanitizer.
    // Below the block's size nothing fits; at or above it the compressor may
    // still give up (its checks keep a margin), but what it writes is the
    // same block.
    int capacity = 0;
    switch (ctrl & 3) {
    case 0:
        capacity = c - 1;
        break;
    case 1:
        capacity = c;
        break;
    case 2:
        capacity = c / 2;
        break;
    default:
        capacity = bound - 1;
        break;
    }
    std::unique_ptr<char[]> dest(new char[size_t(capacity)]);
    const int r = lz4CompressHighMemory(src.data(), dest.get(), n, capacity);
    if (capacity < c)
        FUZZ_CHECK(r == 0);
    else
        FUZZ_CHECK(r == 0 || (r == c && std::memcmp(dest.get(), full.data(), size_t(c)) == 0));
    return 0;
}

int fuzzLz4State(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // One state for the whole run: the compressor clears it on every call.
    void *const state = compressorState();
    if (!state) {
        g_failure("the 1 GiB compressor state cannot be had");
        return -1;
    }
    const uint8_t ctrl = data[0];
    const std::vector<char> src = lz4Source(ctrl, data + 1, size - 1);
    const int n = int(src.size());
    const int bound = lz4Bound(n);

    // Acceleration from bits 0..3; values outside 1..65537 are clamped.
    static const int kAcceleration[16] = {1, 1, 1, 1, 2, 3, 4, 7, 8, 17, 64, 255, 1000, 65537, 0, -5};
    const int acceleration = kAcceleration[ctrl & 15];
    const bool reference = acceleration <= 1;

    std::vector<char> expected;
    int c = 0;
    if (reference) {
        expected.assign(size_t(bound), 0);
        c = lz4CompressHighMemory(src.data(), expected.data(), n, bound);
        FUZZ_CHECK(c > 0);
    }

    // Bit 4: limited output, one byte short of the reference block.
    if (reference && (ctrl & 0x10)) {
        const int capacity = c - 1;
        std::unique_ptr<char[]> dest(new char[size_t(capacity)]);
        const int r = lz4CompressHighMemoryState(state, src.data(), dest.get(), n, capacity, acceleration);
        FUZZ_CHECK(r == 0);
        return 0;
    }
    std::vector<char> out(size_t(bound), 0);
    const int r = lz4CompressHighMemoryState(state, src.data(), out.data(), n, bound, acceleration);
    FUZZ_CHECK(r > 0 && r <= bound);
    FUZZ_CHECK(decodesTo(out.data(), r, src));
    if (reference)
        FUZZ_CHECK(r == c && std::memcmp(out.data(), expected.data(), size_t(c)) == 0);
    return 0;
}

// ---------------------------------------------------------------- gametext

namespace {

// True when path, taken relative to a folder, names something inside it:
// resolved independently of the manifest reader's own rules.
bool resolvesInside(const QString &path)
{
    const QString root = QStringLiteral("/data");
    const QString resolved = QDir::cleanPath(root + QLatin1Char('/') + path);
    return !path.isEmpty() && resolved.startsWith(root + QLatin1Char('/')) && !QDir::isAbsolutePath(path) &&
           !path.contains(QLatin1Char('\\')) && !path.contains(QLatin1Char(':'));
}

} // namespace

int fuzzGameText(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(qMin<size_t>(size, 1 << 20)));

    // plugins.txt: a name per line, never empty, never with a line end, a
    // comment or a NUL in it, and each listed once.
    QSet<QString> names;
    for (const PluginsTxtLine &line : parsePluginsTxt(text)) {
        FUZZ_CHECK(!line.name.isEmpty());
        FUZZ_CHECK(!line.name.contains(QLatin1Char('\n')) && !line.name.contains(QLatin1Char('#')));
        FUZZ_CHECK(!line.name.contains(QChar(0)));
        FUZZ_CHECK(!names.contains(line.name.toLower()));
        names.insert(line.name.toLower());
    }

    // An INI's archive lists: names without the separators around them.
    for (const QString &name : archivesListedInIni(text)) {
        FUZZ_CHECK(!name.isEmpty() && !name.contains(QLatin1Char(',')) && !name.contains(QLatin1Char('\n')));
        FUZZ_CHECK(name.trimmed() == name);
    }

    // A plugin's first bytes: valid only for a whole TES4 record header.
    const PluginHeader header = parsePluginHeader(text);
    if (header.valid)
        FUZZ_CHECK(text.size() >= kPluginHeaderSize && text.startsWith("TES4"));

    // The start of a .wav: judged without reading past the bytes given.
    wavNotPcm(text);

    // An unpack manifest, which later steers moves and deletions in a Data
    // folder: one that is accepted names only paths inside the folder.
    static QTemporaryDir scratch;
    if (!scratch.isValid()) {
        g_failure("no scratch folder for the manifest");
        return -1;
    }
    const QString path = scratch.path() + QStringLiteral("/m.manifest.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        g_failure("the manifest cannot be written to the scratch folder");
        return -1;
    }
    file.close();
    UnpackManifest manifest;
    QString why;
    if (readUnpackManifest(path, manifest, &why)) {
        FUZZ_CHECK(resolvesInside(manifest.archive) && !manifest.archive.contains(QLatin1Char('/')));
        for (const QString &p : manifest.files + manifest.folders)
            FUZZ_CHECK(resolvesInside(p));
    } else {
        FUZZ_CHECK(!why.isEmpty());
    }
    return 0;
}

void prepareFuzzTarget(const char *name)
{
    if (std::strcmp(name, "lz4_state") == 0)
        compressorState();
}

FuzzTarget fuzzTargetByName(const char *name)
{
    struct Row {
        const char *name;
        FuzzTarget target;
    };
    static const Row kTargets[] = {
        {"archive", fuzzArchive},
        {"dds", fuzzDdsImport},
        {"lz4", fuzzLz4},
        {"lz4_state", fuzzLz4State},
        {"gametext", fuzzGameText},
    };
    for (const Row &row : kTargets) {
        if (std::strcmp(row.name, name) == 0)
            return row.target;
    }
    return nullptr;
}
