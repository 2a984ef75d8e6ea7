// Menu commands that belong to no workflow: Exit, the about boxes, the
// Settings entry, the list-view modes and the donation button; and the
// menu entries of the form's buttons.
#include "about.h"
#include "dialogseam.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QString>
#include <QUrl>
#include <QtGlobal>

namespace {

// Keeps a menu entry enabled exactly while its button is.
class FollowEnabled : public QObject {
public:
    // The filter is a child of the action, so Qt deletes the two together. The state is copied
    // once here because the event only reports later changes.
    FollowEnabled(QPushButton *button, QAction *action) : QObject(action), m_action(action)
    {
        button->installEventFilter(this);
        action->setEnabled(button->isEnabled());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends EnabledChange after the state has changed, so isEnabled() already gives the new
        // value. It also arrives when a parent widget is enabled or disabled.
        if (event->type() == QEvent::EnabledChange)
            m_action->setEnabled(static_cast<QWidget *>(watched)->isEnabled());
        // The button must still get the event itself, or it would not repaint in its new state.
        return false;
    }

private:
    QAction *m_action;
};

} // namespace

// Needs the form set up and assignShortcuts() done first, because two of the entries take over the
// keys their buttons hold at that moment.
void MainWindow::setUpButtonMenuItems()
{
    // Each entry presses its button, so it does what the button does; the
    // key moves from the button to the entry, which shows it.
    const auto add = [this](QMenu *menu, QAction *after, QPushButton *button, const QString &text,
                            const QKeySequence &keys, const char *name) {
        auto *action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        // Two holders of one key in the same window make it ambiguous, and Qt then triggers
        // neither. The sequence in keys is a copy, so clearing the button's own leaves it intact.
        button->setShortcut(QKeySequence());
        new FollowEnabled(button, action);
        connect(action, &QAction::triggered, button, [button] {
            if (button->isEnabled())
                button->click();
        });
        const QList<QAction *> actions = menu->actions();
        const int at = actions.indexOf(after);
        // insertAction() puts the entry before the given action and appends when that is null.
        // With after at index 1 of 4 actions, the entry goes before actions[2]; when after is
        // last, null or not in this menu, it goes to the end.
        menu->insertAction(at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr, action);
        return action;
    };
    // The returned entry is the anchor for the next one, which puts Create Archive directly below
    // Extract All.
    QAction *extract = add(ui->menuArchive, ui->action_Create_Archive_from_Folder, ui->pushButton_ExtractAll,
                           tr("Extract All\u2026"), ui->pushButton_ExtractAll->shortcut(), "action_Extract_All");
    add(ui->menuArchive, extract, ui->pushButton_Archive, tr("Create Archive\u2026"),
        ui->pushButton_Archive->shortcut(), "action_Create_Archive");
    // The menu is looked up by object name at run time; without it, Clear List goes to the end of
    // the Archive menu.
    auto *edit = ui->menubar->findChild<QMenu *>(QStringLiteral("menuEdit"));
    add(edit ? edit : ui->menuArchive, nullptr, ui->pushButton_ClearList, tr("Clear List"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), "action_Clear_List");
}

void MainWindow::on_action_Exit_triggered()
{
    // Must come before the process ends: closing the preview here can still save its changed
    // geometry to the settings.
    releaseState();
    dialogSeam().exitProcess(0);
}

void MainWindow::on_action_About_Korvo_triggered()
{
    // The values go in through one arg() call, which replaces the markers in a single pass, so a
    // percent sign inside a value is not taken for a marker. %4, %6 and %7 stand twice, as link
    // target and as link text.
    const QString text = QStringLiteral("<b>Korvo version %1</b><br>"
                                        "<br>- %2 -<br>"
                                        "<br>%3<br>"
                                        "<a href=\"%4\">%4</a><br>"
                                        "%5<br>"
                                        "<a href=\"%6\">%6</a><br>"
                                        "<br><br>This tool uses LZ4 Library.<br>"
                                        " LZ4: <a href=\"%7\">%7</a>")
                             .arg(QLatin1String(about::kVersion), QLatin1String(about::kSubtitle),
                                  QStringLiteral("Published on %1").arg(QLatin1String(about::kModSiteName)),
                                  QLatin1String(about::kProgramPageUrl), QLatin1String(about::kMakerCredit),
                                  QLatin1String(about::kDonationUrl), QLatin1String(about::kLz4HomeUrl));
    dialogSeam().about(this, QCoreApplication::translate("MainWindow", "About this software."), text);
}

void MainWindow::on_action_About_Qt_triggered()
{
    dialogSeam().aboutQt(this, QCoreApplication::translate("MainWindow", "About Qt."));
}

void MainWindow::on_action_Settings_triggered()
{
    qDebug("> Settings");
}

void MainWindow::on_action_Full_triggered()
{
    // Set before the two calls, since the controls are refreshed from the values in m_parts.
    m_parts.settings.listView = qint32(ListView::Full);
    saveSettings();
    refreshControls();
}

void MainWindow::on_action_1000_Items_triggered()
{
    m_parts.settings.listView = qint32(ListView::Max1000Items);
    saveSettings();
    refreshControls();
}

void MainWindow::on_action_NotShown_triggered()
{
    m_parts.settings.listView = qint32(ListView::NotShown);
    saveSettings();
    refreshControls();
}

void MainWindow::on_pushButton_KoFi_clicked()
{
    dialogSeam().openUrl(QUrl(QLatin1String(about::kDonationUrl), QUrl::TolerantMode));
}
