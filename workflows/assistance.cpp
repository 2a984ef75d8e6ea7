// Create-archive assistance: settings proposed from the kinds of listed files.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStatusBar>

namespace {

// A record's extension field for a three-letter extension: its bytes read
// as a little-endian number, the fourth byte 0.
constexpr uint32_t ext3(const char (&e)[4])
{
    return uint32_t(uint8_t(e[0])) | uint32_t(uint8_t(e[1])) << 8 | uint32_t(uint8_t(e[2])) << 16;
}

constexpr uint32_t kDds = ext3("dds");
constexpr uint32_t kWem = ext3("wem");
constexpr uint32_t kFuz = ext3("fuz");
constexpr uint32_t kXwm = ext3("xwm");
constexpr uint32_t kWav = ext3("wav");
constexpr uint32_t kSwf = ext3("swf");
constexpr uint32_t kPex = ext3("pex");

// "%'d" groups digits with ","; see fillFileList.
const char *countFormat()
{
    return "%'d file";
}

} // namespace

void MainWindow::runAssistance()
{
    const bool assisting = ui->checkBox_assist->isChecked();

    m_allCompressible = true;
    size_t dds = 0, wem = 0, fuz = 0, xwm = 0, wav = 0;
    for (const PathRecord &rec : m_fileList) {
        switch (rec.extension) {
        case kDds:
            ++dds;
            break;
        case kWem:
            ++wem;
            m_allCompressible = false;
            break;
        case kFuz:
            ++fuz;
            m_allCompressible = false;
            break;
        case kXwm:
            ++xwm;
            m_allCompressible = false;
            break;
        case kWav:
            ++wav;
            m_allCompressible = false;
            break;
        case kSwf:
        case kPex:
            m_allCompressible = false;
            break;
        default:
            break;
        }
    }

    m_ver3Enabled = false;
    m_allDds = false;
    m_createEnabled = false;

    const size_t count = m_fileList.size();
    QString message = QString::asprintf(countFormat(), int(qMin<size_t>(count, size_t(INT_MAX))));
    if (count > 1)
        message += QLatin1Char('s');
    message += QLatin1Char(' ');

    if (dds == count && dds != 0) {
        m_ver3Enabled = true;
        m_allDds = true;
        m_createEnabled = true;
        if (assisting) {
            message += QStringLiteral("* assistance * 'DDS format' selected, because all DDS files. and, Ver.3 BA2 "
                                      "can be created.");
            m_format = 1;
            m_version = 3;
            m_zlibCompressionLevel = 1;
            m_lz4CompressionLevel = 1;
            saveSettings();
            refreshControls();
        }
    } else if (dds != 0) {
        message += QStringLiteral("* Assistance * some files are not DDS, they cannot be archived in texture format.");
        if (assisting) {
            m_format = 0;
            m_version = 2;
            m_zlibCompressionLevel = m_allCompressible ? 1 : 0;
            saveSettings();
            refreshControls();
        }
        m_createEnabled = true;
    } else if (m_allCompressible) {
        if (assisting) {
            message += QStringLiteral("* assistance * This is the recommended settings.");
            m_format = 0;
            m_version = 2;
            m_zlibCompressionLevel = 1;
            saveSettings();
            refreshControls();
        }
        m_createEnabled = true;
    } else {
        if (assisting) {
            message += QStringLiteral(
                "* assistance * 'No compression' selected, because some files do not work when compressed.(");
            if (wem != 0)
                message += QStringLiteral(".wem");
            if (fuz != 0)
                message += QStringLiteral(".fuz");
            if (xwm != 0)
                message += QStringLiteral(".xwm");
            if (wav != 0)
                message += QStringLiteral(".wav.swf");
            message += QLatin1Char(')');
            m_format = 0;
            m_version = 2;
            m_zlibCompressionLevel = 0;
            saveSettings();
            refreshControls();
        }
        m_createEnabled = true;
    }

    // Only texture files go into a version 3 archive.
    if (!m_allDds && ui->comboBox_Ver->currentIndex() == 2) {
        m_version = 2;
        saveSettings();
        refreshControls();
    }

    ui->statusbar->showMessage(message);
    refreshControls();
}
