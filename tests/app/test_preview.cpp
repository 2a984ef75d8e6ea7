// The preview window without OpenGL (the offscreen platform without its
// GLX side): text, hexadecimal and damaged entries, the line over them, the
// message for textures, and how the main window opens it, feeds it the
// current row and remembers where it was.
#include "test_workflow_support.h"

#include "openglsupport.h"
#include "previewreader.h"
#include "previewwindow.h"

#include <QKeyEvent>
#include <atomic>
#include <thread>
#include <QPlainTextEdit>
#include <QStackedWidget>

using namespace wf;

namespace {

QString pageOf(const PreviewWindow &p)
{
    const QWidget *page = p.pages->currentWidget();
    return page == p.message ? "message" : page == p.texturePage ? "texture" : page == p.text ? "text" : "hex";
}

// What the preview shows, in one line for comparisons: the page and its
// sentence or the start of its text.
QString shown(const PreviewWindow &p)
{
    const QString page = pageOf(p);
    if (page == "message")
        return page + ": " + p.message->text();
    if (page == "text")
        return page + ": " + p.text->toPlainText().left(40);
    if (page == "hex")
        return page + ": " + p.hex->toPlainText().section('\n', 0, 0);
    return page;
}

} // namespace

class PreviewTest : public QObject {
    Q_OBJECT
    AppTestEnv env;

    QString root() const { return env.dir->path(); }

    // The preview of entry index of archive b.
    static QString previewOfEntry(const Ba2Builder &b, const QString &path, uint32_t index, PreviewWindow &window)
    {
        Ba2Archive archive;
        if (!b.writeTo(path) || !archive.readArchive(path, ProgressHooks()))
            return QStringLiteral("archive not read");
        window.showItem(previewArchiveEntry(archive, index, window.rules()));
        return shown(window);
    }

    std::unique_ptr<MainWindow> openArchive(const Ba2Builder &b, int listView = 1)
    {
        return windowWithArchive(b, root() + "/a.ba2", listView);
    }

    static void press(QWidget *widget, Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "\r");
        QApplication::sendEvent(widget, &event);
    }

