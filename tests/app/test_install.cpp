// cmake --install into a scratch prefix (with a space in its path): the two
// programs, korvo-cli's manual page and completion, the menu entry, which
// names the program by its full installed path, the icon and the BA2 file
// type, and that the desktop finds Korvo as the program for a BA2 archive by
// its name and by its first four bytes.
#include "files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The key=value lines of a desktop entry's main group.
QMap<QString, QString> desktopEntry(const QString &path)
{
    QMap<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// The arguments of an Exec value: the value's escapes undone, then each
// argument unquoted as the desktop entry format quotes them.
QStringList execArguments(const QString &value)
{
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size() && value[i + 1] == QLatin1Char('\\'))
            ++i;
        unescaped += value[i];
    }
    QStringList args;
    QString arg;
    bool quoted = false;
    bool any = false;
    for (int i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted && c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
            arg += unescaped[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (any || !arg.isEmpty())
                args << arg;
            arg.clear();
            any = false;
        } else {
            arg += c;
        }
    }
    if (any || !arg.isEmpty())
        args << arg;
    return args;
}

} // namespace

class InstallTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> prefix;
    QString root;
    QString share;

private slots:
    void initTestCase()
    {
        prefix = std::make_unique<QTemporaryDir>();
        QVERIFY(prefix->isValid());
        root = prefix->filePath(QStringLiteral("Korvo prefix"));
        share = root + QStringLiteral("/share");
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DESTDIR"));
        install.setProcessEnvironment(env);
        install.start(
            QStringLiteral(KORVO_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(KORVO_BUILD_DIR), QStringLiteral("--prefix"), root});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAll().constData());
    }

    void programsAndIcon()
    {
        for (const char *program : {"korvo", "korvo-cli"}) {
            const QFileInfo info(root + QStringLiteral("/bin/") + QLatin1String(program));
            QVERIFY2(info.isFile() && info.isExecutable(), program);
        }
        const QImage icon(share + QStringLiteral("/icons/hicolor/64x64/apps/korvo.png"));
        QCOMPARE(icon.size(), QSize(64, 64));
        QVERIFY(QFileInfo(share + QStringLiteral("/mime/packages/korvo.xml")).isFile());
    }

    // korvo-cli's manual page and bash completion, where man and bash look.
    void cliManualAndCompletion()
    {
        QVERIFY(QFileInfo(share + QStringLiteral("/man/man1/korvo-cli.1")).isFile());
        QVERIFY(QFileInfo(share + QStringLiteral("/bash-completion/completions/korvo-cli")).isFile());
    }

    void menuEntryStartsKorvoWithTheFile()
    {
        const QMap<QString, QString> entry = desktopEntry(share + QStringLiteral("/applications/korvo.desktop"));
        QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Korvo Archive Manager"));
        // The program by its full path: a file manager starts it whether or
        // not the prefix's bin folder is on PATH.
        const QStringList exec = execArguments(entry.value(QStringLiteral("Exec")));
        QCOMPARE(exec, QStringList({root + "/bin/korvo", "%f"}));
        QVERIFY(QFileInfo(exec.first()).isExecutable());
        QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("korvo"));
        QVERIFY(entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';')).contains("application/x-ba2"));
    }

    void menuEntryValidates()
    {
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (Debian package desktop-file-utils)");
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {share + QStringLiteral("/applications/korvo.desktop")});
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray output = validate.readAll();
        QCOMPARE(validate.exitCode(), 0);
        QVERIFY2(output.trimmed().isEmpty(), output.constData());
    }

    // With only the scratch prefix on the data path, a BA2 archive is of the
    // installed type by its extension and, under any name, by "BTDX" at its
    // start; a file that only has the extension still counts by its name.
    void archivesAreOfTheInstalledType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("archive");
        const QByteArray header("BTDX\x01\0\0\0GNRL", 12);
        QTest::newRow("archive") << "Mod.ba2" << header << true;
        QTest::newRow("archive without extension") << "Mod" << header << true;
        QTest::newRow("extension only") << "notes.ba2" << QByteArray("just text") << true;
        QTest::newRow("other file") << "notes" << QByteArray("just text") << false;
        QTest::newRow("tag further in") << "data" << QByteArray("xBTDX") << false;
    }
    void archivesAreOfTheInstalledType()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, archive);
        // Read when the database is first used in this process.
        QTemporaryDir noUserData;
        qputenv("XDG_DATA_HOME", QFile::encodeName(noUserData.path()));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(share));
        QTemporaryDir files;
        const QString path = files.filePath(name);
        QVERIFY(writeWholeFile(path, bytes));
        QCOMPARE(QMimeDatabase().mimeTypeForFile(path).name() == QLatin1String("application/x-ba2"), archive);
    }

    void fileManagersFindKorvoForArchives()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty())
            QSKIP("update-desktop-database is not installed (Debian package desktop-file-utils)");
        QFile cache(share + QStringLiteral("/applications/mimeinfo.cache"));
        QVERIFY(cache.open(QIODevice::ReadOnly | QIODevice::Text));
        QVERIFY(cache.readAll().split('\n').contains("application/x-ba2=korvo.desktop;"));
    }
};

QTEST_GUILESS_MAIN(InstallTest)
#include "test_install.moc"
