// Extraction and verification under a limit of the address space (in a
// child process): a worker that cannot have the memory for an entry is no
// verdict on the entry. The run with several jobs gives the result, the
// texts and the files of the run with one job; where even one job has no
// memory for an item, "Out of Memory." is reported as such, never as a
// damaged entry. Skipped under the sanitizers, which map far more address
// space than such a limit leaves.
#include "read/ba2archive.h"
#include "ba2builder.h"
#include "childprocess.h"
#include "format/extractresult.h"
#include "files.h"
#include "peakmemory.h"
#include "read/verify.h"
#include "sanitizer.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Compressible bytes, different for every seed.
QByteArray content(int size, uint32_t seed)
{
    QByteArray out(size, '\0');
    char *bytes = out.data(); // once: indexing the array would look at its sharing at every byte
    uint32_t x = seed * 2654435761u + 1;
    for (int i = 0; i < size; i += 8) {
        x = x * 1664525u + 1013904223u;
        const char c = char(x >> 24);
        for (int k = 0; k < 8 && i + k < size; ++k)
            bytes[i + k] = (x >> (k * 3)) & 1 ? c : char(k);
    }
    return out;
}

#ifdef Q_OS_LINUX
// What body returns, run in a child process whose address space may grow
// by room bytes beyond what it uses when it starts; else why not.
QByteArray underLimit(qint64 room, const std::function<QByteArray()> &body)
{
    const ChildRun run = runUnderAddressLimit(room, body);
    if (run.status != 0)
        return "child status " + QByteArray::number(run.status) + ": " + run.output;
    return run.output;
}
#endif

// A run as text: its code, texts and a digest of every file it left.
QByteArray extraction(const QString &archivePath, const QString &out, int jobs)
{
    Ba2Archive a;
    if (!a.readArchive(archivePath, ProgressHooks()) || !QDir().mkpath(out))
        return "unreadable";
    const int code = extractCodeNumber(a.extractAll(out, ProgressHooks(), jobs));
    QByteArray text = QByteArray::number(code) + '\n' + extractResultText(a.extractResult).toUtf8() + '\n' + a.extractResult.detail.toUtf8();
    // Digests read piece by piece: the limit leaves no room for whole files.
    for (const QString &name : filesBelow(out)) {
        QFile f(out + name);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
            return "unreadable " + name.toUtf8();
        text += '\n' + name.toUtf8() + ' ' + hash.result().toHex();
    }
    QDir(out).removeRecursively();
    return text;
}

QByteArray verification(const QString &archivePath, int jobs)
{
    Ba2Archive a;
    if (!a.readArchive(archivePath, ProgressHooks()))
        return "unreadable";
    const VerifyReport r = verifyArchive(a, ProgressHooks(), jobs);
    QByteArray text = QByteArray::number(qulonglong(r.itemsChecked)) + ' ' + QByteArray::number(extractCodeNumber(r.failureCode)) + ' ' +
                      r.failure.toUtf8() + ' ' + r.failureDetail.toUtf8();
    for (const DamagedEntry &i : r.issues)
        text += '\n' + QByteArray::number(i.index) + ' ' + i.reason.toUtf8();
    return text;
}

} // namespace

class ExtractMemoryTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_archive;

private slots:
    void initTestCase()
    {
#ifdef Q_OS_LINUX
        // Made in a child process, so that this process's heap does not
        // keep the hundreds of MiB it takes, which would leave room under
        // the limits below.
        m_archive = m_dir.filePath(QStringLiteral("textures.ba2"));
        const QByteArray made = underLimit(qint64(1) << 40, [this] {
            return QByteArray(writeArchive() ? "made" : "not made");
        });
        QCOMPARE(made, QByteArray("made"));
#endif
    }