private slots:
    void init() { env.setUp(); }
    void cleanup() { env.tearDown(); }

    // Text by its extension (in any letter case) whatever its bytes, or by
    // its first 4 KiB being UTF-8 text; anything else in hexadecimal.
    void textOrHexadecimal_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const char *const extensions[] = {"txt", "xml", "json", "ini", "psc", "lst", "csv", "cfg", "html"};
        for (const char *ext : extensions)
            QTest::addRow("%s", ext) << QByteArray("a.") + ext << QByteArray("x\0y", 3)
                                     << QStringLiteral("text: x\u0000y");
        QTest::addRow("extension in capitals")
            << QByteArray("Scripts/Quest.PSC") << QByteArray("Scriptname Q") << "text: Scriptname Q";
        QTest::addRow("text extension, Windows-1252 bytes")
            << QByteArray("a.txt") << QByteArray("caf\xe9") << QStringLiteral("text: caf\u00e9");
        QTest::addRow("text extension, UTF-16 with its mark")
            << QByteArray("a.txt") << QByteArray("\xff\xfeh\0i\0", 6) << "text: hi";
        QTest::addRow("UTF-8 without a text extension")
            << QByteArray("meshes/notes.nfo") << QByteArray("größer\r\n\tok")
            << QStringLiteral("text: größer\n\tok"); // as the text view keeps line breaks
        QTest::addRow("a character cut at 4 KiB") << QByteArray("a.dat") << QByteArray(4095, 'a') + "\xc3\xa9" + "b"
                                                  << "text: " + QString(40, 'a');
        QTest::addRow("no name extension, text") << QByteArray("readme") << QByteArray("plain") << "text: plain";
        QTest::addRow("empty") << QByteArray("empty.bin") << QByteArray() << "text: ";
        QTest::addRow("a zero byte") << QByteArray("a.bin") << QByteArray("ab\0cd", 5)
                                     << "hex: 00000000  61 62 00 63 64                                    |ab.cd|";
        QTest::addRow("not UTF-8") << QByteArray("a.bin") << QByteArray("caf\xe9")
                                   << "hex: 00000000  63 61 66 e9                                       |caf.|";
        QTest::addRow("control characters") << QByteArray("a.nif") << QByteArray("Gamebryo\x01\x02")
                                            << "hex: 00000000  47 61 6d 65 62 72 79 6f  01 02                    "
                                               "|Gamebryo..|";
        QTest::addRow("binary after 4 KiB of text")
            << QByteArray("a.bin") << QByteArray(4096, 'z') + QByteArray("\0\1\2", 3) << "text: " + QString(40, 'z');
    }
    void textOrHexadecimal()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        Ba2Builder b;
        b.addFile("first.txt", "first");
        b.addFile(name, bytes, Codec::Zlib);
        PreviewWindow window;
        QCOMPARE(previewOfEntry(b, root() + "/t.ba2", 1, window), expected);
        QVERIFY(window.note->text().isEmpty());
        QCOMPARE(window.windowTitle(), "Preview: " + QString::fromUtf8(name));
    }

    // Text up to 4 MiB and 64 KiB of anything else, with a note when cut,
    // and the line with the sizes.
    void longContentsAreCut_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("codec");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("shownBytes");
        QTest::addRow("text, zlib") << QByteArray("big.txt") << 5 * 1024 * 1024 << int(Codec::Zlib)
                                    << "big.txt — 5,242,880 bytes, %1 in the archive (zlib)"
                                    << "Only the first 4 MiB of its 5,242,880 bytes are shown." << 4 * 1024 * 1024;
        QTest::addRow("text, exactly 4 MiB") << QByteArray("big.txt") << 4 * 1024 * 1024 << int(Codec::Stored)
                                             << "big.txt — 4,194,304 bytes, stored uncompressed"
                                             << "" << 4 * 1024 * 1024;
        QTest::addRow("other, stored") << QByteArray("big.bin") << 100000 << int(Codec::Stored)
                                       << "big.bin — 100,000 bytes, stored uncompressed"
                                       << "Only the first 64 KiB of its 100,000 bytes are shown." << 65536;
        QTest::addRow("other, LZ4") << QByteArray("big.bin") << 70000 << int(Codec::Lz4)
                                    << "big.bin — 70,000 bytes, %1 in the archive (LZ4)"
                                    << "Only the first 64 KiB of its 70,000 bytes are shown." << 65536;
    }
    void longContentsAreCut()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, size);
        QFETCH(int, codec);
        QFETCH(QString, info);
        QFETCH(QString, note);
        QFETCH(int, shownBytes);
        // Text: lines of letters; otherwise bytes of every value.
        QByteArray bytes(size, '\0');
        const bool text = name.endsWith(".txt");
        char *data = bytes.data();
        for (int i = 0; i < size; ++i)
            data[i] = text ? (i % 64 == 63 ? '\n' : char('a' + i % 26)) : char(i * 7);
        Ba2Builder b;
        b.version = codec == int(Codec::Lz4) ? 3 : 1;
        b.addFile(name, bytes, Codec(codec));
        PreviewWindow window;
        previewOfEntry(b, root() + "/l.ba2", 0, window);
        Ba2Archive archive;
        QVERIFY(archive.readArchive(root() + "/l.ba2", ProgressHooks()));
        const QString stored =
            QLocale(QLocale::English, QLocale::UnitedStates).toString(qulonglong(archive.entries[0].packedSize));
        QCOMPARE(window.info->text(), info.contains("%1") ? info.arg(stored + " bytes") : info);
        QCOMPARE(window.note->text(), note);
        QCOMPARE(window.note->isVisibleTo(&window), !note.isEmpty());
        if (name.endsWith(".txt")) {
            QCOMPARE(pageOf(window), QStringLiteral("text"));
            QCOMPARE(window.text->toPlainText(), QString::fromLatin1(bytes.left(shownBytes)));
        } else {
            QCOMPARE(pageOf(window), QStringLiteral("hex"));
            const QStringList lines = window.hex->toPlainText().split('\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), shownBytes / 16);
            QCOMPARE(lines.last().left(10), QStringLiteral("0000fff0  "));
            QCOMPARE(lines[1], QStringLiteral("00000010  70 77 7e 85 8c 93 9a a1  a8 af b6 bd c4 cb d2 d9  "
                                              "|pw~.............|"));
        }
    }

    // A damaged entry shows the reader's reason: for a stream that does not
    // decode, data outside the file, an LZ4 block too large to hold.
    void damagedEntriesShowTheReadersReason_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("expected");
        QTest::addRow("zlib stream") << 0
                                     << "message: This entry cannot be read: does not inflate (zlib) to its size of "
                                        "5000 bytes.";
        QTest::addRow("outside the file") << 1
                                          << "message: This entry cannot be read: data outside the file (offset "
                                             "1000000, 5000 bytes, file size %1).";
        QTest::addRow("declared larger than its bytes can hold")
            << 2 << "message: This entry cannot be read: declares 5000 bytes, more than 4 compressed bytes can hold.";
    }
    void damagedEntriesShowTheReadersReason()
    {
        QFETCH(int, damage);
        QFETCH(QString, expected);
        const QByteArray data(5000, 'q');
        Ba2Builder b;
        TestEntry &e = b.addFile("broken.txt", data, damage == 1 ? Codec::Stored : Codec::Zlib);
        if (damage == 0)
            e.packedAs(packItem(data, Codec::Zlib).left(12));
        if (damage == 1)
            e.at(1000000);
        if (damage == 2)
            e.packedAs("abcd");
        b.addFile("fine.txt", "fine");
        PreviewWindow window;
        const QString got = previewOfEntry(b, root() + "/d.ba2", 0, window);
        QCOMPARE(got, expected.contains("%1") ? expected.arg(QFileInfo(root() + "/d.ba2").size()) : expected);
        QCOMPARE(window.info->text().section(" — ", 0, 0), QStringLiteral("broken.txt"));
        QCOMPARE(previewOfEntry(b, root() + "/d2.ba2", 1, window), QStringLiteral("text: fine"));
    }

    // Without OpenGL a texture shows why, and is not read: the message is
    // the same for a texture whose data is not in the file. Text still shows.
    void texturesNeedOpenGL()
    {
        const GlCapabilities &gl = openGLCapabilities();
        if (gl.usable())
            QSKIP("OpenGL is available on this platform");
        Ba2Builder b;
        b.texture = true;
        b.addTexture("textures/a.dds", {TestChunk(QByteArray(64, 'x')).at(1 << 20)}).format(98).dimensions(8, 8);
        PreviewWindow window;
        QCOMPARE(previewOfEntry(b, root() + "/t.ba2", 0, window), "message: Preview needs OpenGL: " + gl.problem);
        QVERIFY2(gl.problem.startsWith("no OpenGL context can be made on this display"), qPrintable(gl.problem));
        QCOMPARE(window.info->text(), QStringLiteral("textures/a.dds — BC7_UNORM, 8 × 8, 1 mip, 1 chunk, 64 bytes"));
        QVERIFY(!window.view); // no OpenGL widget is ever made

        Ba2Builder g;
        g.addFile("a.json", "{\"a\": 1}");
        QCOMPARE(previewOfEntry(g, root() + "/g.ba2", 0, window), QStringLiteral("text: {\"a\": 1}"));
    }

    void hexDumpLines()
    {
        QByteArray bytes;
        for (int i = 0; i < 20; ++i)
            bytes += char(0x41 + i);
        bytes[3] = '\x7f';
        QCOMPARE(hexDump(bytes),
                 QStringLiteral("00000000  41 42 43 7f 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  "
                                "|ABC.EFGHIJKLMNOP|\n"
                                "00000010  51 52 53 54                                       |QRST|\n"));
        QCOMPARE(hexDump(QByteArray()), QString());
    }

    // Double click, Enter and Space on an entry line open the one preview
    // window; the lines that stand for no entry open nothing.
    void openedFromEntryLines_data()
    {
        QTest::addColumn<int>("listView");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("how"); // 0 double click, 1 Enter, 2 Space
        QTest::addColumn<bool>("opens");
        QTest::addRow("double click") << 1 << 2 << 0 << true;
        QTest::addRow("Enter") << 1 << 2 << 1 << true;
        QTest::addRow("Space") << 1 << 2 << 2 << true;
        QTest::addRow("the abbreviation line") << 2 << 1000 << 1 << false;
        QTest::addRow("the last entry of Max 1000 Items") << 2 << 999 << 2 << true;
        QTest::addRow("the line of Not shown") << 0 << 0 << 1 << false;
    }
    void openedFromEntryLines()
    {
        QFETCH(int, listView);
        QFETCH(int, row);
        QFETCH(int, how);
        QFETCH(bool, opens);
        Ba2Builder b;
        for (int i = 0; i < 1001; ++i)
            b.addFile("d/e" + QByteArray::number(i) + ".txt", "data " + QByteArray::number(i));
        auto w = openArchive(b, listView);
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QListWidget *list = w->ui->listWidget_Files;
        list->setCurrentRow(row);
        list->scrollToItem(list->item(row));
        QTRY_VERIFY(!list->visualItemRect(list->item(row)).isEmpty());
        if (how == 0) {
            const QPoint at = list->visualItemRect(list->item(row)).center();
            QTRY_COMPARE(list->indexAt(at).row(), row); // laid out in batches
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        } else {
            list->setFocus();
            press(list, how == 1 ? Qt::Key_Return : Qt::Key_Space);
        }
        QCOMPARE(w->preview() != nullptr && w->preview()->isVisible(), opens);
        if (!opens)
            return;
        QCOMPARE(shown(*w->preview()), "text: data " + QString::number(row));
        QCOMPARE(w->findChildren<PreviewWindow *>().size(), 1);
        // Again on another line: the same window.
        PreviewWindow *first = w->preview();
        QVERIFY(w->openPreview(0));
        QCOMPARE(w->preview(), first);
        QCOMPARE(w->findChildren<PreviewWindow *>().size(), 1);
        QVERIFY(!first->isModal());
    }

    // While open the preview shows the list's current row, reading only
    // that entry; once closed it reads nothing more.
    void followsTheCurrentRow()
    {
        Ba2Builder b;
        b.addFile("a.txt", "alpha");
        b.addFile("b.bin", QByteArray("\x01\x02", 2), Codec::Zlib);
        b.addFile("c.txt", "gamma", Codec::Zlib).packedAs("xx"); // damaged
        b.addFile("d.txt", "delta");
        auto w = openArchive(b);
        QVERIFY(w);
        QListWidget *list = w->ui->listWidget_Files;
        QVERIFY(w->openPreview(0));
        PreviewWindow *p = w->preview();
        QCOMPARE(shown(*p), QStringLiteral("text: alpha"));
        list->setCurrentRow(1);
        QTRY_COMPARE(shown(*p),
                     QStringLiteral("hex: 00000000  01 02                                             |..|"));
        list->setCurrentRow(2);
        QTRY_VERIFY(shown(*p).startsWith("message: This entry cannot be read: "));
        // Several moves before the window gets to run: the last one is read.
        list->setCurrentRow(0);
        list->setCurrentRow(3);
        QTRY_COMPARE(shown(*p), QStringLiteral("text: delta"));

        p->close();
        QVERIFY(!p->isVisible());
        list->setCurrentRow(0);
        QTest::qWait(20);
        // Let go of on closing, and not read again.
        QCOMPARE(shown(*p), QStringLiteral("message: "));
        QVERIFY(p->info->text().isEmpty());

        // A new archive: the current row is gone, and so is the entry.
        QVERIFY(w->openPreview(0));
        QCOMPARE(shown(*p), QStringLiteral("text: alpha"));
        Ba2Builder other;
        other.addFile("x.txt", "x");
        QVERIFY(other.writeTo(root() + "/o.ba2"));
        dropPaths(*w, {root() + "/o.ba2"});
        QTRY_COMPARE(shown(*p), QStringLiteral("message: This line stands for no entry and no file."));
    }

    // Moving through the list faster than the entries are read: the last
    // row asked for is the one shown, never one asked for before it, also
    // when an older read ends after a newer one was shown at once.
    void theLastRequestWins()
    {
        Ba2Builder b;
        b.addFile("a.txt", "alpha");
        b.addFile("b.txt", "beta", Codec::Zlib);
        b.addFile("c.txt", "gamma");
        b.addFile("d.txt", "delta", Codec::Zlib);
        auto w = openArchive(b);
        QVERIFY(w);
        QListWidget *list = w->ui->listWidget_Files;
        QVERIFY(w->openPreview(0));
        PreviewWindow *p = w->preview();
        QCOMPARE(shown(*p), QStringLiteral("text: alpha"));

        std::atomic<int> reads{0};
        std::atomic<bool> held{true};
        PreviewReader::setReadGate([&] {
            if (reads.fetch_add(1) == 0)
                while (held.load())
                    std::this_thread::yield();
        });
        QStringList titles;
        QObject watching; // goes before titles
        connect(p, &QWidget::windowTitleChanged, &watching, [&](const QString &t) { titles << t; });
        const auto select = [&](int row, uint64_t readAtOnce) {
            p->readAtOnceBytes = readAtOnce;
            list->setCurrentRow(row);
            QTest::qWait(30); // the window asks for the row's content
        };

        // Row 1 is being read (held); rows 2 and 3 are asked for meanwhile.
        select(1, 0);
        QTRY_COMPARE(reads.load(), 1);
        select(2, 0);
        select(3, 0);
        QVERIFY(p->reading());
        held = false;
        QTRY_VERIFY(!p->reading());
        QCOMPARE(shown(*p), QStringLiteral("text: delta"));
        QCOMPARE(titles, QStringList{"Preview: d.txt"});
        // Row 2 was replaced before it began.
        QCOMPARE(reads.load(), 2);

        // An older read still at work, then a row shown at once: the older
        // one's result comes later and is dropped.
        titles.clear();
        reads = 0;
        held = true;
        select(1, 0);
        QTRY_COMPARE(reads.load(), 1);
        select(2, 1u << 20);
        QCOMPARE(shown(*p), QStringLiteral("text: gamma"));
        QVERIFY(!p->reading());
        held = false;
        QTest::qWait(50);
        QCOMPARE(shown(*p), QStringLiteral("text: gamma"));
        QCOMPARE(titles, QStringList{"Preview: c.txt"});
        PreviewReader::setReadGate(nullptr);
    }

    void escapeCloses_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("text") << QByteArray("a.txt") << QByteArray("alpha");
        QTest::addRow("hexadecimal") << QByteArray("a.bin") << QByteArray("a\0b", 3);
    }
    // Escape in the text or hexadecimal view closes the window; with a
    // modifier it does not.
    void escapeCloses()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bytes);
        Ba2Builder b;
        b.addFile(name, bytes);
        PreviewWindow window;
        previewOfEntry(b, root() + "/e.ba2", 0, window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *page = window.pages->currentWidget();
        QVERIFY(page == window.text || page == window.hex);
        QTest::keyClick(page, Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(window.isVisible());
        QTest::keyClick(page, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    // The preview's geometry is a setting, written when it closes and used
    // the next time it opens; a file without the key gets none.
    void geometryIsRemembered()
    {
        Ba2Builder b;
        b.addFile("a.txt", "alpha");
        // Two sizes the preview can take: widened where its contents need
        // more (under Wine, whose fallback font is wider, it is at least
        // 558 wide).
        QSize first;
        QSize second;
        {
            auto w = openArchive(b);
            QVERIFY(w);
            QVERIFY(!env.iniBytes().contains("PreviewGeometry"));
            QVERIFY(w->openPreview(0));
            second = QSize(480, 320).expandedTo(w->preview()->minimumSizeHint());
            first = QSize(500, 333).expandedTo(second + QSize(20, 13));
            w->preview()->setGeometry(120, 90, first.width(), first.height());
            QTRY_COMPARE(w->preview()->size(), first);
            w->preview()->close();
            QVERIFY(env.iniBytes().contains("PreviewGeometry=@ByteArray("));
            // The window's sixteen and RecentArchives, each once.
            QCOMPARE(QSettings(env.iniPath(), QSettings::IniFormat).allKeys().size(), 17);
        }
        auto w = openArchive(b);
        QVERIFY(w);
        QVERIFY(w->openPreview(0));
        QCOMPARE(w->preview()->size(), first);
        // Closing the main window closes the preview, which keeps its place.
        w->preview()->resize(second);
        QTRY_COMPARE(w->preview()->size(), second);
        w.reset();
        auto again = openArchive(b);
        QVERIFY(again && again->openPreview(0));
        QCOMPARE(again->preview()->size(), second);
    }

    // Loose files: a text file, a DDS file (which needs OpenGL here) and
    // anything else in hexadecimal.
    void looseFiles()
    {
        QVERIFY(writeWholeFile(root() + "/Mod/readme.txt", "hello"));
        QVERIFY(writeWholeFile(root() + "/Mod/data.bin", QByteArray("\x00\x01", 2)));
        QVERIFY(
            writeWholeFile(root() + "/Mod/textures/a.dds", DdsBuilder().size(8, 8).data(QByteArray(32, 'x')).build()));
        QVERIFY(writeWholeFile(root() + "/Mod/textures/bad.dds", QByteArray("DDS ")));
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        QStringList lines = listTexts(*w);
        QCOMPARE(lines, (QStringList{"1: mod/data.bin", "2: mod/readme.txt", "3: mod/textures/a.dds",
                                     "4: mod/textures/bad.dds"}));
        QVERIFY(w->openPreview(1));
        PreviewWindow *p = w->preview();
        QCOMPARE(shown(*p), QStringLiteral("text: hello"));
        QCOMPARE(p->info->text(), QStringLiteral("mod/readme.txt — 5 bytes"));
        w->ui->listWidget_Files->setCurrentRow(0);
        QTRY_COMPARE(shown(*p),
                     QStringLiteral("hex: 00000000  00 01                                             |..|"));
        w->ui->listWidget_Files->setCurrentRow(3);
        QTRY_VERIFY2(shown(*p).startsWith("message: This DDS file cannot be shown: "), qPrintable(shown(*p)));
        if (!openGLCapabilities().usable()) {
            w->ui->listWidget_Files->setCurrentRow(2);
            QTRY_COMPARE(shown(*p), "message: Preview needs OpenGL: " + openGLCapabilities().problem);
            QCOMPARE(p->info->text(), QStringLiteral("mod/textures/a.dds — BC1_UNORM, 8 × 8, 1 mip, 32 bytes"));
        }
    }
};

int main(int argc, char **argv)
{
    // The offscreen platform without its GLX side can make no OpenGL
    // context, whatever display the machine has.
    qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
    QApplication app(argc, argv);
    PreviewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_preview.moc"
