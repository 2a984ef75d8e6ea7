// The settings file "Korvo.ini": read once at start-up, written whole after
// every change. It is the one in the working folder when there is one
// (portable use), else the one in the user's configuration folder.
//
// Keys are matched regardless of letter case, as the program has always
// relied on: the zlib level is read as "ZlibCompressionLevel" and written as
// "zlibCompressionLevel". QSettings' INI keys are case-sensitive on this
// platform, so the file's keys are looked up through their lower-cased
// names, and a save drops any other spelling of a key it writes so that each
// setting is stored once.
#include "mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

class IniKeys {
public:
    explicit IniKeys(QSettings &settings) : m_settings(settings)
    {
        const QStringList keys = settings.allKeys();
        for (const QString &key : keys) {
            const QString folded = key.toLower();
            if (!m_byFolded.contains(folded))
                m_byFolded.insert(folded, key);
        }
    }

    // The key as the file spells it: the exact spelling when present, else
    // the first key that differs only in letter case, else "".
    QString find(const QString &key) const
    {
        if (m_settings.contains(key))
            return key;
        return m_byFolded.value(key.toLower());
    }

    int toInt(const QString &key) const
    {
        const QString stored = find(key);
        return stored.isEmpty() ? 0 : m_settings.value(stored).toInt();
    }

    QString toString(const QString &key) const
    {
        const QString stored = find(key);
        return stored.isEmpty() ? QString() : m_settings.value(stored).toString();
    }

private:
    QSettings &m_settings;
    QHash<QString, QString> m_byFolded;
};

// Replaces an unsigned 32-bit value above limit by replacement; a negative
// value counts as above.
bool capAbove(qint32 &value, quint32 limit, qint32 replacement)
{
    if (quint32(value) <= limit)
        return false;
    value = replacement;
    return true;
}

bool forceTo(qint32 &value, qint32 onlyValid, qint32 replacement)
{
    if (value == onlyValid)
        return false;
    value = replacement;
    return true;
}

} // namespace

QString MainWindow::settingsFilePath()
{
    const QString portable = QStringLiteral("Korvo.ini");
    if (QFileInfo::exists(portable))
        return portable;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return portable;
    return folder + QStringLiteral("/Korvo.ini");
}

void MainWindow::loadSettings()
{
    if (!QFile::exists(m_iniPath)) {
        m_format = 0;
        m_version = 1;
        m_zlibCompressionLevel = 1;
        m_lz4CompressionLevel = 1;
        m_createAssistance = 1;
        m_extractAllDir.clear();
        m_openArchiveDir.clear();
        m_createArchiveDir.clear();
        m_dropFileDir.clear();
        m_saveStringTable = 1;
        m_maxChunkCount = 4;
        m_singleMipChunkAreaWidth = 512;
        m_singleMipChunkAreaHeight = 512;
        m_listView = 1;
        m_theme = 1;
        m_previewGeometry.clear();
        saveSettings();
        return;
    }

    bool corrected = false;
    {
        QSettings settings(m_iniPath, QSettings::IniFormat);
        const IniKeys ini(settings);

        m_format = ini.toInt(QStringLiteral("Format"));
        m_version = ini.toInt(QStringLiteral("Version"));
        m_zlibCompressionLevel = ini.toInt(QStringLiteral("ZlibCompressionLevel"));
        corrected |= capAbove(m_zlibCompressionLevel, 9, 1);
        m_lz4CompressionLevel = ini.toInt(QStringLiteral("LZ4CompressionLevel"));
        corrected |= capAbove(m_lz4CompressionLevel, 2, 1);
        m_createAssistance = ini.toInt(QStringLiteral("CreateAssistance"));
        corrected |= capAbove(m_createAssistance, 1, 0);
        m_extractAllDir = ini.toString(QStringLiteral("ExtractAllDir"));
        m_openArchiveDir = ini.toString(QStringLiteral("OpenArchiveDir"));
        m_createArchiveDir = ini.toString(QStringLiteral("CreateArchiveDir"));
        m_dropFileDir = ini.toString(QStringLiteral("DropFileDir"));
        m_saveStringTable = ini.toInt(QStringLiteral("SaveStringTable"));
        // A stored 0 is "corrected" to 0 as well, so such a file is rewritten.
        corrected |= forceTo(m_saveStringTable, 1, 0);
        m_maxChunkCount = ini.toInt(QStringLiteral("MaxChunkCount"));
        corrected |= forceTo(m_maxChunkCount, 4, 4);
        m_singleMipChunkAreaWidth = ini.toInt(QStringLiteral("SingleMipChunkAreaWidth"));
        corrected |= forceTo(m_singleMipChunkAreaWidth, 512, 512);
        m_singleMipChunkAreaHeight = ini.toInt(QStringLiteral("SingleMipChunkAreaHeight"));
        corrected |= forceTo(m_singleMipChunkAreaHeight, 512, 512);
        m_listView = ini.toInt(QStringLiteral("ListView"));
        corrected |= capAbove(m_listView, 2, 1);
        m_theme = ini.toInt(QStringLiteral("Theme"));
        corrected |= capAbove(m_theme, 1, 1);
        // The preview's window, once it has been closed; the file has no
        // such key before.
        const QString geometry = ini.find(QStringLiteral("PreviewGeometry"));
        m_previewGeometry = geometry.isEmpty() ? QByteArray() : settings.value(geometry).toByteArray();
    }
    if (corrected)
        saveSettings();
}

void MainWindow::saveSettings()
{
    QSettings settings(m_iniPath, QSettings::IniFormat);
    const QStringList present = settings.allKeys();
    auto put = [&](const QString &key, const QVariant &value) {
        for (const QString &other : present) {
            if (other != key && other.compare(key, Qt::CaseInsensitive) == 0)
                settings.remove(other);
        }
        settings.setValue(key, value);
    };

    put(QStringLiteral("Format"), m_format);
    put(QStringLiteral("Version"), m_version);
    put(QStringLiteral("zlibCompressionLevel"), m_zlibCompressionLevel);
    put(QStringLiteral("LZ4CompressionLevel"), m_lz4CompressionLevel);
    put(QStringLiteral("CreateAssistance"), m_createAssistance);
    put(QStringLiteral("ExtractAllDir"), m_extractAllDir);
    put(QStringLiteral("OpenArchiveDir"), m_openArchiveDir);
    put(QStringLiteral("CreateArchiveDir"), m_createArchiveDir);
    put(QStringLiteral("DropFileDir"), m_dropFileDir);
    put(QStringLiteral("SaveStringTable"), m_saveStringTable);
    put(QStringLiteral("MaxChunkCount"), m_maxChunkCount);
    put(QStringLiteral("SingleMipChunkAreaWidth"), m_singleMipChunkAreaWidth);
    put(QStringLiteral("SingleMipChunkAreaHeight"), m_singleMipChunkAreaHeight);
    put(QStringLiteral("ListView"), m_listView);
    put(QStringLiteral("Theme"), m_theme);
    if (!m_previewGeometry.isEmpty())
        put(QStringLiteral("PreviewGeometry"), m_previewGeometry);
    settings.sync();
}
