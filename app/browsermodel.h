// The entries of one or more read archives as a table for the browser
// window: name, folder, sizes, texture facts and archive, read straight from
// the engine's entries. Per entry it keeps a row (archive and entry index,
// 8 bytes), its place in the sorted order (4 bytes) and, while a filter is
// on, its place among the rows shown (4 bytes). QtCore only: no widgets.
//
// Archives are in load order: a later one wins over an earlier one for an
// entry that both hold (names compare ignoring letter case, as Windows does).
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Ba2Archive;
class QTemporaryDir;

struct BrowserRow {
    uint32_t entry = 0;
    uint16_t archive = 0;
    uint16_t flags = 0; // kOverridden, kOverrides
    static constexpr uint16_t kOverridden = 1; // a later archive holds the same name
    static constexpr uint16_t kOverrides = 2; // an earlier archive holds the same name
};

struct BrowserArchive {
    QString path;
    QString fileName;
    std::shared_ptr<Ba2Archive> archive;
};

// What the filter reads off the GUI thread: nothing in it changes after it
// is taken (a new archive makes new rows).
struct BrowserSnapshot {
    std::shared_ptr<const std::vector<BrowserRow>> rows;
    std::shared_ptr<const std::vector<uint32_t>> order; // row numbers in sorted order
    std::vector<std::shared_ptr<const Ba2Archive>> archives;
    uint64_t generation = 0; // of the order
    uint64_t rowsGeneration = 0; // of the rows: archives added or closed make new ones
};

class BrowserModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Name, Folder, Size, Packed, Ratio, Format, Dimensions, Mips, ArchiveName, ColumnCount };
    // The entry's whole name ("textures/a.dds"), for any column.
    static constexpr int kFullNameRole = Qt::UserRole + 1;

    explicit BrowserModel(QObject *parent = nullptr);
    ~BrowserModel() override;

    // Reads the archive at path and adds it last in load order. False with
    // *error ("name: reason") when it cannot be read; a path already open is
    // not added twice (true).
    bool addArchive(const QString &path, QString *error = nullptr);
    // Several at once, in load order; the names of those that failed go to
    // *errors. The table is rebuilt once.
    int addArchives(const QStringList &paths, QStringList *errors = nullptr);
    // The steps of addArchives for archives read elsewhere (off the GUI
    // thread): whether the archive at path is to be read at all (false for
    // one open already, and with *error when no more can be added), and
    // adding those read, each with the path it was read from, last in load
    // order; the table is rebuilt once. Returns how many were added.
    bool wants(const QString &path, QString *error = nullptr) const;
    int addRead(std::vector<std::pair<QString, std::shared_ptr<Ba2Archive>>> read, QStringList *errors = nullptr);
    // What addRead rebuilds, made on any thread: builder() gives a function
    // that makes a model of the archives open now (as they are when it is
    // called) and those read after them, sorted as the table is now; adopt
    // takes its rows, their order and conflicts when its archives still
    // begin with those open and the sort is the same, and returns how many
    // archives that adds (-1: it no longer fits, nothing changed).
    using ReadArchives = std::vector<std::pair<QString, std::shared_ptr<Ba2Archive>>>;
    std::function<std::shared_ptr<BrowserModel>(const ReadArchives &)> builder() const;
    int adopt(BrowserModel &built);
    void clear();

    int archiveCount() const { return int(m_archives.size()); }
    const BrowserArchive &archiveAt(int i) const { return m_archives[size_t(i)]; }
    uint32_t totalRows() const { return uint32_t(m_rows ? m_rows->size() : 0); }
    bool filtered() const { return m_filtered; }
    // The bytes the model keeps beside the engine's archives.
    size_t ownBytes() const;

    // The rows to show, row numbers as the filter computed them over a
    // snapshot; put in the current sort order when it has changed since.
    // False (nothing changes) when the rows are no longer those of the
    // snapshot.
    bool setShown(std::vector<uint32_t> rows, const BrowserSnapshot &snapshot);
    void showAll();
    BrowserSnapshot snapshot() const;

    // The row behind a line of the table, and its entry's name.
    const BrowserRow &rowAt(int line) const;
    QString fullName(int line) const;
    Ba2Archive &archiveOf(const BrowserRow &row) const { return *m_archives[row.archive].archive; }

    // The entries of the lines, per archive in load order, each archive's in
    // archive order. winnersOnly: an entry that a later chosen entry of the
    // same name overrides is left out.
    std::vector<std::vector<uint32_t>> entriesOf(const QModelIndexList &lines, bool winnersOnly) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Dragging entries out: they are extracted to a temporary folder (the
    // previous drag's is removed first, and the last one with the model),
    // and dropped as the files' URLs.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    // The folder of the last drag ("" before any).
    QString dragFolder() const;

    // Human-readable size: "512 B", "1.5 KiB", "2.0 MiB".
    static QString sizeText(uint64_t bytes);

signals:
    void archivesChanged();

private:
    void rebuild();
    void markConflicts(std::vector<BrowserRow> &rows);
    void sortRows(std::vector<uint32_t> &rows) const;
    uint64_t numberKey(const BrowserRow &row, int column) const;
    uint64_t sizeOf(const BrowserRow &row) const;
    uint64_t packedOf(const BrowserRow &row) const;
    QString archiveText(uint32_t rowNumber) const;
    uint32_t lineRow(int line) const { return m_filtered ? m_shown[size_t(line)] : (*m_order)[size_t(line)]; }

    std::vector<BrowserArchive> m_archives;
    std::shared_ptr<const std::vector<BrowserRow>> m_rows;
    std::shared_ptr<const std::vector<uint32_t>> m_order;
    std::vector<uint32_t> m_shown; // row numbers, in the sorted order
    bool m_filtered = false;
    uint64_t m_generation = 0;
    uint64_t m_rowsGeneration = 0;
    int m_sortColumn = -1; // -1: load order, then archive order
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    // For the rows that share a name with another archive's: row number ->
    // the rows of that name, in load order.
    std::vector<std::pair<uint32_t, uint32_t>> m_conflictOf; // (row, group), sorted by row
    std::vector<std::vector<uint32_t>> m_conflictGroups;
    mutable std::unique_ptr<QTemporaryDir> m_dragDir;
};
