// The browser's folder tree: every folder that holds an entry, with its
// parents, under one line for all entries. Choosing a folder limits the
// table to the entries below it.
#pragma once

#include "browsermodel.h"

#include <QStringList>
#include <QTreeWidget>

// The folders of the snapshot's entries and their parents ("textures",
// "textures/armor"), each once (letter case ignored: the first spelling
// met), sorted ignoring case.
QStringList browserFolders(const BrowserSnapshot &snapshot);

class BrowserTree : public QTreeWidget {
    Q_OBJECT

public:
    explicit BrowserTree(QWidget *parent = nullptr);
    void setFolders(const QStringList &folders);
    // The folder chosen ("" for all entries).
    QString chosenFolder() const;

signals:
    void folderChosen(const QString &folder);
};
