// The writer at the edges of what it is given: a source file that grows
// while it is read fails the save as a shrinking one does; the high-memory
// LZ4 compressor under an address-space limit with several jobs falls back
// to fewer working states instead of failing; and Cancel during a long
// compression ends it at the next block, with nothing left behind.
#include "childprocess.h"
#include "report/writebox.h"
#include "files.h"
#include "joblimit.h"
#include "patterns.h"
#include "peakmemory.h"
#include "progressrecorder.h"
#include "records.h"
#include "sanitizer.h"
#include "selfchild.h"
#include "test_writer_support.h"

#include "codec/lz4highmem.h"
#include "format/writeresult.h"
#include "write/piececompressor.h"
#include "write/writer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>
#endif

using namespace wt;

namespace {

#ifdef Q_OS_LINUX
// Grows a file by one small append at the moment something first reads it:
// the system holds that read (a fanotify permission event) until the file
// has grown, so that a reader that took the file's size before it began
// always sees it grow under its read, however the threads are scheduled.
// Watching reads that way takes CAP_SYS_ADMIN; watching() says whether it
// could be had, and why not in error().
class GrowOnFirstRead {
public:
    explicit GrowOnFirstRead(const QString &path) : m_path(path)
    {
        m_watch = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
        if (m_watch < 0) {
            m_error = QStringLiteral("fanotify_init: ") + qt_error_string(errno);
            return;
        }
        if (fanotify_mark(m_watch, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, QFile::encodeName(path).constData()) !=
                0 ||
            pipe2(m_wake, O_CLOEXEC) != 0) {
            m_error = QStringLiteral("fanotify_mark: ") + qt_error_string(errno);
            ::close(m_watch);
            m_watch = -1;
            return;
        }
        m_thread = std::thread([this] { answer(); });
    }
    ~GrowOnFirstRead()
    {
        if (m_watch < 0)
            return;
        const char one = 1;
        (void)!::write(m_wake[1], &one, 1);
        m_thread.join();
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        ::close(m_watch); // allows any read still held
    }
    bool watching() const { return m_watch >= 0; }
    QString error() const { return m_error; }
    bool grew() const { return m_grew.load(); }

private:
    void answer()
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{m_watch, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            const ssize_t n = ::read(m_watch, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            auto *event = reinterpret_cast<const fanotify_event_metadata *>(buffer);
            for (ssize_t left = n; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
                if (event->mask & FAN_ACCESS_PERM) {
                    if (!m_grew.load())
                        grow();
                    const fanotify_response allow{event->fd, FAN_ALLOW};
                    (void)!::write(m_watch, &allow, sizeof allow);
                }
                if (event->fd >= 0)
                    ::close(event->fd);
            }
        }
    }
    void grow()
    {
        QFile f(m_path);
        if (f.open(QIODevice::Append) && f.write(QByteArray(512, 'g')) == 512 && f.flush())
            m_grew = true;
    }

    QString m_path;
    int m_watch = -1;
    int m_wake[2] = {-1, -1};
    QString m_error;
    std::atomic<bool> m_grew{false};
    std::thread m_thread;
};
#else
// Reads are watched through Linux's fanotify: elsewhere none is.
class GrowOnFirstRead {
public:
    explicit GrowOnFirstRead(const QString &) {}
    bool watching() const { return false; }
    QString error() const { return QStringLiteral("fanotify is Linux's"); }
    bool grew() const { return false; }
};
#endif

#ifdef Q_OS_WIN
// On Windows, which forks no process, the child of
// highMemoryLz4UnderAnAddressSpaceLimit is this program started again
// (selfchild.h): a save of the loose files below args[0] into args[1] (LZ4
// high-memory, args[2] jobs) in a Job Object that lets it commit args[3]
// bytes more than it has. It writes the result's number and text; status
// kNoAddressLimit, with why, where the limit does not hold.
const ChildRole lz4UnderAMemoryLimit("LZ4 save under a memory limit", [](const QStringList &args) {
    const QString why = limitCommittedMemory(args.value(3).toLongLong());
    if (!why.isEmpty()) {
        reportToParent(why.toUtf8());
        return kNoAddressLimit;
    }
    auto list = sortedLooseList(args.value(0));
    const WriteResult result = writeArchive(list, args.value(1), false, 3, 0, 2, ProgressHooks(), args.value(2).toInt());
    const QString text = writeResultBox(result.code, result.detail).informativeText;
    reportToParent(QByteArray::number(writeCodeNumber(result.code)) + '\n' + text.toUtf8());
    return 0;
});
#endif

} // namespace

