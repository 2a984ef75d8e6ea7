// The browser's filter: what is typed in its field, and the folder chosen in
// its tree, as a test on entry names. Text with a wildcard ("*", "?", "[")
// is a pattern as korvo-cli extract takes it (read/namepatterns.h); any
// other text is a part of the name, letter case ignored. A folder limits
// the entries to those below it. The test reads only a snapshot of the
// model, so it can run on any thread.
#pragma once

#include "browsermodel.h"
#include "read/namepatterns.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct BrowserFilter {
    bool any = true; // no text and no folder: every entry
    bool pattern = false;
    NamePatternList patterns;
    QByteArray part; // plain text, UTF-8 with ASCII letters folded
    QString partText; // the same, for names that are not plain ASCII
    QByteArray folder; // "textures/armor/" with ASCII letters folded, or ""
    QString folderText;
};

// False with *error when text is a pattern that does not compile.
bool compileBrowserFilter(const QString &text, const QString &folder, BrowserFilter &out, QString *error = nullptr);

bool browserFilterAccepts(const BrowserFilter &filter, const char *name);

// The row numbers of the snapshot that the filter accepts, in its order.
std::vector<uint32_t> filterRows(const BrowserSnapshot &snapshot, const BrowserFilter &filter);
