/*
 * Collects a mod folder, a game and a name, and shows what packing them would produce before
 * anything is accepted. The fields are read into a request, the request is planned, and a writable
 * plan is also checked; the text view and the Pack button both follow from that result. Each
 * change of a field goes through the same refresh. The caller receives the plan only when the
 * dialog is accepted, and the packing itself is left to it.
 */
#include "packdialog.h"

#include "check/packcheck.h"
#include "dialogseam.h"
#include "write/gamepresets.h"
#include "write/packreport.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The dialog's controls and the plan they show.
struct PackForm {
    QDialog *dialog = nullptr;
    QLineEdit *folder = nullptr;
    QPushButton *browse = nullptr;
    QComboBox *game = nullptr;
    QLineEdit *name = nullptr;
    QPlainTextEdit *planView = nullptr;
    QPushButton *pack = nullptr;
    QPushButton *cancel = nullptr;
    PackRequest planned; // what the plan shown was made from
};

// Returns the widget it was given, so creating, naming and storing a control fit in one
// expression.
template <typename W>
W *named(W *widget, const char *objectName)
{
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

// The dialog is the parent of the controls and deletes them; the pointers in f are borrowed and
// end with it. This runs before connectForm, so filling the game box, which selects its first
// item, triggers no planning yet.
void buildForm(PackForm &f, QDialog &dialog)
{
    f.dialog = &dialog;
    dialog.setWindowTitle(QStringLiteral("Pack for Game"));
    f.folder = named(new QLineEdit(&dialog), "lineEdit_PackFolder");
    f.browse = named(new QPushButton(QStringLiteral("Browse..."), &dialog), "pushButton_PackBrowse");
    f.game = named(new QComboBox(&dialog), "comboBox_PackGame");
    // The game's number travels as item data, and requestOf reads it back from there, so neither
    // the title nor the position in the box matters.
    for (const GamePreset &p : gamePresets())
        f.game->addItem(QLatin1String(p.title), int(p.game));
    f.name = named(new QLineEdit(&dialog), "lineEdit_PackName");
    f.planView = named(new QPlainTextEdit(&dialog), "plainTextEdit_PackPlan");
    f.planView->setReadOnly(true);
    f.planView->setMinimumSize(560, 160);
    f.pack = named(new QPushButton(QStringLiteral("Pack"), &dialog), "pushButton_Pack");
    f.cancel = named(new QPushButton(QStringLiteral("Cancel"), &dialog), "pushButton_PackCancel");
    f.pack->setDefault(true);

    auto *folderRow = new QHBoxLayout();
    folderRow->addWidget(f.folder);
    folderRow->addWidget(f.browse);
    auto *fields = new QFormLayout();
    fields->addRow(QStringLiteral("Mod folder:"), folderRow);
    fields->addRow(QStringLiteral("Game:"), f.game);
    fields->addRow(QStringLiteral("Name:"), f.name);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(f.pack);
    buttons->addWidget(f.cancel);
    auto *all = new QVBoxLayout(&dialog);
    all->addLayout(fields);
    all->addWidget(f.planView);
    all->addLayout(buttons);
}

// Outer blanks are trimmed, so a name of only spaces counts as empty.
PackRequest requestOf(const PackForm &f)
{
    PackRequest r;
    r.modFolder = f.folder->text().trimmed();
    r.game = Game(f.game->currentData().toInt());
    r.name = f.name->text().trimmed();
    return r;
}

// The game's verdict below the plan: the check's findings, errors first,
// the plan's warnings, and Fallout 76's INI line.
QStringList checkLines(const PackPlan &plan, const CheckReport &report)
{
    QStringList lines;
    lines << QString();
    // Only errors hold packing back: with two findings and errors() at 0, the second heading is
    // used and refresh leaves Pack enabled.
    if (report.errors() > 0)
        lines << QStringLiteral("Nothing is packed while the check finds errors (%1):").arg(findingCount(report));
    else if (!report.findings.empty())
        lines << QStringLiteral("The check found %1:").arg(findingCount(report));
    else
        lines << QStringLiteral("The check found nothing the game will crash on, refuse or not load.");
    for (const Finding &finding : report.findings)
        lines << findingLine(finding);
    for (const PackProblem &w : plan.warnings)
        lines << QStringLiteral("warning: ") + w.reason;
    if (!plan.iniLine.isEmpty())
        lines << QStringLiteral("Fallout 76 loads these archives only when Fallout76Custom.ini lists them; add "
                                "under [Archive]:")
              << plan.iniLine;
    return lines;
}

// Plans again from the fields and shows the plan, or what stands in its way.
void refresh(PackForm &f, const Crc32Table &table, PackPlan &plan)
{
    const PackRequest request = requestOf(f);
    // Kept before the early return too, so the Pack handler compares the fields with the latest
    // request, even one without a folder.
    f.planned = request;
    if (request.modFolder.isEmpty()) {
        plan = PackPlan();
        f.planView->setPlainText(QStringLiteral("Choose the mod folder to pack."));
        f.pack->setEnabled(false);
        return;
    }
    plan = planPack(request, table);
    // The planned name appears only as a placeholder. The field stays empty, so the next request
    // again leaves the name to planPack.
    f.name->setPlaceholderText(request.name.isEmpty() ? plan.name : QString());
    QStringList lines;
    bool checked = false;
    if (plan.writable()) {
        lines = describePackPlan(plan, false);
        const CheckReport report = checkPackPlan(plan, CheckOptions());
        checked = report.errors() == 0;
        lines << checkLines(plan, report);
    } else {
        lines << QStringLiteral("Nothing can be packed until these are settled:") << problemLines(plan);
    }
    f.planView->setPlainText(lines.join(QLatin1Char('\n')));
    f.pack->setEnabled(plan.writable() && checked);
}

void connectForm(PackForm &f, const Crc32Table &table, const QString &browseFrom, PackPlan &plan)
{
    auto update = [&f, &table, &plan] { refresh(f, table, plan); };
    // Sent on Enter or when the field loses focus, not at each keystroke, so half-typed text is
    // not planned letter by letter.
    QObject::connect(f.folder, &QLineEdit::editingFinished, f.dialog, update);
    QObject::connect(f.name, &QLineEdit::editingFinished, f.dialog, update);
    QObject::connect(f.game, QOverload<int>::of(&QComboBox::currentIndexChanged), f.dialog, update);
    QObject::connect(f.browse, &QPushButton::clicked, f.dialog, [&f, browseFrom, update] {
        const QString start = f.folder->text().isEmpty() ? browseFrom : f.folder->text();
        const QString chosen = dialogSeam().getExistingDirectory(
            f.dialog, QStringLiteral("Choose the Mod Folder"), start,
            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        if (chosen.isEmpty())
            return;
        // Setting the text from code does not emit editingFinished, hence the explicit update.
        f.folder->setText(chosen);
        update();
    });
    // A field still being edited has not been planned yet: plan it first,
    // and pack only what the view shows.
    QObject::connect(f.pack, &QPushButton::clicked, f.dialog, [&f, &plan, update] {
        // If "Old" was planned and the field now says "New", the plan is made again here. Should
        // that one have errors, refresh disables Pack and the test below keeps the dialog open.
        const PackRequest now = requestOf(f);
        if (now.modFolder != f.planned.modFolder || now.game != f.planned.game || now.name != f.planned.name)
            update();
        if (plan.writable() && f.pack->isEnabled())
            f.dialog->accept();
    });
    QObject::connect(f.cancel, &QPushButton::clicked, f.dialog, &QDialog::reject);
}

} // namespace

// On Cancel the caller's plan is left untouched, because the dialog works on its own copy and
// moves it out only at the end.
bool askPackPlan(QWidget *parent, const Crc32Table &table, const QString &browseFrom, PackPlan &plan)
{
    QDialog dialog(parent);
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    PackForm form;
    PackPlan shown;
    buildForm(form, dialog);
    connectForm(form, table, browseFrom, shown);
    // The folder field starts empty, so this first call shows the prompt and disables Pack.
    refresh(form, table, shown);
    if (dialogSeam().execDialog(&dialog) != QDialog::Accepted || !shown.writable())
        return false;
    plan = std::move(shown);
    return true;
}