class TestWriterLimits : public QObject {
    Q_OBJECT
private slots:
    // First, while the process has made no heaps for many threads yet.
    void highMemoryLz4UnderAnAddressSpaceLimit();
    void fileGrowingWhileReadIsRefused_data();
    void fileGrowingWhileReadIsRefused();
    void compressorStopsAtTheNextBlock_data();
    void compressorStopsAtTheNextBlock();
    void cancelDuringALongCompression();
};

void TestWriterLimits::fileGrowingWhileReadIsRefused_data()
{
    QTest::addColumn<int>("zlib");
    QTest::addColumn<int>("jobs");
    // Read into memory and compressed; copied from file to file when stored.
    QTest::addRow("compressed, one job") << 1 << 1;
    QTest::addRow("compressed, four jobs") << 1 << 4;
    QTest::addRow("stored, one job") << 0 << 1;
    QTest::addRow("stored, four jobs") << 0 << 4;
}

void TestWriterLimits::fileGrowingWhileReadIsRefused()
{
    QFETCH(int, zlib);
    QFETCH(int, jobs);
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.filePath("mod/a.txt"), "a small file"));
    const QString growing = dir.filePath("mod/log.bin");
    QVERIFY(writeWholeFile(growing, patternBytes(16 << 20, 7, true)));
    QVERIFY(writeWholeFile(dir.filePath("mod/z.txt"), "after it"));
    auto list = sortedLooseList(dir.filePath("mod"));
    const QString out = dir.filePath("out.ba2");
    QVERIFY(writeWholeFile(out, "older archive"));
    ProgressRecorder rec;
    WriteResult result;
    {
        GrowOnFirstRead grower(growing);
        if (!grower.watching())
            QSKIP(qPrintable(QStringLiteral("reads cannot be watched here (%1)").arg(grower.error())));
        result = writeArchive(list, out, false, 2, zlib, 0, rec.hooks(), jobs);
        QVERIFY(grower.grew());
    }
    QCOMPARE(result.code, WriteCode::ReadError);
    // The read was held until the file had grown by 512 bytes.
    QCOMPARE(writeResultBox(result.code, result.detail).informativeText,
             QStringLiteral("Save Archive Error.\n File Read Error.\nFile: %1\n"
                            "Reason: it grew during the save, from 16777216 bytes to 16777728 bytes")
                 .arg(growing));
    QCOMPARE(readWholeFile(out), QByteArray("older archive"));
    QCOMPARE(leftoversIn(dir.path(), {"out.ba2"}), QStringList());
}

void TestWriterLimits::highMemoryLz4UnderAnAddressSpaceLimit()
{
    // Pieces of 3 MiB: the high-memory compressor's state for each is 64
    // MiB. The limit leaves room for the process, the threads (and the
    // heaps the system makes for them), the batches in flight and a state
    // or two, not for one per job; a save of one job runs in it.
    if (underAddressSanitizer() || underThreadSanitizer())
        QSKIP("an address-space limit cannot be combined with a sanitizer");
    QTemporaryDir dir;
    for (int i = 0; i < 12; ++i)
        QVERIFY(writeWholeFile(dir.filePath(QStringLiteral("mod/f%1.bin").arg(i, 2, 10, QLatin1Char('0'))),
                               patternBytes(3 << 20, uint32_t(40 + i), i % 3 != 0)));
    auto list = sortedLooseList(dir.filePath("mod"));
    const QString reference = dir.filePath("reference.ba2");
    QCOMPARE(writeCodeNumber(writeArchive(list, reference, false, 3, 0, 2, ProgressHooks(), 1).code), 1);
#ifdef Q_OS_WIN
    // A Job Object's limit, on what the child commits.
    for (int jobs : {1, 8}) {
        const QString out = dir.filePath(QStringLiteral("out%1.ba2").arg(jobs));
        RoleRun run = runChildRole("LZ4 save under a memory limit",
                                   {dir.filePath("mod"), out, QString::number(jobs), QString::number(qint64(400) << 20)});
        run.output.chop(1); // the end of its line
        if (run.status == kNoAddressLimit)
            QSKIP(run.output.constData());
#else
    const qint64 inUse = addressSpaceInUse();
    if (inUse == 0)
        QSKIP("no /proc/self/statm");
    for (int jobs : {1, 8}) {
        const QString out = dir.filePath(QStringLiteral("out%1.ba2").arg(jobs));
        const ChildRun run = runUnderAddressLimit(qint64(400) << 20, [&] {
            const WriteResult result = writeArchive(list, out, false, 3, 0, 2, ProgressHooks(), jobs);
            const QString text = writeResultBox(result.code, result.detail).informativeText;
            return QByteArray::number(writeCodeNumber(result.code)) + '\n' + text.toUtf8();
        });
        if (run.status == kAddressLimitTooLow)
            QSKIP(run.output.constData());
#endif
        QVERIFY2(run.status == 0, run.output.constData());
        QVERIFY2(run.output.startsWith("1\n"),
                 qPrintable(QStringLiteral("%1 jobs: %2").arg(jobs).arg(QString::fromUtf8(run.output))));
        QCOMPARE(run.output, QByteArray("1\nComplete."));
        QVERIFY(readWholeFile(out) == readWholeFile(reference));
    }
}

void TestWriterLimits::compressorStopsAtTheNextBlock_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("zlib");
    QTest::addColumn<int>("lz4");
    QTest::addColumn<int>("size"); // MiB
    QTest::addRow("zlib 9") << 2 << 9 << 0 << 16;
    QTest::addRow("LZ4 high-memory") << 3 << 0 << 2 << 6;
}

