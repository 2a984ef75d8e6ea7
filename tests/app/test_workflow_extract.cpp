// Extraction as the window runs it: the question before any file would be
// written over, the result that says what was written, skipped and left
// out, "Extract the rest" after a damaged entry, and the window describing
// what is loaded after each command.
#include "test_workflow_support.h"

#include <QShortcut>

using namespace wf;

namespace {

QByteArray soundName(int i)
{
    return QByteArray("sound/s") + QByteArray::number(i).rightJustified(2, '0') + ".wem";
}

QByteArray soundData(int i)
{
    return patternBytes(3000 + i, uint32_t(i));
}

} // namespace

// Presses the Exit keys in the job's progress dialog with the given label
// when the work sets the value: the dialog's own shortcut fires, as a key
// press in the focused dialog does.
class ExitKeysAtValue : public ActAtJobValue {
public:
    ExitKeysAtValue(const QString &label, int at, const QKeySequence &keys)
        : ActAtJobValue(label, at, [keys](QProgressDialog *dialog) {
              for (QShortcut *shortcut : dialog->findChildren<QShortcut *>()) {
                  if (shortcut->key() == keys) {
                      emit shortcut->activated();
                      return;
                  }
              }
          })
    {
    }
};

class WorkflowExtractTest : public QObject {
    Q_OBJECT
    AppTestEnv env;

    QString root() const { return env.dir->path(); }

    // An archive of three files opened in the window, and an output folder
    // in which two of them exist already, one edited by the user.
    std::unique_ptr<MainWindow> openWithExistingOutputs()
    {
        Ba2Builder b;
        b.addFile("meshes/a.nif", "archived a", Codec::Zlib);
        b.addFile("meshes/b.nif", "archived b");
        b.addFile("meshes/c.nif", "archived c");
        if (!b.writeTo(root() + "/m.ba2"))
            return nullptr;
        if (!writeWholeFile(root() + "/Out/meshes/a.nif", "edited by hand") ||
            !writeWholeFile(root() + "/Out/meshes/c.nif", "older copy"))
            return nullptr;
        auto w = startWindow();
        dropPaths(*w, {root() + "/m.ba2"});
        answerFolder(root() + "/Out");
        env.boxes.clear();
        return w;
    }

private slots:
    void init() { env.setUp(); }
    void cleanup() { env.tearDown(); }

