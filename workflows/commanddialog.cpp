#include "commanddialog.h"

#include <QProgressDialog>

std::unique_ptr<QProgressDialog> makeCommandDialog(QWidget *window, const QString &label)
{
    auto dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, 0, window);
    // Removing the close-button hint alone is only a wish: X11 window
    // managers keep the close button (and their close shortcut) unless the
    // window also asks for a title bar of its own choosing. Without the
    // system menu, Windows draws no close button either.
    dialog->setWindowFlags((dialog->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                           ~(Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setRange(0, 0);
    // Up within half a second of a long task rather than after Qt's 4 s.
    dialog->setMinimumDuration(kCommandDialogDelayMs);
    dialog->setStyleSheet(QStringLiteral("QLabel{min-width: 400px;}"));
    return dialog;
}
