// Shared set-up for the window tests: every test function runs with a fresh
// temporary folder as the working directory (Korvo.ini is a relative path),
// with the dialog seam and the result-box runner replaced by recorders so
// that nothing modal can block a headless run.
#pragma once

#include "dialogseam.h"
#include "files.h"
#include "mainwindow.h"
#include "qtprogress.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

struct AppTestEnv {
    std::unique_ptr<QTemporaryDir> dir;
    QString previousCwd;
    std::vector<ResultBox> boxes;
    int fileDialogs = 0;
    struct AboutCall {
        QWidget *parent;
        QString title;
        QString text;
    };
    std::vector<AboutCall> aboutBoxes;
    std::vector<AboutCall> aboutQtBoxes;
    std::vector<QUrl> urls;
    std::vector<int> exitStatuses;
    // The boxes that asked (box and buttons); each is answered with the
    // next of answers, or with the first button once they run out.
    struct Question {
        QWidget *parent;
        ResultBox box;
        QStringList buttons;
    };
    std::vector<Question> questions;
    std::vector<int> answers;

    void setUp()
    {
        previousCwd = QDir::currentPath();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(QDir::setCurrent(dir->path()));
        // The user's configuration folder, for a start without Korvo.ini
        // in the working folder.
#if defined(Q_OS_WIN)
        // Windows has no such variable: QStandardPaths' test folders, emptied.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).removeRecursively();
#else
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->filePath(QStringLiteral("config"))));
#endif
        boxes.clear();
        fileDialogs = 0;
        aboutBoxes.clear();
        aboutQtBoxes.clear();
        urls.clear();
        exitStatuses.clear();
        questions.clear();
        answers.clear();
        resetDialogSeam();
        DialogSeam &seam = dialogSeam();
        auto noFile = [this](QWidget *, const QString &, const QString &, const QString &) {
            ++fileDialogs;
            return QString();
        };
        seam.getOpenFileName = noFile;
        seam.getSaveFileName = noFile;
        seam.getExistingDirectory = [this](QWidget *, const QString &, const QString &, QFileDialog::Options) {
            ++fileDialogs;
            return QString();
        };
        seam.about = [this](QWidget *parent, const QString &title, const QString &text) {
            aboutBoxes.push_back({parent, title, text});
        };
        seam.aboutQt = [this](QWidget *parent, const QString &title) { aboutQtBoxes.push_back({parent, title, {}}); };
        seam.openUrl = [this](const QUrl &url) {
            urls.push_back(url);
            return true;
        };
        seam.exitProcess = [this](int status) { exitStatuses.push_back(status); };
        seam.ask = [this](QWidget *parent, const ResultBox &box, const QStringList &buttons) {
            questions.push_back({parent, box, buttons});
            if (answers.empty())
                return 0;
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
        // A dialog of the window's own is cancelled unless a test answers it.
        seam.execDialog = [](QDialog *) { return int(QDialog::Rejected); };
        setResultBoxRunner([this](const ResultBox &b) { boxes.push_back(b); });
    }

    void tearDown()
    {
        setResultBoxRunner({});
        resetDialogSeam();
        QDir::setCurrent(previousCwd);
        dir.reset();
    }

    // The settings file the window uses: the working folder's when there is
    // one, else the one in the configuration folder.
    QString iniPath() const
    {
        const QString portable = dir->filePath(QStringLiteral("Korvo.ini"));
        return QFileInfo::exists(portable) ? portable : configIniPath();
    }
    QString configIniPath() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/Korvo.ini");
    }

    QByteArray iniBytes() const { return readWholeFile(iniPath()); }

    // Writes Korvo.ini into the working folder (portable use).
    void writeIni(const QByteArray &bytes) const
    {
        QVERIFY(writeWholeFile(dir->filePath(QStringLiteral("Korvo.ini")), bytes));
    }
};

// A started window: constructed, given no command-line path, initialised.
inline std::unique_ptr<MainWindow> startWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->init();
    return window;
}
