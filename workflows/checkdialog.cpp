/*
 * Builds a modal dialog on the stack, with a game box, a list and a count line, and fills it from
 * one run of the check before it is shown. Each later change of the game box runs the check again
 * and replaces the list and the count. The check itself is the caller's function, so nothing here
 * depends on what is being checked.
 */
#include "checkdialog.h"

#include "dialogseam.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

struct CheckForm {
    QComboBox *game = nullptr;
    QListWidget *findings = nullptr;
    QLabel *count = nullptr;
};

void fill(CheckForm &f, const CheckReport &report)
{
    f.findings->clear();
    QStyle *style = QApplication::style();
    for (const Finding &finding : report.findings) {
        const bool error = finding.level == FindingLevel::Error;
        auto *item = new QListWidgetItem(
            style->standardIcon(error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxWarning),
            findingLine(finding), f.findings);
        // The rule travels with the row as item data, as a QString copy, and is not added to the
        // text here.
        item->setData(Qt::UserRole, QLatin1String(finding.rule));
    }
    // Cancelled is tested first: a run stopped before it found anything also has an empty list,
    // and must not read as "No findings".
    if (report.cancelled)
        f.count->setText(QStringLiteral("Cancelled before the end: %1 so far.").arg(findingCount(report)));
    else if (report.findings.empty())
        f.count->setText(QStringLiteral("No findings: nothing the game will crash on, refuse or not load."));
    else
        f.count->setText(findingCount(report) + QLatin1Char('.'));
}

} // namespace

void showCheckFindings(QWidget *parent, Game game, const std::function<CheckReport(Game)> &run)
{
    QDialog dialog(parent);
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog.setWindowTitle(QStringLiteral("Check for Game"));
    CheckForm f;
    f.game = new QComboBox(&dialog);
    f.game->setObjectName(QStringLiteral("comboBox_CheckGame"));
    for (const QString &option : gameOptions()) {
        Game g = Game::Fallout4;
        gameFromOption(option, g);
        f.game->addItem(gameTitle(g), int(g));
    }
    // Set before the signal is connected below, so choosing the first game does not start a second
    // check. A game missing from the box gives index -1, no current entry.
    f.game->setCurrentIndex(f.game->findData(int(game)));
    f.findings = new QListWidget(&dialog);
    f.findings->setObjectName(QStringLiteral("listWidget_CheckFindings"));
    f.findings->setMinimumSize(640, 240);
    f.count = new QLabel(&dialog);
    f.count->setObjectName(QStringLiteral("label_CheckCount"));
    auto *close = new QPushButton(QStringLiteral("Close"), &dialog);
    close->setObjectName(QStringLiteral("pushButton_CheckClose"));
    close->setDefault(true);

    auto *fields = new QFormLayout();
    fields->addRow(QStringLiteral("Game:"), f.game);
    auto *buttons = new QHBoxLayout();
    buttons->addWidget(f.count, 1);
    buttons->addWidget(close);
    auto *all = new QVBoxLayout(&dialog);
    all->addLayout(fields);
    all->addWidget(f.findings);
    all->addLayout(buttons);

    fill(f, run(game));
    // Capturing f and run by reference relies on execDialog returning only once the dialog has
    // ended.
    QObject::connect(f.game, QOverload<int>::of(&QComboBox::currentIndexChanged), &dialog,
                     [&f, &run] { fill(f, run(Game(f.game->currentData().toInt()))); });
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialogSeam().execDialog(&dialog);
}
