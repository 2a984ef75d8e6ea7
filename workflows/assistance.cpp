// Create-archive assistance: the settings the engine proposes for the listed
// files (write/archivesettings.h, chosen on the load's job), applied to the window when assisting, and the
// status-bar line that explains them.
#include "assistance.h"
#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStatusBar>

#include <climits>

namespace {

// "%'d" groups digits with ","; see fillFileList.
const char *countFormat()
{
    return "%'d file";
}

// The extensions that made the choice of no compression, as the message
// lists them (a wav file names swf as well).
QString storedKinds(const LooseFileKinds &k)
{
    QString kinds;
    if (k.wem != 0)
        kinds += QStringLiteral(".wem");
    if (k.fuz != 0)
        kinds += QStringLiteral(".fuz");
    if (k.xwm != 0)
        kinds += QStringLiteral(".xwm");
    if (k.wav != 0)
        kinds += QStringLiteral(".wav.swf");
    return kinds;
}

} // namespace

void runAssistance(WindowParts &w, const ArchiveSettingsChoice &choice)
{
    const bool assisting = w.ui->checkBox_assist->isChecked();
    const LooseFileKinds &kinds = choice.kinds;
    w.allCompressible = kinds.allCompressible;

    w.ver3Enabled = false;
    w.allDds = false;
    w.createEnabled = false;

    QString message = QString::asprintf(countFormat(), int(qMin<size_t>(kinds.files, size_t(INT_MAX))));
    if (kinds.files > 1)
        message += QLatin1Char('s');
    message += QLatin1Char(' ');

    // The proposed settings become the window's, are saved and shown.
    const auto apply = [&w, &choice] {
        w.settings.format = choice.format;
        w.settings.version = choice.version;
        w.settings.zlibCompressionLevel = choice.zlibLevel;
        if (choice.lz4Mode >= 0)
            w.settings.lz4CompressionLevel = choice.lz4Mode;
        w.saveSettings();
        w.refreshControls();
    };

    switch (choice.settingsCase) {
    case SettingsCase::AllDds:
        w.ver3Enabled = true;
        w.allDds = true;
        w.createEnabled = true;
        if (assisting) {
            message += QStringLiteral("* assistance * 'DDS format' selected, because all DDS files. and, Ver.3 BA2 "
                                      "can be created.");
            apply();
        }
        break;
    case SettingsCase::SomeDds:
        message += QStringLiteral("* Assistance * some files are not DDS, they cannot be archived in texture format.");
        if (assisting)
            apply();
        w.createEnabled = true;
        break;
    case SettingsCase::NoDdsCompressible:
        if (assisting) {
            message += QStringLiteral("* assistance * This is the recommended settings.");
            apply();
        }
        w.createEnabled = true;
        break;
    case SettingsCase::NoDdsStored:
        if (assisting) {
            message += QStringLiteral("* assistance * 'No compression' selected, because some files do not work when "
                                      "compressed.(") +
                       storedKinds(kinds) + QLatin1Char(')');
            apply();
        }
        w.createEnabled = true;
        break;
    }

    // Only texture files go into a version 3 archive.
    if (!w.allDds && w.ui->comboBox_Ver->currentIndex() == 2) {
        w.settings.version = 2;
        w.saveSettings();
        w.refreshControls();
    }

    w.ui->statusbar->showMessage(message);
    w.refreshControls();
}