private:
    bool writeArchive()
    {
        // LZ4 textures of three chunks; entry 9 has a first chunk of 64 MiB.
        Ba2Builder b;
        b.version = 3;
        b.texture = true;
        for (int i = 0; i < 12; ++i) {
            b.addTexture("textures/t" + QByteArray::number(i) + ".dds",
                         {TestChunk(content(i == 9 ? 64 << 20 : 8 << 20, uint32_t(3 * i)), Codec::Lz4).mips(0, 0),
                          TestChunk(content(2 << 20, uint32_t(3 * i + 1)), Codec::Lz4).mips(1, 1),
                          TestChunk(content(512 << 10, uint32_t(3 * i + 2)), Codec::Lz4).mips(2, 4)})
                .format(61)
                .dimensions(4096, 2048)
                .mips(5);
        }
        return writeWholeFile(m_archive, b.build());
    }

private slots:

    // Room for one job's buffers (the largest block, twice) and a few
    // workers, not for every worker's stack, heap and buffers besides.
    void severalJobsAsOne_data()
    {
        QTest::addColumn<bool>("verify");
        QTest::addRow("extraction") << false;
        QTest::addRow("verification") << true;
    }
    void severalJobsAsOne()
    {
#ifndef Q_OS_LINUX
        QSKIP("needs an address-space limit and /proc");
#else
        QFETCH(bool, verify);
        if (underAddressSanitizer() || underThreadSanitizer())
            QSKIP("an address-space limit cannot be combined with a sanitizer");
        const QString out = m_dir.filePath(QStringLiteral("out/"));
        const QByteArray runs = underLimit(qint64(400) << 20, [&] {
            QByteArray all;
            for (int jobs : {1, 0, 16})
                all += (verify ? verification(m_archive, jobs) : extraction(m_archive, out, jobs)) + "\n--\n";
            return all;
        });
        QVERIFY2(runs.count("\n--\n") == 3, runs.constData());
        const QByteArray one = runs.left(runs.indexOf("\n--\n"));
        QVERIFY2(verify ? one.startsWith("36 1 ") : one.startsWith("1\nComplete."), one.constData());
        QCOMPARE(runs, one + "\n--\n" + one + "\n--\n" + one + "\n--\n");
#endif
    }

    // Room for the small chunks only: the entry of the 64 MiB chunk finds
    // no memory even alone.
    void outOfMemoryIsNoDamage_data() { severalJobsAsOne_data(); }
    void outOfMemoryIsNoDamage()
    {
#ifndef Q_OS_LINUX
        QSKIP("needs an address-space limit and /proc");
#else
        QFETCH(bool, verify);
        if (underAddressSanitizer() || underThreadSanitizer())
            QSKIP("an address-space limit cannot be combined with a sanitizer");
        const QString out = m_dir.filePath(QStringLiteral("out/"));
        const QByteArray runs = underLimit(qint64(32) << 20, [&] {
            QByteArray all;
            for (int jobs : {1, 0})
                all += (verify ? verification(m_archive, jobs) : extraction(m_archive, out, jobs)) + "\n--\n";
            return all;
        });
        QVERIFY2(runs.count("\n--\n") == 2, runs.constData());
        const QByteArray one = runs.left(runs.indexOf("\n--\n"));
        QCOMPARE(runs, one + "\n--\n" + one + "\n--\n");
        const QList<QByteArray> lines = one.split('\n');
        if (verify) {
            // Entries 0 to 8 checked, no issue, and why it stopped.
            QVERIFY2(one.startsWith("27 -10 Out of Memory. textures/t9.dds: too large to decode in memory"),
                     one.constData());
            QCOMPARE(lines.size(), 1);
        } else {
            QCOMPARE(lines.value(0), QByteArray("-10"));
            QCOMPARE(lines.value(1), QByteArray("Out of Memory."));
            QVERIFY2(lines.value(2).startsWith("textures/t9.dds, chunk 1: too large to decode in memory"),
                     one.constData());
            QCOMPARE(lines.size(), 3 + 9); // the files of entries 0 to 8
        }
#endif
    }
};

QTEST_GUILESS_MAIN(ExtractMemoryTest)
#include "test_extract_memory.moc"
