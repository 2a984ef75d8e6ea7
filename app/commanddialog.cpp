/*
 * Builds a window-modal progress dialog with a busy bar (range 0 to 0) and a Cancel button, but no
 * close button.
 */
#include "commanddialog.h"

#include <QProgressDialog>

// The caller must destroy the dialog before window, which as its parent would delete it too.
std::unique_ptr<QProgressDialog> makeCommandDialog(QWidget *window, const QString &label)
{
    auto dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, 0, window);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setRange(0, 0);
    dialog->setStyleSheet(QStringLiteral("QLabel{min-width: 400px;}"));
    return dialog;
}
