// The dialog of Select Entries: name patterns in the language of korvo-cli
// extract (read/namepatterns.h), those to select and those to leave out.
#pragma once

#include "read/namepatterns.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// The patterns as typed: separated by spaces, a pattern with spaces in
// double quotes.
struct EntryPatterns {
    QString include; // empty: every entry
    QString exclude;
};

// The patterns of a line, as korvo-cli would get them as arguments.
QStringList splitPatterns(const QString &line);

// Compiles both lines; false with *error saying which pattern is wrong.
bool compileEntryPatterns(const EntryPatterns &patterns, NamePatternList &include, NamePatternList &exclude,
                          QString *error = nullptr);

class SelectEntriesDialog : public QDialog {
    Q_OBJECT

public:
    SelectEntriesDialog(QWidget *parent, const EntryPatterns &start);
    EntryPatterns patterns() const;

    QLineEdit *include = nullptr;
    QLineEdit *exclude = nullptr;
    QLabel *problem = nullptr; // why the patterns cannot be used; hidden when they can
    QDialogButtonBox *buttons = nullptr;

private:
    void check();
};
