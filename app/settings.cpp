// The settings file "Korvo.ini": read once at start-up, written whole after
// every change. It is the one in the working folder when there is one
// (portable use), else the one in the user's configuration folder.
//
// Keys are matched regardless of letter case, as the program has always
// relied on: the zlib level is read as "ZlibCompressionLevel" and written as
// "zlibCompressionLevel". QSettings' INI keys are case-sensitive on Linux,
// so the file's keys are looked up through their lower-cased names. A save
// stores each setting once, under the spelling of the table below, on every
// platform: it drops any other spelling of a key it writes.
#include "mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <vector>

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

// How a value read from the file is corrected: left alone; replaced when,
// as an unsigned 32-bit value, it is above bound (a negative value counts as
// above); or replaced unless it equals bound. A corrected value makes the
// file be written again.
enum class Fix { None, CapAbove, OnlyValid };

// One setting: its key as written (and, where the program has always read a
// different spelling, as read), the window's value it holds, the value a new
// file gets, and its correction.
struct SettingRow {
    const char *key;
    const char *readKey;
    qint32 WindowSettings::*number;
    QString WindowSettings::*text;
    QByteArray WindowSettings::*bytes; // written only when not empty; the file has none before
    qint32 initial;
    Fix fix;
    qint32 bound;
    qint32 replacement;
};

SettingRow numberRow(const char *key, qint32 WindowSettings::*field, qint32 initial, Fix fix = Fix::None,
                     qint32 bound = 0, qint32 replacement = 0, const char *readKey = nullptr)
{
    return {key, readKey, field, nullptr, nullptr, initial, fix, bound, replacement};
}

SettingRow textRow(const char *key, QString WindowSettings::*field)
{
    return {key, nullptr, nullptr, field, nullptr, 0, Fix::None, 0, 0};
}

SettingRow bytesRow(const char *key, QByteArray WindowSettings::*field)
{
    return {key, nullptr, nullptr, nullptr, field, 0, Fix::None, 0, 0};
}

// Every setting, in the order the file is written. A stored SaveStringTable
// of 0 is "corrected" to 0 as well, so such a file is rewritten.
const std::vector<SettingRow> &settingRows()
{
    static const std::vector<SettingRow> rows = {
        numberRow("Format", &WindowSettings::format, 0),
        numberRow("Version", &WindowSettings::version, 1),
        numberRow("zlibCompressionLevel", &WindowSettings::zlibCompressionLevel, 1, Fix::CapAbove, 9, 1,
                  "ZlibCompressionLevel"),
        numberRow("LZ4CompressionLevel", &WindowSettings::lz4CompressionLevel, 1, Fix::CapAbove, 2, 1),
        numberRow("CreateAssistance", &WindowSettings::createAssistance, 1, Fix::CapAbove, 1, 0),
        textRow("ExtractAllDir", &WindowSettings::extractAllDir),
        textRow("OpenArchiveDir", &WindowSettings::openArchiveDir),
        textRow("CreateArchiveDir", &WindowSettings::createArchiveDir),
        textRow("DropFileDir", &WindowSettings::dropFileDir),
        numberRow("SaveStringTable", &WindowSettings::saveStringTable, 1, Fix::OnlyValid, 1, 0),
        numberRow("MaxChunkCount", &WindowSettings::maxChunkCount, 4, Fix::OnlyValid, 4, 4),
        numberRow("SingleMipChunkAreaWidth", &WindowSettings::singleMipChunkAreaWidth, 512, Fix::OnlyValid, 512, 512),
        numberRow("SingleMipChunkAreaHeight", &WindowSettings::singleMipChunkAreaHeight, 512, Fix::OnlyValid, 512, 512),
        numberRow("ListView", &WindowSettings::listView, 1, Fix::CapAbove, 2, 1),
        numberRow("Theme", &WindowSettings::theme, 1, Fix::CapAbove, 1, 1),
        bytesRow("PreviewGeometry", &WindowSettings::previewGeometry),
    };
    return rows;
}

// Applies the row's correction; true when the value was replaced.
bool correct(const SettingRow &row, qint32 &value)
{
    const bool wrong = row.fix == Fix::CapAbove    ? quint32(value) > quint32(row.bound)
                       : row.fix == Fix::OnlyValid ? value != row.bound
                                                   : false;
    if (wrong)
        value = row.replacement;
    return wrong;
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
        for (const SettingRow &row : settingRows()) {
            if (row.number)
                m_parts.settings.*row.number = row.initial;
            else if (row.text)
                (m_parts.settings.*row.text).clear();
            else
                (m_parts.settings.*row.bytes).clear();
        }
        saveSettings();
        return;
    }

    bool corrected = false;
    {
        QSettings settings(m_iniPath, QSettings::IniFormat);
        const IniKeys ini(settings);
        for (const SettingRow &row : settingRows()) {
            const QString key = QLatin1String(row.readKey ? row.readKey : row.key);
            if (row.number) {
                m_parts.settings.*row.number = ini.toInt(key);
                corrected |= correct(row, m_parts.settings.*row.number);
            } else if (row.text) {
                m_parts.settings.*row.text = ini.toString(key);
            } else {
                const QString stored = ini.find(key);
                m_parts.settings.*row.bytes = stored.isEmpty() ? QByteArray() : settings.value(stored).toByteArray();
            }
        }
    }
    if (corrected)
        saveSettings();
}

void MainWindow::saveSettings()
{
    QSettings settings(m_iniPath, QSettings::IniFormat);
    // Other spellings of the keys written go first, and their removal is
    // written out before any value is set: on Windows, where QSettings
    // matches INI keys regardless of case, a value set over a key the file
    // spells "ZlibCompressionLevel" would keep that spelling.
    bool respelled = false;
    const QStringList present = settings.allKeys();
    for (const SettingRow &row : settingRows()) {
        if (row.bytes && (m_parts.settings.*row.bytes).isEmpty())
            continue; // not written
        const QString key = QLatin1String(row.key);
        for (const QString &other : present) {
            if (other != key && other.compare(key, Qt::CaseInsensitive) == 0) {
                settings.remove(other);
                respelled = true;
            }
        }
    }
    if (respelled)
        settings.sync();

    for (const SettingRow &row : settingRows()) {
        const QString key = QLatin1String(row.key);
        if (row.number)
            settings.setValue(key, m_parts.settings.*row.number);
        else if (row.text)
            settings.setValue(key, m_parts.settings.*row.text);
        else if (!(m_parts.settings.*row.bytes).isEmpty())
            settings.setValue(key, m_parts.settings.*row.bytes);
    }
    settings.sync();
}
