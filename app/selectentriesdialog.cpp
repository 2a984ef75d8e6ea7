/*
 * Turns two typed lines of name patterns into compiled lists, and lets the dialog be accepted with
 * its Select button only while both lines compile. An edit to either field runs check(), which
 * takes the texts from patterns() and passes them to compileEntryPatterns(). The lists made there
 * are dropped once the label and the button are set. patterns() hands out just the text, so
 * whoever needs the lists has to compile it again.
 */
#include "selectentriesdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

QStringList splitPatterns(const QString &line)
{
    // Double quotes group words: "my file*" *.nif gives the two patterns my file* and *.nif. An
    // empty line gives an empty list.
    return QProcess::splitCommand(line);
}

bool compileEntryPatterns(const EntryPatterns &patterns, NamePatternList &include, NamePatternList &exclude,
                          QString *error)
{
    // The first line that fails ends the work: with a wrong include line, exclude is not compiled
    // and the error is about include.
    return compileNamePatterns(splitPatterns(patterns.include), include, error) &&
           compileNamePatterns(splitPatterns(patterns.exclude), exclude, error);
}

SelectEntriesDialog::SelectEntriesDialog(QWidget *parent, const EntryPatterns &start) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Entries"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    include = new QLineEdit(start.include, this);
    include->setObjectName(QStringLiteral("lineEdit_Include"));
    include->setPlaceholderText(QStringLiteral("textures/armor/* *.nif"));
    exclude = new QLineEdit(start.exclude, this);
    exclude->setObjectName(QStringLiteral("lineEdit_Exclude"));
    exclude->setPlaceholderText(QStringLiteral("*_n.dds"));
    form->addRow(QStringLiteral("Names matching"), include);
    form->addRow(QStringLiteral("Except"), exclude);
    layout->addLayout(form);
    auto *hint = new QLabel(QStringLiteral("Whole names in any letter case: * any characters, also \"/\"; ? one "
                                           "character; [a-z] one of a class, [!a-z] one not in it; a folder is all "
                                           "below it. Several patterns "
                                           "are separated by spaces; one with spaces goes in double quotes."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    problem = new QLabel(this);
    problem->setObjectName(QStringLiteral("label_PatternProblem"));
    problem->setWordWrap(true);
    problem->hide();
    layout->addWidget(problem);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Select"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected only now because check() uses problem and buttons, which must exist by then.
    connect(include, &QLineEdit::textChanged, this, &SelectEntriesDialog::check);
    connect(exclude, &QLineEdit::textChanged, this, &SelectEntriesDialog::check);
    resize(480, sizeHint().height());
    // The start texts went in before the signals were connected, so nothing has checked them yet;
    // without this call a wrong start pattern would leave Select enabled.
    check();
}

EntryPatterns SelectEntriesDialog::patterns() const
{
    return {include->text(), exclude->text()};
}

void SelectEntriesDialog::check()
{
    NamePatternList in;
    NamePatternList out;
    QString error;
    const bool ok = compileEntryPatterns(patterns(), in, out, &error);
    problem->setText(ok ? QString() : error);
    problem->setVisible(!ok);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(ok);
}