    // Asked once, before anything is written: Replace All writes over the
    // files, Skip Existing leaves them and says how many, Cancel (or
    // Escape) writes nothing. The answer is not remembered.
    void existingFilesAskedOnce_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<bool>("bWritten");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("status");
        QTest::newRow("Replace All") << 0 << QByteArray("archived a") << true << QStringList{"Extract All|Complete."}
                                     << " Extract All Complete!";
        QTest::newRow("Skip Existing")
            << 1 << QByteArray("edited by hand") << true
            << QStringList{"Extract All|Complete.\n1 file written; 2 existing files skipped."} << " Extract All Complete!";
        QTest::newRow("Cancel") << 2 << QByteArray("edited by hand") << false << QStringList() << "";
        QTest::newRow("Escape") << -1 << QByteArray("edited by hand") << false << QStringList() << "";
    }
    void existingFilesAskedOnce()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, a);
        QFETCH(bool, bWritten);
        QFETCH(QStringList, boxes);
        QFETCH(QString, status);
        auto w = openWithExistingOutputs();
        QVERIFY(w && w->loadedSource().archive());
        w->ui->statusbar->clearMessage();
        env.answers = {answer};
        w->on_pushButton_ExtractAll_clicked();

        QCOMPARE(env.questions.size(), size_t(1));
        QCOMPARE(env.questions[0].parent, static_cast<QWidget *>(w.get()));
        QCOMPARE(env.questions[0].box.text, QStringLiteral("Extract All"));
        QCOMPARE(env.questions[0].box.informativeText,
                 "2 files already exist in " + QDir::toNativeSeparators(root() + "/Out") + ".");
        QCOMPARE(env.questions[0].buttons, (QStringList{"Replace All", "Skip Existing", "Cancel"}));
        QCOMPARE(readWholeFile(root() + "/Out/meshes/a.nif"), a);
        QCOMPARE(QFileInfo::exists(root() + "/Out/meshes/b.nif"), bWritten);
        QCOMPARE(boxTexts(env), boxes);
        QCOMPARE(w->ui->statusbar->currentMessage(), status);
        QVERIFY(w->ui->pushButton_ExtractAll->isEnabled());
        QVERIFY(w->ui->listWidget_Files->isEnabled());

        // The next run asks again.
        env.answers = {2};
        w->on_pushButton_ExtractAll_clicked();
        QCOMPARE(env.questions.size(), size_t(2));
    }

    // No file in the way, no question.
    void nothingToAskAbout()
    {
        auto w = openWithExistingOutputs();
        QVERIFY(w);
        answerFolder(root() + "/Empty");
        QVERIFY(QDir().mkpath(root() + "/Empty"));
        w->on_pushButton_ExtractAll_clicked();
        QVERIFY(env.questions.empty());
        QCOMPARE(boxTexts(env), QStringList{"Extract All|Complete."});
        QCOMPARE(filesBelow(root() + "/Empty"), (QStringList{"meshes/a.nif", "meshes/b.nif", "meshes/c.nif"}));
    }

    // A damaged entry ends the run with what was written and what was not,
    // and the offer to extract the rest: every other entry is written, and
    // the damaged ones are listed, ten by name and the others counted.
    void damagedEntryThenTheRest()
    {
        Ba2Builder b;
        const QSet<int> damaged{3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
        for (int i = 0; i < 25; ++i) {
            TestEntry &e = b.addFile(soundName(i), soundData(i), Codec::Zlib);
            if (damaged.contains(i))
                e.packedAs("this is no zlib stream");
        }
        QVERIFY(b.writeTo(root() + "/sounds.ba2"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/sounds.ba2"});
        QVERIFY(w->loadedSource().archive());
        answerFolder(root() + "/Out");
        QVERIFY(QDir().mkpath(root() + "/Out"));
        env.boxes.clear();
        env.answers = {1};
        w->on_pushButton_ExtractAll_clicked();

        QCOMPARE(env.questions.size(), size_t(1));
        const ResultBox &first = env.questions[0].box;
        QCOMPARE(first.icon, BoxIcon::Warning);
        QCOMPARE(first.text, QStringLiteral("Extract All"));
        QVERIFY2(first.informativeText.startsWith("Extract All Error.\n Decompress(zlib) Error.\nsound/s03.wem"),
                 qPrintable(first.informativeText));
        QVERIFY2(first.informativeText.endsWith("\n3 files written; 21 files not written."),
                 qPrintable(first.informativeText));
        QCOMPARE(env.questions[0].buttons, (QStringList{"OK", "Extract the rest"}));

        // What becomes of a damaged entry's own file is the engine's to
        // say; every undamaged entry is written whole.
        for (int i = 0; i < 25; ++i) {
            if (!damaged.contains(i))
                QCOMPARE(readWholeFile(root() + "/Out/" + soundName(i)), soundData(i));
        }

        QString listedText;
        for (int i : {3, 10, 11, 12, 13, 14, 15, 16, 17, 18})
            listedText += "\n" + QString::fromLatin1(soundName(i)) + " (Decompress(zlib) Error.)";
        QCOMPARE(boxTexts(env), QStringList{"Extract All|Extract All Error.\n Decompress(zlib) Error.\n"
                                            "12 files written; 13 damaged entries were not written:" +
                                            listedText + "\n... and 3 more"});
        QCOMPARE(w->ui->statusbar->currentMessage(), QStringLiteral(" Extract All Error!"));
        QVERIFY(w->ui->pushButton_ExtractAll->isEnabled());
    }

    // Every command leaves the list, the summary, the path field and the
    // status line describing what is loaded.
    // The Exit keys in the dialog of a running extraction stop it at the
    // entry it is on and end the program, without the result box.
    void exitKeysStopTheExtraction()
    {
        Ba2Builder b;
        for (int i = 0; i < 4; ++i)
            b.addFile("meshes/m" + QByteArray::number(i) + ".nif", QByteArray(64, char('a' + i)));
        QVERIFY(b.writeTo(root() + "/m.ba2"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/m.ba2"});
        QVERIFY(w->loadedSource().archive());
        QVERIFY(QDir().mkpath(root() + "/Out"));
        answerFolder(root() + "/Out");
        QVERIFY(!w->ui->action_Exit->shortcuts().isEmpty());
        ExitKeysAtValue exitKeys("Extract All", 1, w->ui->action_Exit->shortcuts().first());
        w->on_pushButton_ExtractAll_clicked();
        QCOMPARE(exitKeys.acts(), 1);
        QCOMPARE(boxTexts(env), QStringList());
        QCOMPARE(env.exitStatuses, std::vector<int>{0});
        QVERIFY(!QFileInfo::exists(root() + "/Out/meshes/m3.nif"));
    }

    void windowDescribesWhatIsLoaded()
    {
        Ba2Builder b;
        b.addFile("meshes/a.nif", "a");
        QVERIFY(b.writeTo(root() + "/one.ba2"));
        QVERIFY(writeWholeFile(root() + "/Mod/x.txt", "x"));
        auto w = startWindow();
        dropPaths(*w, {root() + "/Mod"});
        QVERIFY(!w->ui->statusbar->currentMessage().isEmpty());

        dropPaths(*w, {root() + "/one.ba2"});
        QCOMPARE(w->ui->statusbar->currentMessage(), QString());
        QCOMPARE(w->ui->lineEdit_SrcFile->text(), root() + "/one.ba2");

        dropPaths(*w, {root() + "/Mod"});
        w->on_pushButton_ClearList_clicked();
        QCOMPARE(w->ui->statusbar->currentMessage(), QString());
        QCOMPARE(w->ui->label_Ba2Info1->text(), QString());
        QCOMPARE(w->ui->lineEdit_SrcFile->text(), QStringLiteral("*** Drag and drop the File or Folder ***"));

        // A truncated archive after a readable one: the old entries go, and
        // Clear List takes "BA2 Error." away.
        QVERIFY(writeWholeFile(root() + "/cut.ba2", readWholeFile(root() + "/one.ba2").left(30)));
        dropPaths(*w, {root() + "/one.ba2"});
        QCOMPARE(listTexts(*w), QStringList{"1: meshes/a.nif"});
        dialogSeam().getOpenFileName = [this](QWidget *, const QString &, const QString &, const QString &) {
            return root() + "/cut.ba2";
        };
        w->on_pushButton_File_clicked();
        QCOMPARE(listTexts(*w), QStringList());
        QCOMPARE(w->ui->label_Ba2Info1->text(), QStringLiteral("BA2 Error."));
        QVERIFY(w->ui->pushButton_ClearList->isEnabled());
        w->on_pushButton_ClearList_clicked();
        QCOMPARE(w->ui->label_Ba2Info1->text(), QString());
        QVERIFY(!w->ui->pushButton_ClearList->isEnabled());
    }
};

QTEST_MAIN(WorkflowExtractTest)
#include "test_workflow_extract.moc"