void TestWriterLimits::compressorStopsAtTheNextBlock()
{
    // A piece far larger than one block, the stop set while it is being
    // compressed: the compressor gives up instead of finishing it. Without
    // the stop the same piece compresses to a stream that decodes to it.
    QFETCH(int, version);
    QFETCH(int, zlib);
    QFETCH(int, lz4);
    QFETCH(int, size);
    const Codec codec{ArchiveVersion(version), zlib, Lz4Mode(lz4)};
    const QByteArray data = patternBytes(size << 20, 11, true);
    ChunkPlan piece;
    piece.source = reinterpret_cast<const uint8_t *>(data.constData());
    piece.unpackedSize = uint32_t(data.size());
    QByteArray out(int(codec.outputNeed(piece.unpackedSize)), 0);
    auto *dst = reinterpret_cast<uint8_t *>(out.data());

    std::atomic<bool> stop{false};
    PieceCompressor compressor(codec, stop);
    QString reason;
    int result = -100;
    std::thread worker([&] { result = writeCodeNumber(compressor.compress(piece, dst, uint64_t(out.size()), reason)); });
    stop = true;
    worker.join();
    QCOMPARE(result, writeCodeNumber(WriteCode::Cancelled));

    std::atomic<bool> go{false};
    PieceCompressor whole(codec, go);
    QCOMPARE(whole.compress(piece, dst, uint64_t(out.size()), reason), WriteCode::Complete);
    Archive a;
    a.version = uint32_t(version);
    a.bytes = out.left(int(piece.packedSize));
    Item it;
    it.packed = piece.packedSize;
    it.unpacked = piece.unpackedSize;
    QVERIFY(decodeItem(a, it) == data);
}

void TestWriterLimits::cancelDuringALongCompression()
{
    // One large file that takes its thread a second or more to compress at
    // zlib's slowest level: Cancel, pressed once the save has been waiting
    // on it a little, ends the save with "Aborted.", the old archive kept
    // and nothing else left. That the compressor gives up at its next block
    // rather than at the end of the piece is compressorStopsAtTheNextBlock's
    // to show: how many keep-alives pass meanwhile is a measure of time.
    QTemporaryDir dir;
    QVERIFY(writeWholeFile(dir.filePath("mod/big.bin"), patternBytes(32 << 20, 5, true)));
    auto list = sortedLooseList(dir.filePath("mod"));
    const QString out = dir.filePath("out.ba2");
    QVERIFY(writeWholeFile(out, "older archive"));
    ProgressRecorder rec;
    int waits = 0;
    bool cancelled = false;
    rec.cancelWhen = [&](int value) { return cancelled = cancelled || (value == 0 && ++waits > 3); };
    const WriteResult result = writeArchive(list, out, false, 2, 9, 0, rec.hooks(), 2);
    QCOMPARE(result.code, WriteCode::Cancelled);
    QCOMPARE(writeResultBox(result.code, result.detail).informativeText, QString("Aborted."));
    QCOMPARE(readWholeFile(out), QByteArray("older archive"));
    QCOMPARE(leftoversIn(dir.path(), {"out.ba2"}), QStringList());
}

KORVO_GUILESS_TEST_MAIN(TestWriterLimits)
#include "test_writer_limits.moc"
