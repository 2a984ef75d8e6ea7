// Start-up with and without a path on the command line.
#include "apptest.h"

#include <QProgressDialog>

// Builds an argument vector like the one main() receives, passes it to a MainWindow through
// setArg() and then calls init(), which acts on the path. The results are read from the path
// field, the loaded source and the message boxes recorded by the environment. The order matters:
// setArg() has to come before init(), so the windows are constructed directly here.
class StartupTest : public QObject {
    Q_OBJECT
    AppTestEnv env;

private slots:
    void init() { env.setUp(); }
    void cleanup() { env.tearDown(); }

    // "@" in an argument stands for the test's folder, "\\@" for the same
    // folder written with backslashes; the folders named exist and are empty.
    void commandLine_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no path") << QByteArrayList{"korvo"} << "*** Drag and drop the File or Folder ***";
        QTest::newRow("forward slashes") << QByteArrayList{"korvo", "@/MyMod"} << "@/MyMod";
        QTest::newRow("backslashes") << QByteArrayList{"korvo", "\\@\\MyMod"} << "@/MyMod";
        QTest::newRow("only the first path") << QByteArrayList{"korvo", "@/MyMod", "@/Other"} << "@/MyMod";
        // A hex escape takes in all hex digits that follow it, so the two characters after \x9c
        // are written as escapes too. The r is no hex digit and can stand as it is.
        QTest::newRow("UTF-8 bytes") << QByteArrayList{"korvo", "@/\xc3\x9c\x62\x65r"}
                                     << QString::fromUtf8("@/\xc3\x9c\x62\x65r");
    }
    void commandLine()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QString, shown);
        const QString root = env.dir->path();
        for (const char *name : {"MyMod", "Other", "\xc3\x9c\x62\x65r"})
            QVERIFY(QDir(root).mkdir(QString::fromUtf8(name)));
        QByteArray backslashed = root.toUtf8();
        backslashed.replace('/', '\\');

        std::vector<QByteArray> storage;
        // The marker with the backslash has to be replaced first. If "@" went first, it would also
        // match inside "\\@" and leave a stray backslash in front of a path with forward slashes.
        for (QByteArray a : arguments)
            storage.push_back(a.replace("\\@", backslashed).replace("@", root.toUtf8()));
        std::vector<char *> argv;
        // The pointers lead into the arrays held by storage, so storage must not change from here
        // on and has to outlive the window's use of argv. The closing null pointer is not part of
        // the count given to setArg().
        for (QByteArray &a : storage)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        shown.replace(QLatin1Char('@'), root);

        MainWindow w;
        w.setArg(int(arguments.size()), argv.data());
        w.init();
        QCOMPARE(w.ui->lineEdit_SrcFile->text(), shown);
        QVERIFY(env.boxes.empty());
        QCOMPARE(env.fileDialogs, 0);
        // The load's progress dialog is gone once start-up is over.
        QVERIFY(w.findChildren<QProgressDialog *>().isEmpty());
    }

    // A path that does not exist is reported at start and nothing is added.
    void missingCommandLinePath_data()
    {
        QTest::addColumn<QByteArray>("argument");
        QTest::newRow("absolute") << QByteArray("@/NoSuchMod");
        QTest::newRow("relative") << QByteArray("NoSuchMod/readme.txt");
    }
    void missingCommandLinePath()
    {
        QFETCH(QByteArray, argument);
        const QString root = env.dir->path();
        argument.replace("@", root.toUtf8());
        QByteArray program("korvo");
        char *argv[] = {program.data(), argument.data(), nullptr};
        // The relative argument holds no "@" and stays as written, but the message is expected to
        // show a full path. It is resolved here against the working folder, as the window is
        // expected to do.
        const QString shown = QFileInfo(QString::fromUtf8(argument)).absoluteFilePath();

        MainWindow w;
        w.setArg(2, argv);
        w.init();
        QCOMPARE(env.boxes.size(), size_t(1));
        QCOMPARE(env.boxes[0].text, QStringLiteral("Read Files."));
        QCOMPARE(env.boxes[0].informativeText, "File not found\n" + shown);
        QVERIFY(w.loadedSource().files().empty());
        QCOMPARE(int(w.loadedSource().kind()), int(SourceKind::None));
        QCOMPARE(w.ui->lineEdit_SrcFile->text(), QStringLiteral("*** Drag and drop the File or Folder ***"));
        QVERIFY(!w.ui->pushButton_Archive->isEnabled());
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
